#pragma once

#include <filesystem>
#include <string_view>

namespace notagrille {

// Creates a new folder "<prefix>XXXXXX" (six characters chosen so that the name is new) in
// `base` and returns its path; only the calling user may enter it. A failure throws Error with
// the system's French message naming the folder.
std::filesystem::path create_unique_folder(const std::filesystem::path& base,
                                           std::string_view prefix);

}  // namespace notagrille
