/*
 * Keeps the settings as one JSON object, data_, which the getters search by key and the setters
 * change before calling save(). load() fills that object and records the folder it came from;
 * save() hands the whole object to save_settings, members unknown here included.
 */
#include "core/storage/settings.h"

namespace notagrille {

namespace {

const char* key_of(RememberedFolder which) {
    switch (which) {
        case RememberedFolder::projects:
            return "last_project_directory";
        case RememberedFolder::class_lists:
            return "last_import_directory";
        case RememberedFolder::exports:
            return "last_export_directory";
        case RememberedFolder::results:
            return "last_results_directory";
    }
    return "";
}

constexpr const char* FULL_WIDTH_KEY = "results_full_width";

}  // namespace

Settings Settings::load(const std::filesystem::path& home, std::string* note) {
    Settings settings;
    settings.home_ = home;
    settings.data_ = load_settings(home, note);
    return settings;
}

std::filesystem::path Settings::folder(RememberedFolder which) const {
    const auto found = data_.find(key_of(which));
    // A value of another type counts as nothing remembered, since get<std::string>() would throw
    // on it.
    if (found == data_.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

void Settings::remember_folder(RememberedFolder which, const std::filesystem::path& folder) {
    data_[key_of(which)] = folder.string();
    save();
}

WindowState Settings::window() const {
    return window_state_from_settings(data_);
}

void Settings::remember_window(const WindowState& state) {
    store_window_state(data_, state);
    save();
}

bool Settings::results_full_width() const {
    const auto found = data_.find(FULL_WIDTH_KEY);
    // Only a stored false gives false; a missing key or a value that is not a boolean counts as
    // never chosen.
    return found == data_.end() || !found->is_boolean() || found->get<bool>();
}

void Settings::set_results_full_width(bool full_width) {
    data_[FULL_WIDTH_KEY] = full_width;
    save();
}

void Settings::save() const {
    if (home_)
        save_settings(data_, *home_);
}

}  // namespace notagrille
