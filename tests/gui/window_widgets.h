#pragma once

// The main window's widgets as a teacher meets them, found by their object names: the tests
// reach the window through what it shows, not through the controller's members.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/announcer.h"
#include "gui/app.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui/panels/cards_area.h"
#include "gui/panels/students_tab.h"
#include "gui/preview.h"
#include "gui/scrolled_frame.h"
#include "gui/student_table_model.h"

namespace notagrille::test {

// The window that `app` controls.
inline QWidget* window_of(const gui::NotagrilleApp* app) {
    return qobject_cast<QWidget*>(app->parent());
}

// The one widget of the window with that object name; a test fails at once without it.
template <class W>
W* child(QWidget* window, const char* object_name) {
    W* found = window->findChild<W*>(QString::fromLatin1(object_name));
    if (!found)
        throw std::runtime_error(std::string("no widget named ") + object_name);
    return found;
}

#define NOTAGRILLE_WINDOW_WIDGET(Type, name)           \
    inline Type* name(const gui::NotagrilleApp* app) { \
        return child<Type>(window_of(app), #name);     \
    }

// header and toolbar
NOTAGRILLE_WINDOW_WIDGET(QLabel, file_label)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, undo_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, redo_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, new_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, open_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, save_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, save_as_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, several_classes_button)
// title row and options row
NOTAGRILLE_WINDOW_WIDGET(QLineEdit, title_entry)
NOTAGRILLE_WINDOW_WIDGET(QComboBox, palette_combo)
NOTAGRILLE_WINDOW_WIDGET(QCheckBox, mark_check)
NOTAGRILLE_WINDOW_WIDGET(gui::FreeSpinBox, mark_out_of_spin)
NOTAGRILLE_WINDOW_WIDGET(QComboBox, mark_step_combo)
NOTAGRILLE_WINDOW_WIDGET(QCheckBox, skip_unmarked_check)
NOTAGRILLE_WINDOW_WIDGET(QCheckBox, statistics_check)
NOTAGRILLE_WINDOW_WIDGET(QCheckBox, not_set_check)
NOTAGRILLE_WINDOW_WIDGET(QCheckBox, bonus_check)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, competences_button)
// the cards area
NOTAGRILLE_WINDOW_WIDGET(gui::CardsArea, cards_area)
NOTAGRILLE_WINDOW_WIDGET(gui::FreeSpinBox, exercise_count_spin)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, apply_exercise_count_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, add_exercise_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, collapse_all_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, expand_all_button)
NOTAGRILLE_WINDOW_WIDGET(gui::ScrolledFrame, exercise_area)
// the tabs
NOTAGRILLE_WINDOW_WIDGET(QTabWidget, notebook)
NOTAGRILLE_WINDOW_WIDGET(gui::StudentsTab, students_tab)
NOTAGRILLE_WINDOW_WIDGET(QLabel, preview_summary)
NOTAGRILLE_WINDOW_WIDGET(gui::WorkbookPreview, workbook_preview)
NOTAGRILLE_WINDOW_WIDGET(QTreeWidget, structure_tree)
NOTAGRILLE_WINDOW_WIDGET(QLabel, options_summary)
NOTAGRILLE_WINDOW_WIDGET(QRadioButton, anonymous_radio)
NOTAGRILLE_WINDOW_WIDGET(QRadioButton, named_radio)
NOTAGRILLE_WINDOW_WIDGET(QWidget, anonymous_frame)
NOTAGRILLE_WINDOW_WIDGET(QWidget, named_frame)
NOTAGRILLE_WINDOW_WIDGET(gui::FreeSpinBox, student_count_spin)
NOTAGRILLE_WINDOW_WIDGET(QLabel, student_count_error)
NOTAGRILLE_WINDOW_WIDGET(QLabel, drop_zone)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, import_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, add_student_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, edit_student_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, delete_students_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, clear_students_button)
NOTAGRILLE_WINDOW_WIDGET(QTreeView, student_list)
// the footer
NOTAGRILLE_WINDOW_WIDGET(QLabel, status_label)
NOTAGRILLE_WINDOW_WIDGET(gui::Announcer, announcer)
NOTAGRILLE_WINDOW_WIDGET(QComboBox, export_format_combo)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, export_button)
NOTAGRILLE_WINDOW_WIDGET(QPushButton, error_button)

#undef NOTAGRILLE_WINDOW_WIDGET

// The model that the student list shows.
inline gui::StudentTableModel* student_model(const gui::NotagrilleApp* app) {
    return qobject_cast<gui::StudentTableModel*>(student_list(app)->model());
}

// The exercise cards in their order on screen, those still waiting to be built included.
inline std::vector<gui::ExerciseCard*> cards(const gui::NotagrilleApp* app) {
    std::vector<gui::ExerciseCard*> found;
    QLayout* stack = exercise_area(app)->content()->layout();
    for (int i = 0; stack && i < stack->count(); ++i) {
        if (auto* card = qobject_cast<gui::ExerciseCard*>(stack->itemAt(i)->widget()))
            found.push_back(card);
    }
    return found;
}

// Brings to the front the tab that holds `widget`, as a click on the tab does: the preview and the
// structure are drawn when their tab comes on screen.
inline void show_tab_of(const gui::NotagrilleApp* app, QWidget* widget) {
    QTabWidget* tabs = notebook(app);
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i) == widget || tabs->widget(i)->isAncestorOf(widget))
            tabs->setCurrentIndex(i);
    }
}

}  // namespace notagrille::test
