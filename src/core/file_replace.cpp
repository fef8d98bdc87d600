#include "core/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/error.h"

namespace notagrille {

namespace {

[[noreturn]] void throw_system_error(int error_number) {
    throw Error(std::generic_category().message(error_number));
}

// Owns one file descriptor; close() reports a failed close, the destructor ignores it.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR)
            throw_system_error(errno);
    }

  private:
    int fd_;
};

FileDescriptor open_or_throw(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw_system_error(errno);
    return FileDescriptor(fd);
}

// unlink() removes a file or a symbolic link without following it, and refuses a folder, which
// is left as it is: it may hold the user's files.
void remove_stale_temporary(const std::filesystem::path& temporary) {
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        throw_system_error(errno);
}

// Exclusive creation with O_NOFOLLOW: if something appeared at the name since it was removed,
// the creation fails rather than writing through it. A failed close removes the file created.
void create_temporary(const std::filesystem::path& temporary) {
    FileDescriptor fd =
        open_or_throw(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);  // & umask
    try {
        fd.close();
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

// Gives the temporary file the destination's permission bits, if the destination is an existing
// regular file, and flushes it to disk.
void finish_temporary(const std::filesystem::path& temporary,
                      const std::filesystem::path& destination) {
    FileDescriptor fd = open_or_throw(temporary, O_RDONLY | O_NOFOLLOW);
    struct stat existing;
    if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        if (::fchmod(fd.get(), existing.st_mode & 0777) != 0)
            throw_system_error(errno);
    }
    if (::fsync(fd.get()) != 0)
        throw_system_error(errno);
    fd.close();
}

// Makes the rename durable. Best effort: not every system lets a folder be synced.
void sync_folder(const std::filesystem::path& destination) {
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw_system_error(errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& destination) {
    return destination.parent_path() / (destination.filename().string() + ".tmp");
}

void replace_file(
    const std::filesystem::path& destination,
    const std::function<void(const std::filesystem::path& temporary)>& write_content) {
    const std::filesystem::path temporary = temporary_path_for(destination);
    remove_stale_temporary(temporary);
    create_temporary(temporary);
    try {
        write_content(temporary);
        finish_temporary(temporary, destination);
        if (::rename(temporary.c_str(), destination.c_str()) != 0)
            throw_system_error(errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    sync_folder(destination);
}

void replace_file_with_bytes(const std::filesystem::path& destination, std::string_view bytes) {
    replace_file(destination, [bytes](const std::filesystem::path& temporary) {
        FileDescriptor fd = open_or_throw(temporary, O_WRONLY | O_TRUNC | O_NOFOLLOW);
        write_all(fd.get(), bytes);
        fd.close();
    });
}

}  // namespace notagrille
