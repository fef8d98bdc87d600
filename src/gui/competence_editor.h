#pragma once

// The « Compétences » editor: the project's list of competences (added, renamed, moved, deleted,
// or replaced by the ready list for mathematics or an empty one) and the three rates that cut
// the levels of mastery. Each change is one edit of the document, undone as any other.

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "core/document/project_document.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace notagrille::gui {

class Dialogs;
class NotagrilleApp;

class CompetenceEditor : public QDialog {
    Q_OBJECT
  public:
    CompetenceEditor(QWidget* parent, ProjectDocument& document, Dialogs& dialogs);

    QListWidget* list = nullptr;
    QLineEdit* code_entry = nullptr;
    QLineEdit* name_entry = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* rename_button = nullptr;
    QPushButton* up_button = nullptr;
    QPushButton* down_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* mathematics_button = nullptr;
    QPushButton* empty_button = nullptr;
    std::array<QSpinBox*, 3> threshold_spins{};
    QLabel* message_label = nullptr;  // why the last change was refused
    QPushButton* close_button = nullptr;

    // Shows the project's list and thresholds again, the competence at `selected` selected.
    void show_project(int selected = -1);

    void add_competence();
    void rename_competence();
    void move_competence(int offset);
    void delete_competence();
    void use_mathematics_list();
    void clear_list();

  private:
    // Runs an edit of the document; a refusal is shown under the fields. True when it ran.
    bool run(const std::function<void()>& edit, QWidget* field = nullptr);
    void show_message(const QString& message, QWidget* field = nullptr);
    void selection_changed();
    void thresholds_changed(QSpinBox* edited);
    void show_thresholds();
    void select_row(int row);
    int selected() const;
    // Asks before a change that takes tags off the questions; true when there are none to lose
    // or the teacher confirms.
    bool confirmed_loss(const std::vector<Competence>& kept, const QString& title,
                        const QString& question);

    ProjectDocument& document_;
    Dialogs& dialogs_;
    bool showing_ = false;
};

// Opens the editor over the window (window-modal, closed by Escape or « Fermer »).
CompetenceEditor* open_competence_editor(NotagrilleApp& app);

// A question's tags as the Structure tab and the preview write them: « CH, RA ».
QString tag_list(const Question& question);

}  // namespace notagrille::gui
