#include "document/file_replace.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarkel {

namespace {

// The real file behind `path` when it is a symbolic link, else `path` itself.
std::string resolvedTarget(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char buffer[PATH_MAX];
        if (realpath(path.c_str(), buffer))
            return buffer;
    }
    return path;
}

// Opens a new file beside `target` that no one else has; O_EXCL guards against a name taken
// in between. The mode 0666 lets the umask decide, as for any newly created file.
int createTemporaryBeside(const std::string& target, std::string& temporaryPath)
{
    std::string::size_type slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = folder + "." + name + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".tmp";
        int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeInPlace(const std::string& target, const std::function<bool(std::FILE*)>& write)
{
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (!file)
        return false;
    bool ok = write(file);
    ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

bool writeFileReplacing(const std::string& path, const std::function<bool(std::FILE*)>& write)
{
    std::string target = resolvedTarget(path);
    // A file the user may not write stays as it is, as it would if it were written in place.
    if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0)
        return false;
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written into: a rename would put
    // a plain file in its place, and as root that replaces /dev/null for the whole machine.
    if (exists && !S_ISREG(old.st_mode))
        return writeInPlace(target, write);
    std::string temporaryPath;
    int fd = createTemporaryBeside(target, temporaryPath);
    if (fd < 0)
        return false;
    if (exists)
        fchmod(fd, old.st_mode & 07777);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temporaryPath.c_str());
        return false;
    }
    bool ok = write(file);
    ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
    ok = fsync(fd) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    ok = ok && rename(temporaryPath.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temporaryPath.c_str());
    return ok;
}

}  // namespace tarkel
