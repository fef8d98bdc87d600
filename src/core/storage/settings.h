#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/storage/storage.h"

namespace notagrille {

// The folders the file dialogs open in, one per kind of file.
enum class RememberedFolder { projects, class_lists, exports, results };

// The program's settings, the file settings_file(home): the folders last used, the window as the
// teacher left it and the width of the results. Every change is written at once (a failure only
// loses it); members the program does not know are kept as they are.
class Settings {
  public:
    // Empty, tied to no file: a change is kept in memory only.
    Settings() = default;
    // The settings of `home`. Never fails: see load_settings, which sets an unreadable file aside
    // and then gives `note` its sentence.
    static Settings load(const std::filesystem::path& home, std::string* note = nullptr);

    // The folder last used for that kind of file; empty when none is remembered.
    std::filesystem::path folder(RememberedFolder which) const;
    void remember_folder(RememberedFolder which, const std::filesystem::path& folder);

    WindowState window() const;
    void remember_window(const WindowState& state);

    // Whether the results fill the window's whole width; true when never chosen.
    bool results_full_width() const;
    void set_results_full_width(bool full_width);

  private:
    void save() const;

    std::optional<std::filesystem::path> home_;
    Mapping data_ = Mapping::object();
};

}  // namespace notagrille
