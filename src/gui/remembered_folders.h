#pragma once

#include <QString>
#include <filesystem>

#include "core/storage/settings.h"

namespace notagrille::gui {

// Where the file dialogs open: the folder last used for each kind of file, else the home folder.
class RememberedFolders {
  public:
    RememberedFolders(Settings& settings, std::filesystem::path home)
        : settings_(settings), home_(std::move(home)) {}

    QString initial(RememberedFolder which) const;
    // Remembers that folder, or the folder of that file; writes the settings file.
    void remember_folder(RememberedFolder which, const std::filesystem::path& folder);
    void remember_file(RememberedFolder which, const std::filesystem::path& file);

  private:
    Settings& settings_;
    std::filesystem::path home_;
};

}  // namespace notagrille::gui
