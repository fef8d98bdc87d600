#pragma once

// Descriptors for the POSIX implementation of the platform layer; nothing outside platform/
// includes this header.

#include <sys/types.h>

#include <filesystem>

namespace notagrille {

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

// open(2) with close-on-exec, retried when a signal interrupts it. A failed open gives a
// descriptor that is not open, with errno set.
FileDescriptor open_descriptor(const std::filesystem::path& path, int flags, mode_t mode = 0);

}  // namespace notagrille
