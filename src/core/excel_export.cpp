#include "core/excel_export.h"

#include "core/error.h"

// Placeholder bodies: this module is being written.

namespace notagrille {

std::string safe_excel_text(std::string_view value) { return std::string(value); }
std::string safe_filename(std::string_view) { return "tableau_correction.xlsx"; }
void export_project(const Project&, const std::filesystem::path&) {
    throw Error("pas encore disponible");
}

}  // namespace notagrille
