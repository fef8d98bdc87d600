#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace notagrille {

// "<destination file name>.tmp" in the destination's folder.
std::filesystem::path temporary_path_for(const std::filesystem::path& destination);

// Writes a file that holds the user's work without ever leaving it half-written: whatever stands
// at the temporary name is removed first (a link is removed, never followed), the temporary file
// is created exclusively, `write_content` writes the whole content to it by path, the file is
// flushed to disk and renamed over the destination, keeping the destination's permission bits.
// The temporary file is removed on every path; a failure is rethrown, system failures as Error
// carrying the system's own text. The destination's folder must exist.
void replace_file(const std::filesystem::path& destination,
                  const std::function<void(const std::filesystem::path& temporary)>& write_content);

// The same for content already in memory.
void replace_file_with_bytes(const std::filesystem::path& destination, std::string_view bytes);

}  // namespace notagrille
