#pragma once

// Gnumeric's ssconvert for the tests: a workbook recalculated under a locale and read back cell
// by cell, as the LibreOffice helpers do for LibreOffice.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace notagrille::test {

bool gnumeric_present();

// Whether the French locale is there for Gnumeric to compute under (scripts/install-deps.sh
// makes it).
bool french_locale_present();

// Every sheet of a workbook as Gnumeric computes it under `locale` ("C.UTF-8" or "fr_FR.UTF-8",
// where a decimal comma reads text criteria differently), in the workbook's order: {"C5": the
// raw text of the cell}. `folder` holds the sheets' CSV files while they are read.
std::vector<std::map<std::string, std::string>> gnumeric_sheets(
    const std::filesystem::path& book, const std::filesystem::path& folder,
    const std::string& locale = "C.UTF-8");

// What a cell of such a sheet shows: its number when it reads as one, else its text; nothing
// for a cell the sheet lacks.
std::optional<std::variant<double, std::string>> gnumeric_cell(
    const std::map<std::string, std::string>& sheet, const std::string& ref);

}  // namespace notagrille::test
