#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/models.h"

namespace notagrille {

// One file format the grid is exported to: what the window shows and the command line accepts,
// and the writer. The window and the command line both choose from grid_formats().
struct GridFormat {
    std::string_view name;          // the command line's --format word: "xlsx", "csv", "numbers"
    std::string_view label;         // the window's format selector: "Excel (.xlsx)"
    std::string_view extension;     // ".xlsx"
    std::string_view filter_name;   // the save dialog's filter: "Classeur Excel"
    std::string_view dialog_title;  // the save dialog's title
    bool needs_numbers;             // offered only where Numbers is available
    void (*write)(const Project& project, const std::filesystem::path& destination);
};

// Excel, Numbers, CSV: the selector's order.
const std::vector<GridFormat>& grid_formats();

// The format of that --format word or file extension (without its dot), in any case; nullptr
// when none has it.
const GridFormat* grid_format_named(std::string_view name);

// The format whose selector label is `label`; nullptr when none.
const GridFormat* grid_format_labelled(std::string_view label);

}  // namespace notagrille
