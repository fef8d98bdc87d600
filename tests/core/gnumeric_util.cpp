#include "gnumeric_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "test_util.h"

namespace notagrille::test {

namespace fs = std::filesystem;

bool gnumeric_present() {
    return program_exists("ssconvert");
}

bool french_locale_present() {
    return run_command({"locale", "-a"}).output.find("fr_FR.utf8") != std::string::npos;
}

std::vector<std::map<std::string, std::string>> gnumeric_sheets(const fs::path& book,
                                                                const fs::path& folder,
                                                                const std::string& locale) {
    const CommandResult converted =
        run_command({"env", "LC_ALL=" + locale, "ssconvert", "--recalc", "-S", "-T",
                     "Gnumeric_stf:stf_assistant", "-O", "locale=C separator=, format=raw",
                     book.string(), (folder / "g_%n.csv").string()});
    EXPECT_EQ(converted.status, 0) << converted.errors;
    std::vector<std::map<std::string, std::string>> sheets;
    for (int n = 0; fs::exists(folder / ("g_" + std::to_string(n) + ".csv")); ++n) {
        const fs::path csv = folder / ("g_" + std::to_string(n) + ".csv");
        const CommandResult read = run_command({DEBIAN_PYTHON, "-c",
                                                "import csv, json, sys\n"
                                                "def name(c):\n"
                                                "    s = ''\n"
                                                "    c += 1\n"
                                                "    while c:\n"
                                                "        c, r = divmod(c - 1, 26)\n"
                                                "        s = chr(65 + r) + s\n"
                                                "    return s\n"
                                                "cells = {}\n"
                                                "with open(sys.argv[1], newline='', "
                                                "encoding='utf-8') as f:\n"
                                                "    for r, row in enumerate(csv.reader(f), 1):\n"
                                                "        for c, text in enumerate(row):\n"
                                                "            cells[name(c) + str(r)] = text\n"
                                                "print(json.dumps(cells))\n",
                                                csv.string()});
        EXPECT_EQ(read.status, 0) << read.errors;
        sheets.push_back(
            nlohmann::json::parse(read.output).get<std::map<std::string, std::string>>());
        fs::remove(csv);
    }
    return sheets;
}

std::optional<std::variant<double, std::string>> gnumeric_cell(
    const std::map<std::string, std::string>& sheet, const std::string& ref) {
    const auto found = sheet.find(ref);
    if (found == sheet.end())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(found->second.c_str(), &end);
    if (!found->second.empty() && *end == '\0')
        return value;
    return found->second;
}

}  // namespace notagrille::test
