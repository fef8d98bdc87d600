#pragma once

#include <QString>
#include <filesystem>

#include "core/storage/settings.h"

namespace notagrille::gui {

// The folder last used for that kind of file, or the home folder: where a file dialog opens.
QString initial_folder(const Settings& settings, RememberedFolder which,
                       const std::filesystem::path& home);

}  // namespace notagrille::gui
