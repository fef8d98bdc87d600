/*
 * Fills the widgets from the document and keeps the preview, the status line and the history
 * commands up to date. Loading, undoing and redoing act only on the document, and the widgets
 * follow its notifications. A full reload silences the change handlers while it fills the fields,
 * then rebuilds the cards and refreshes the rest. A refresh that waits on the preview timer can be
 * run early, and running it stops the timer.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <optional>
#include <utility>

#include "core/base/text.h"
#include "core/model/palettes.h"
#include "gui/accessible_text.h"
#include "gui/app.h"
#include "gui/delay_timers.h"
#include "gui/free_spin_box.h"
#include "gui/panels/cards_area.h"
#include "gui/panels/export_footer.h"
#include "gui/panels/options_row.h"
#include "gui/panels/project_tabs.h"
#include "gui/panels/students_tab.h"
#include "gui/theme.h"

namespace notagrille::gui {

// The timer is the only record of a waiting refresh; there is no separate flag to keep in step.
bool NotagrilleApp::preview_pending() const {
    return timers_->is_active(Delay::preview);
}

void NotagrilleApp::load_project(Project project, std::optional<std::filesystem::path> path) {
    document_->replace(std::move(project), std::move(path));
}

void NotagrilleApp::load_project_into_ui() {
    // Must be set before the first field is filled, since setting a text emits the same change
    // signal as typing and would be recorded as an edit.
    refreshing_ = true;
    // These errors belong to texts about to be overwritten. They must go before update_preview
    // collects the errors.
    document_->clear_field_errors();
    const Project& project = this->project();
    if (title_entry) {
        title_entry->setText(QString::fromStdString(project.title));
        title_entry->setCursorPosition(0);  // a long title shows its beginning
        // The title's handler did not run: its cue must follow the loaded text.
        show_title_cue();
    }
    if (palette_combo) {
        palette_combo->setCurrentText(QString::fromStdString(get_palette(project.palette).label));
    }
    options_row_->show_options();
    students_tab_->show_students();
    // Lowered before the cards are rebuilt: from here on, change handlers record again.
    refreshing_ = false;
    cards_area_->rebuild_exercises();
    update_preview();
    update_window_title();
    update_history_commands();
}

void NotagrilleApp::update_preview() {
    timers_->stop(Delay::preview);
    const std::vector<std::string> errors = all_errors();
    const int students = project().effective_student_count();
    preview_tab_->show_project();
    structure_tab_->show_project();
    footer_->show_readiness(errors, students);
}

void NotagrilleApp::update_status() {
    footer_->show_readiness(all_errors(), project().effective_student_count());
}

std::vector<std::string> NotagrilleApp::all_errors() const {
    return document_->all_errors();
}

// The commands are updated after the commit, because both depend on whether an edit is pending.
void NotagrilleApp::commit_pending_edit() {
    document_->commit_history();
    update_history_commands();
}

void NotagrilleApp::refresh_now() {
    if (preview_pending())
        update_preview();
}

// The document steps over the states it cannot rebuild; the widgets follow through its
// notifications.
void NotagrilleApp::undo() {
    document_->undo();
}

void NotagrilleApp::redo() {
    document_->redo();
}

void NotagrilleApp::update_history_commands() {
    QAction* undo_action = action("undo");
    QAction* redo_action = action("redo");
    // Does nothing until both actions and the document exist, so it may be called early.
    if (!undo_action || !redo_action || !document_)
        return;
    const ProjectDocument& doc = document();
    // One history entry is the present state alone, so undo needs two, or a pending edit, or a
    // field error. With one entry and neither of these, it is disabled.
    undo_action->setEnabled(!doc.field_errors().empty() || doc.edit_pending() ||
                            doc.history().size() > 1);
    // A pending edit closes redo even while redo entries remain.
    redo_action->setEnabled(!doc.edit_pending() && !doc.redo_history().empty());
}

}  // namespace notagrille::gui
