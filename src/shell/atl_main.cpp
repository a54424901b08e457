// atl: the workstation's interpreter and operations without a window. Actions run in order;
// standard output carries exactly what the console would show.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "script/console.h"
#include "script/console_line.h"
#include "script/interp.h"

namespace {

using tarkel::InterpState;

InterpState* g_interp = nullptr;

void onInterrupt(int)
{
    if (g_interp)
        g_interp->interruptRequested.store(true);
}

void installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read at the prompt returns and the prompt is shown again
    sigaction(SIGINT, &action, nullptr);
}

const char* const kUsage =
    "Usage: atl [ACTION]...\n"
    "Evaluates ATL as the workstation's console does, without a window. The line \"0\" is\n"
    "evaluated first. Actions run in the order given; with no action, or with '-', lines are\n"
    "read from standard input. Standard output carries exactly the console's output.\n"
    "\n"
    "Actions:\n"
    "  -e LINE        evaluate LINE as a line typed into the console\n"
    "  -f FILE.atl    load FILE as ATL source; the whole file is rolled back at its first\n"
    "                 failing line\n"
    "  -              read console lines from standard input until its end\n"
    "  -h, --help     show this help\n"
    "\n"
    "Exit status: 0 when every action and line succeeded, 1 when one failed (the rest still\n"
    "ran), 2 for a usage error. Ctrl+C stops a running line; the console goes on.\n";

struct Action {
    std::string name;
    std::string argument;
};

int readStandardInput(InterpState& st, tarkel::Console& console)
{
    (void)console;
    bool terminal = isatty(STDIN_FILENO);
    int status = 0;
    std::string line;
    for (;;) {
        if (terminal) {
            std::fputs("atl> ", stderr);
            std::fflush(stderr);
        }
        line.clear();
        int c;
        bool any = false;
        while ((c = std::getchar()) != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            any = true;
        }
        if (c == EOF) {
            if (std::ferror(stdin) && errno == EINTR) {
                std::clearerr(stdin);
                st.interruptRequested.store(false);
                std::fputc('\n', stderr);
                continue;
            }
            if (!any)
                break;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        st.interruptRequested.store(false);
        if (tarkel::evaluateConsoleLine(st, line))
            status = 1;
        std::fflush(stdout);
        if (c == EOF)
            break;
    }
    if (terminal)
        std::fputc('\n', stderr);
    return status;
}

int loadFile(InterpState& st, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "atl: cannot open %s\n", path.c_str());
        return 1;
    }
    int result = tarkel::loadScriptStream(st, in);
    if (result) {
        std::fflush(stdout);
        std::fprintf(stderr, "atl: %s: stopped at line %d with code %d; the file was rolled back\n",
                     path.c_str(), st.loadErrorLine, result);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Action> actions;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "-") {
            actions.push_back({arg, ""});
        } else if (arg == "-e" || arg == "-f") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "atl: %s needs an argument\n%s", arg.c_str(), kUsage);
                return 2;
            }
            actions.push_back({arg, argv[++i]});
        } else {
            std::fprintf(stderr, "atl: unknown action '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (actions.empty())
        actions.push_back({"-", ""});

    tarkel::StdoutConsole console;
    static InterpState st;
    st.console = &console;
    g_interp = &st;
    installInterruptHandler();

    int status = tarkel::evaluateLine(st, "0") ? 1 : 0;
    for (const Action& action : actions) {
        int result = 0;
        st.interruptRequested.store(false);
        if (action.name == "-e")
            result = tarkel::evaluateConsoleLine(st, action.argument) ? 1 : 0;
        else if (action.name == "-f")
            result = loadFile(st, action.argument);
        else
            result = readStandardInput(st, console);
        std::fflush(stdout);
        if (result)
            status = 1;
    }
    return status;
}
