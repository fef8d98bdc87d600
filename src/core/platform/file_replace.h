#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace notagrille {

// "<destination file name>.tmp" in the destination's folder.
std::filesystem::path temporary_path_for(const std::filesystem::path& destination);

// The file a save to `destination` replaces: the final target of a symbolic link (followed
// link after link, a relative target read from the link's folder), or the destination itself.
std::filesystem::path final_target_of(const std::filesystem::path& destination);

// Writes a file that holds the user's work without ever leaving it half-written, and without
// letting two writers of one destination (two windows, a script and a window) mix their work:
//
// - a destination that is a symbolic link has its final target replaced, in the target's
//   folder, so that the link keeps pointing at the new content; a destination that is a folder,
//   a device, a pipe or a socket, or a read-only file, is refused;
// - the temporary sibling (temporary_path_for of the target) is created afresh (whatever stood
//   at that name is removed, a link never followed, a folder refused) and locked: while one
//   writer holds it, another writer of the same destination fails at once with a message that
//   the file is being saved by another program;
// - `write_content` writes the whole content by path, to a path that names the created file
//   itself (on Linux, its descriptor under /proc/self/fd), so that nothing put at the temporary
//   name meanwhile receives it;
// - the file takes the destination's permission bits, is flushed to disk and, only if the
//   temporary name still names that same file, renamed over the target.
//
// - a umask that leaves the owner no write permission still lets `write_content` write the file
//   by its path; the file ends with the bits the umask gives.
//
// Only the writer whose content lands reports success. The temporary file is removed on every
// path, through the folder held open from the start when the folder was renamed meanwhile; a
// folder deleted, renamed or unmounted during the save is said so. A failure is rethrown,
// system failures as Error with the French message naming the destination. The destination's
// folder must exist. Hard links to the destination are not kept:
// the rename gives the destination's name a new file.
void replace_file(const std::filesystem::path& destination,
                  const std::function<void(const std::filesystem::path& temporary)>& write_content);

// The same for content already in memory, written through the temporary file's descriptor.
void replace_file_with_bytes(const std::filesystem::path& destination, std::string_view bytes);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files being written before the process
// ends as the signal would; a signal the process ignores stays ignored. A second signal sent
// while the first is handled waits for the removal to end. For programs, such as
// the command-line tool, that a user stops from the terminal in the middle of a save.
void remove_temporary_files_on_signals();

}  // namespace notagrille
