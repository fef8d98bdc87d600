#include "gui/remembered_folders.h"

namespace notagrille::gui {

QString initial_folder(const Settings& settings, RememberedFolder which,
                       const std::filesystem::path& home) {
    const std::filesystem::path folder = settings.folder(which);
    return QString::fromStdString((folder.empty() ? home : folder).string());
}

}  // namespace notagrille::gui
