#include "core/file_replace.h"

#include "core/error.h"

// Placeholder bodies: this module is being written.

namespace notagrille {

std::filesystem::path temporary_path_for(const std::filesystem::path& destination) {
    return destination.parent_path() / (destination.filename().string() + ".tmp");
}
void replace_file(const std::filesystem::path&,
                  const std::function<void(const std::filesystem::path&)>&) {
    throw Error("pas encore disponible");
}
void replace_file_with_bytes(const std::filesystem::path&, std::string_view) {
    throw Error("pas encore disponible");
}

}  // namespace notagrille
