// The POSIX side of the files part of system_error.h.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/error.h"
#include "core/platform/descriptor_posix.h"
#include "core/platform/system_error.h"

namespace notagrille {

void FileDescriptor::reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

int FileDescriptor::close() noexcept {
    const int fd = release();
    if (fd < 0 || ::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

FileDescriptor open_descriptor(const std::filesystem::path& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

void require_regular_file(const std::filesystem::path& path,
                          std::string (*missing)(const std::filesystem::path& path),
                          std::string (*not_regular)(const std::filesystem::path& path)) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            throw Error(missing(path));
        throw_system_error(errno, path, FileAction::read);
    }
    if (S_ISDIR(status.st_mode))
        throw_system_error(EISDIR, path, FileAction::read);
    if (!S_ISREG(status.st_mode))
        throw Error(not_regular(path));
}

std::string read_whole_file(const std::filesystem::path& path, const WholeFileLimits& limits) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        throw_system_error(errno, path, FileAction::read);
    if (S_ISDIR(status.st_mode))
        throw_system_error(EISDIR, path, FileAction::read);
    if (!S_ISREG(status.st_mode))
        throw Error(limits.not_regular(path));
    // Non-blocking: a pipe put at the name since the check must not hold the reader.
    FileDescriptor fd = open_descriptor(path, O_RDONLY | O_NONBLOCK);
    if (!fd.is_open())
        throw_system_error(errno, path, FileAction::read);
    if (::fstat(fd.get(), &status) != 0)
        throw_system_error(errno, path, FileAction::read);
    if (!S_ISREG(status.st_mode))
        throw Error(limits.not_regular(path));
    if (static_cast<std::uintmax_t>(status.st_size) > limits.max_bytes)
        throw Error(limits.too_large(path));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw_system_error(errno, path, FileAction::read);
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > limits.max_bytes)
            throw Error(limits.too_large(path));
    }
    return bytes;
}

}  // namespace notagrille
