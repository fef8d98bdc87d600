#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_set>

#include "core/palettes.h"
#include "core/storage.h"
#include "core/text.h"
#include "gui/accessible_text.h"
#include "gui/app.h"
#include "gui/free_spin_box.h"
#include "gui/theme.h"

namespace notagrille::gui {

namespace {

constexpr int PREVIEW_DELAY_MS = 180;
constexpr int HISTORY_DELAY_MS = 450;
constexpr size_t HISTORY_LIMIT = 100;

std::optional<Project> restore(const Snapshot& snapshot) {
    try {
        return project_from_dict(Snapshot(snapshot));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Loading renumbers the standard labels, so a restored snapshot holding one typed out of order
// ("Q1" in the fourth row) comes back changed. The newest history entry and the modified mark
// follow the state the window shows; otherwise the next Undo would commit that difference as a
// new edit, step back onto the same state and empty the redo list.
void adopt_loaded_state(NotagrilleApp& app) {
    app._history.back() = to_dict(app.project);
    app.dirty = app._history.back() != app._saved_snapshot;
    app._update_window_title();
}

}  // namespace

void NotagrilleApp::changed() {
    if (_refreshing)
        return;
    dirty = true;
    _update_window_title();
    _preview_timer->start(PREVIEW_DELAY_MS);
    _history_timer->start(HISTORY_DELAY_MS);
}

void NotagrilleApp::_load_project_into_ui() {
    _refreshing = true;
    input_errors.clear();
    if (title_entry) {
        title_entry->setText(QString::fromStdString(project.title));
        title_entry->setCursorPosition(0);  // a long title shows its beginning
        // The title's handler did not run: its cue must follow the loaded text.
        set_style(title_entry, trim(project.title).empty() ? QStringLiteral("Invalid.TEntry")
                                                           : QStringLiteral("TEntry"));
    }
    if (palette_combo) {
        palette_combo->setCurrentText(QString::fromStdString(get_palette(project.palette).label));
    }
    _load_options_into_ui();
    if (anonymous_radio && named_radio) {
        if (project.student_mode == MODE_NAMED) {
            named_radio->setChecked(true);
        } else {
            anonymous_radio->setChecked(true);
        }
    }
    if (student_count_spin) {
        student_count_spin->set_text_value(QString::number(project.anonymous_count));
        // A loaded head count is one the model accepted: any earlier error is gone.
        set_style(student_count_spin, QStringLiteral("TSpinbox"));
        if (student_count_error)
            set_informative_text(student_count_error, QString());
        describe_field(student_count_spin, QString());
    }
    _refreshing = false;
    _show_student_mode();
    rebuild_exercises(false);
    refresh_students();
    update_preview();
    _update_window_title();
}

void NotagrilleApp::set_input_error(const std::string& key, const std::string& message) {
    auto entry = std::find_if(input_errors.begin(), input_errors.end(),
                              [&](const auto& item) { return item.first == key; });
    if (message.empty()) {
        if (entry != input_errors.end())
            input_errors.erase(entry);
    } else if (entry != input_errors.end()) {
        entry->second = message;
    } else {
        input_errors.emplace_back(key, message);
    }
}

std::vector<std::string> NotagrilleApp::all_errors() const {
    std::vector<std::string> messages;
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& message) {
        if (seen.insert(message).second)
            messages.push_back(message);
    };
    for (const auto& [key, message] : input_errors)
        add(message);
    for (const std::string& message : project.errors())
        add(message);
    return messages;
}

void NotagrilleApp::_reset_history() {
    const Snapshot snapshot = to_dict(project);
    _history.assign(1, snapshot);
    _redo_history.clear();
    _saved_snapshot = snapshot;
}

void NotagrilleApp::_commit_history() {
    _history_timer->stop();
    Snapshot snapshot = to_dict(project);
    if (!_history.empty() && _history.back() == snapshot)
        return;
    _history.push_back(std::move(snapshot));
    if (_history.size() > HISTORY_LIMIT) {
        _history.erase(_history.begin(), _history.end() - HISTORY_LIMIT);
    }
    _redo_history.clear();
}

// A snapshot that cannot be rebuilt (the reader refuses it) is stepped over, in the direction of
// travel, and stays where it is in the sequence of states; when no earlier state can be rebuilt,
// Undo changes nothing.
void NotagrilleApp::undo() {
    if (!input_errors.empty()) {
        _load_project_into_ui();
        dirty = to_dict(project) != _saved_snapshot;
        _update_window_title();
        return;
    }
    _commit_history();
    if (_history.size() <= 1)
        return;
    std::optional<Project> restored;
    size_t target = _history.size() - 1;
    while (target > 0 && !restored)
        restored = restore(_history[--target]);
    if (!restored)
        return;
    while (_history.size() > target + 1) {
        _redo_history.push_back(std::move(_history.back()));
        _history.pop_back();
    }
    project = std::move(*restored);
    _load_project_into_ui();
    adopt_loaded_state(*this);
}

void NotagrilleApp::redo() {
    std::optional<Project> restored;
    size_t target = _redo_history.size();
    while (target > 0 && !restored)
        restored = restore(_redo_history[--target]);
    if (!restored)
        return;
    while (_redo_history.size() > target) {
        _history.push_back(std::move(_redo_history.back()));
        _redo_history.pop_back();
    }
    project = std::move(*restored);
    _load_project_into_ui();
    adopt_loaded_state(*this);
}

}  // namespace notagrille::gui
