#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/models.h"

namespace notagrille {

// The text to store in a workbook cell: control characters the xlsx XML cannot carry removed,
// trimmed, and an apostrophe put in front of a leading "=", "+", "-" or "@".
std::string safe_excel_text(std::string_view value);
// A file name ending in ".xlsx" made from the assessment title.
std::string safe_filename(std::string_view title);

// Writes the correction workbook of the project to `destination` (folder created, replacement
// rule). Throws Error("Export impossible :\n- …") for an invalid project, before writing anything.
void export_project(const Project& project, const std::filesystem::path& destination);

}  // namespace notagrille
