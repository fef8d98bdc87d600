#pragma once

#include <filesystem>
#include <string_view>

namespace notagrille {

// Creates a new folder "<prefix>XXXXXX" (six characters chosen so that the name is new) in the
// system's temporary area and returns its path; only the calling user may enter it. A failure
// throws Error with the system's French message naming the folder.
std::filesystem::path create_temporary_folder(std::string_view prefix);

}  // namespace notagrille
