/*
 * Keeps the single table of export formats and looks entries up by command-line name or by window
 * label. Each entry carries a function pointer, so a caller that holds a format exports through
 * `write` without knowing which exporter runs. The pointers returned by the lookups refer to the
 * table's own elements, which stay in place because the table is constant once built.
 */
#include "core/grid/grid_formats.h"

#include "core/grid/excel_export.h"
#include "core/grid/export_formats.h"

namespace notagrille {

namespace {

void write_xlsx(const Project& project, const std::filesystem::path& destination) {
    export_project(project, destination);
}

void write_csv(const Project& project, const std::filesystem::path& destination) {
    export_csv(project, destination);
}

// Default arguments are not part of a function's type, so export_numbers itself, with three
// parameters, would not fit GridFormat::write; this call fills in NumbersPlatform::system().
void write_numbers(const Project& project, const std::filesystem::path& destination) {
    export_numbers(project, destination);
}

}  // namespace

const std::vector<GridFormat>& grid_formats() {
    static const std::vector<GridFormat> formats{
        {"xlsx", "Excel (.xlsx)", ".xlsx", "Classeur Excel", "Exporter le tableau Excel", false,
         &write_xlsx},
        {"numbers", "Numbers (.numbers)", ".numbers", "Document Numbers",
         "Exporter le tableau Numbers", true, &write_numbers},
        {"csv", "CSV (.csv)", ".csv", "Fichier CSV", "Exporter la grille CSV", false, &write_csv},
    };
    return formats;
}

const GridFormat* grid_format_named(std::string_view name) {
    const auto same_letters = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Only the caller's text is lowered, and only A to Z: "XLSX" finds "xlsx", but a table
            // name containing a capital would never match.
            const char lower = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] - 'A' + 'a') : b[i];
            if (a[i] != lower)
                return false;
        }
        return true;
    };
    for (const GridFormat& format : grid_formats()) {
        if (same_letters(format.name, name))
            return &format;
    }
    return nullptr;
}

const GridFormat* grid_format_labelled(std::string_view label) {
    for (const GridFormat& format : grid_formats()) {
        if (format.label == label)
            return &format;
    }
    return nullptr;
}

}  // namespace notagrille
