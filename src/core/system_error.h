#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace notagrille {

// What the program was doing with a file when the system refused: the advice of the message
// depends on it (a missing file to open, a missing folder to save in).
enum class FileAction { read, write };

// The teacher's message for a system failure on `path`: in French, naming the file and saying
// what to do, for the failures a teacher meets (a missing file or folder, no permission, a
// read-only or full disk, a name that is a folder or too long, …); for any other error number,
// a French sentence with the system's own text in parentheses.
std::string system_error_message(int error_number, const std::filesystem::path& path,
                                 FileAction action);

// Throws Error carrying system_error_message.
[[noreturn]] void throw_system_error(int error_number, const std::filesystem::path& path,
                                     FileAction action);

// Owns one file descriptor and closes it when it goes; the destructor ignores a failed close,
// close() reports it.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held, if any, ignoring a failure, and takes `fd`.
    void reset(int fd = -1) noexcept;
    // Closes the descriptor now: 0, or the error number of a failed close. The descriptor is
    // released either way (an interrupted close has closed it too).
    int close() noexcept;

  private:
    int fd_ = -1;
};

// What read_whole_file refuses, with the teacher's message for each.
struct WholeFileLimits {
    std::uintmax_t max_bytes;
    // A device, pipe or socket: a pipe would block the reader, a device never end.
    std::string (*not_regular)(const std::filesystem::path& path);
    // Above max_bytes, whatever the file's size claims.
    std::string (*too_large)(const std::filesystem::path& path);
};

// The whole content of the regular file at `path`. A missing file, a folder or a failed read
// throws the system's French message; the limits' refusals throw theirs.
std::string read_whole_file(const std::filesystem::path& path, const WholeFileLimits& limits);

// Throws the teacher's message unless `path` names a regular file (links followed): `missing`
// for a file that does not exist, the system's message for a folder or another failure,
// `not_regular` for a device, a pipe or a socket.
void require_regular_file(const std::filesystem::path& path,
                          std::string (*missing)(const std::filesystem::path& path),
                          std::string (*not_regular)(const std::filesystem::path& path));

// open(2) with close-on-exec, retried when a signal interrupts it. A failed open gives a
// descriptor that is not open, with errno set.
FileDescriptor open_descriptor(const std::filesystem::path& path, int flags, mode_t mode = 0);

}  // namespace notagrille
