// Runs the atl program with pipes on its standard streams.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace tarkel::test {

// Result of one run: the child's full standard output and error, and its exit code, or -1 when it
// did not exit normally.
struct AtlRun {
    std::string out, err;
    int status = -1;
};

// A running atl with pipes on its three standard streams.
struct Child {
    // pid stays -1 when the pipes cannot be made; closeInput sets in back to -1.
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;

    explicit Child(const std::vector<std::string>& args)
    {
        // With SIGPIPE ignored, writing to a child that has quit fails with an error instead of
        // killing the test process.
        signal(SIGPIPE, SIG_IGN);
        int pin[2], pout[2], perr[2];
        // If any pipe fails, the constructor returns early with pid -1 and no child.
        if (pipe(pin) || pipe(pout) || pipe(perr))
            return;
        pid = fork();
        // In the child, the pipe ends become fds 0, 1 and 2 and every original is closed. Closing
        // the stdin write end lets the child see end of input when the parent closes its copy.
        if (pid == 0) {
            dup2(pin[0], 0);
            dup2(pout[1], 1);
            dup2(perr[1], 2);
            for (int fd : {pin[0], pin[1], pout[0], pout[1], perr[0], perr[1]})
                close(fd);
            // The program path comes from the build definition TARKEL_ATL_PATH; the argument
            // strings live in the caller's vector until execv.
            std::vector<char*> argv{const_cast<char*>(TARKEL_ATL_PATH)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
            // by fork, and 127 is the shell's not-found code.
            _exit(127);
        }
        // The parent keeps only the stdin write end and the read ends of stdout and stderr.
        // Closing its own copies of the write ends is what lets readToEnd reach end of file.
        close(pin[0]);
        close(pout[1]);
        close(perr[1]);
        in = pin[1];
        out = pout[0];
        err = perr[0];
    }
    void write(const std::string& text)
    {
        // A short or failed write fails the test.
        ASSERT_EQ(::write(in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeInput()
    {
        close(in);
        in = -1;
    }
    // Reads what is available on fd within the timeout.
    static bool readSome(int fd, std::string& into, int timeoutMs)
    {
        // Returns false on timeout, poll error, end of file or read error, and appends at most
        // 4096 bytes per call.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        into.append(buffer, static_cast<size_t>(n));
        return true;
    }
    // Reads fd until the program closes it: a pause in its output (a long training, a busy
    // machine) must not cut what is compared.
    static void readToEnd(int fd, std::string& into)
    {
        char buffer[4096];
        for (;;) {
            // An interrupted read is retried; end of file or any other error ends the loop.
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                into.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                return;
        }
    }
    // Closing stdin first lets a child that reads to end of input finish. Then stdout and then
    // stderr are read to the end, and the child is reaped.
    AtlRun finish()
    {
        if (in >= 0)
            closeInput();
        AtlRun r;
        readToEnd(out, r.out);
        readToEnd(err, r.err);
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        close(out);
        close(err);
        return r;
    }
};

// Runs atl once, writing the whole input before any output is read.
inline AtlRun atl(const std::vector<std::string>& args, const std::string& input = "")
{
    Child c(args);
    c.write(input);
    return c.finish();
}

// Writes content in binary mode under gtest's temporary directory, replacing any file of that
// name, and returns the path.
inline std::string tempFile(const std::string& name, const std::string& content)
{
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

}  // namespace tarkel::test
