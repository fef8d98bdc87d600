#include "core/export_formats.h"

#include "core/error.h"

// Placeholder bodies: this module is being written.

namespace notagrille {

std::string safe_delimited_text(std::string_view value) { return std::string(value); }
void export_csv(const Project&, const std::filesystem::path&) {
    throw Error("pas encore disponible");
}
NumbersPlatform NumbersPlatform::system() { return {}; }
bool numbers_is_available(const NumbersPlatform&) { return false; }
void export_numbers(const Project&, const std::filesystem::path&, const NumbersPlatform&) {
    throw Error("L'export Numbers nécessite macOS et l'application Numbers.");
}

}  // namespace notagrille
