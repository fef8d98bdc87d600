#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/models.h"

namespace notagrille {

// The text to write as one CSV field: NUL removed, trimmed, formula prefixes neutralised.
std::string safe_delimited_text(std::string_view value);

// Writes the flat CSV grid (UTF-8 with BOM, ";", CR LF) under the replacement rule; the folder
// must exist. Throws Error for an invalid project.
void export_csv(const Project& project, const std::filesystem::path& destination);

// Where and how the Numbers conversion runs; tests pass fake commands.
struct NumbersPlatform {
    bool is_macos = false;
    std::filesystem::path numbers_app = "/Applications/Numbers.app";
    std::string osascript = "osascript";
    std::string open = "open";
    std::chrono::milliseconds query_timeout{15000};
    std::chrono::milliseconds open_timeout{15000};
    std::chrono::milliseconds conversion_timeout{120000};
    // The real platform of this machine.
    static NumbersPlatform system();
};

bool numbers_is_available(const NumbersPlatform& platform = NumbersPlatform::system());
void export_numbers(const Project& project, const std::filesystem::path& destination,
                    const NumbersPlatform& platform = NumbersPlatform::system());

}  // namespace notagrille
