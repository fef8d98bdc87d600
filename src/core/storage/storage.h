#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/model/models.h"

namespace notagrille {

// The mapping form of the records: the project file's content and the edit history's snapshot.
// Two states are the same when their mappings are equal.
using Mapping = nlohmann::ordered_json;

Mapping to_dict(const Question& question);
Mapping to_dict(const Exercise& exercise);
Mapping to_dict(const Student& student);
Mapping to_dict(const ProjectOptions& options);
Mapping to_dict(const Project& project);

// Build a record from its mapping, or throw Error with the French message of the first failed
// check.
Question question_from_dict(const Mapping& data);
Exercise exercise_from_dict(const Mapping& data);
Student student_from_dict(const Mapping& data);
// The "options" member of a project: every member optional, each refused with its own message
// when its type or value is wrong.
ProjectOptions options_from_dict(const Mapping& data);
Project project_from_dict(const Mapping& data);

// A real in the project file's number form: the shortest text that reads back as the same double,
// with ".0" on whole values, and the exponent form ("1e-05", "2.5e+16") for a non-zero magnitude
// below 1e-4 or from 1e16 up. Non-finite values give NaN, Infinity or -Infinity, which the
// project writer never writes.
std::string real_to_text(double value);

// The exact text form of a project file (ends with one LF).
std::string project_to_text(const Project& project);
// Parses the text of a project file (a byte-order mark is refused) into a Project.
Project project_from_text(const std::string& text);

Project load_project(const std::filesystem::path& path);
// Creates the folder, then writes under the replacement rule.
void save_project(const Project& project, const std::filesystem::path& path);

// settings.json in the folder ".notagrille" of the given home folder.
std::filesystem::path settings_file(const std::filesystem::path& home);
// Never fails: a missing file gives an empty object. A file that cannot be read as settings
// (damaged, not an object, too large) is renamed aside with the date and time, and gives an empty
// object; `note`, when given, then receives a sentence saying so.
nlohmann::ordered_json load_settings(const std::filesystem::path& home,
                                     std::string* note = nullptr);
// Never fails: a failure only loses the settings.
void save_settings(const nlohmann::ordered_json& settings, const std::filesystem::path& home);
std::string settings_to_text(const nlohmann::ordered_json& settings);

// The main window as the teacher left it, kept in the settings under "window". A window never
// remembered, or a damaged member, gives the default of that field: the program then chooses.
struct WindowState {
    int width = 0;  // 0 when not remembered
    int height = 0;
    bool maximized = false;
    // The pane sizes of each of the window's splitters, by the splitter's name.
    std::map<std::string, std::vector<int>> splitters;
};
WindowState window_state_from_settings(const nlohmann::ordered_json& settings);
// Replaces the "window" member; every other member stays as it is.
void store_window_state(nlohmann::ordered_json& settings, const WindowState& state);

}  // namespace notagrille
