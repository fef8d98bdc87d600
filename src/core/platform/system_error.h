#pragma once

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

}  // namespace notagrille
