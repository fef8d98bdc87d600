#include "core/storage.h"

// Placeholder bodies: this module is being written.

namespace notagrille {

Mapping to_dict(const Project&) { return Mapping::object(); }
nlohmann::ordered_json load_settings(const std::filesystem::path&) {
    return nlohmann::ordered_json::object();
}
void save_settings(const nlohmann::ordered_json&, const std::filesystem::path&) {}

}  // namespace notagrille
