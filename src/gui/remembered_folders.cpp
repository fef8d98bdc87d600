#include "gui/remembered_folders.h"

namespace notagrille::gui {

QString RememberedFolders::initial(RememberedFolder which) const {
    const std::filesystem::path folder = settings_.folder(which);
    return QString::fromStdString((folder.empty() ? home_ : folder).string());
}

void RememberedFolders::remember_folder(RememberedFolder which,
                                        const std::filesystem::path& folder) {
    settings_.remember_folder(which, folder);
}

void RememberedFolders::remember_file(RememberedFolder which, const std::filesystem::path& file) {
    settings_.remember_folder(which, file.parent_path());
}

}  // namespace notagrille::gui
