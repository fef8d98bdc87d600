// The Students tab: head count, mode switch, import by dialog and by drop, the student list's
// model, and the editing of the named list (dialog commands, deletion, clearing, editing a cell
// in place).

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <tuple>

#include "card_helpers.h"
#include "gui/free_spin_box.h"
#include "gui/student_table_model.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
using gui::style_of;
namespace {

namespace fs = std::filesystem;

const std::string COUNT_ERROR = "Entre 1 et 500";

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A double-click as the platform delivers it: press, release, press, double-click, release.
// (QTest::mouseDClick sends the double-click event alone, which an item view takes for a
// plain press.)
void double_click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(widget, button, {}, at);
    QTest::mousePress(widget, button, {}, at);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), QPointF(widget->mapToGlobal(at)),
                      button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    QTest::mouseRelease(widget, button, {}, at);
    QApplication::processEvents();
}

std::vector<Student> class_of(int count) {
    std::vector<Student> students;
    for (int i = 1; i <= count; ++i)
        students.emplace_back("NOM" + std::to_string(i), "Prénom" + std::to_string(i));
    return students;
}

class StudentsTab : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        prepare_window();
    }

    void prepare_window() {
        notebook(app)->setCurrentIndex(0);
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        students_tab(app)->bell = [this] { ++bells; };
    }

    // Restarts the window with a scripted student dialog that returns the queued answers.
    void script_student_dialog(std::vector<std::optional<Student>> answers) {
        dialog_answers = std::move(answers);
        environment.student_dialog = [this](QWidget*, const QString& title,
                                            const std::optional<Student>& initial) {
            dialog_titles.push_back(title);
            dialog_initials.push_back(initial);
            if (dialog_answers.empty()) {
                ADD_FAILURE() << "unexpected student dialog " << title.toStdString();
                return std::optional<Student>();
            }
            auto answer = dialog_answers.front();
            dialog_answers.erase(dialog_answers.begin());
            return answer;
        };
        start();
        prepare_window();
    }

    // Opens a saved project holding that named list: unmodified, with a fresh history.
    void show_named_list(std::vector<Student> students) {
        Project project = Project::default_project();
        project.student_mode = MODE_NAMED;
        project.students = std::move(students);
        open_through_dialog(app, *dialogs, home.path(), project);
        notebook(app)->setCurrentIndex(0);
        QApplication::processEvents();
        ASSERT_FALSE(app->is_modified());
    }

    QTreeView* list() const { return student_list(app); }
    QModelIndex cell(int row, int column) const { return list()->model()->index(row, column); }

    void select_rows(std::initializer_list<int> rows) {
        list()->clearSelection();
        for (int row : rows)
            list()->selectionModel()->select(
                cell(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<int> selected_rows() const {
        std::vector<int> rows;
        for (const QModelIndex& index : list()->selectionModel()->selectedRows())
            rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    std::vector<std::string> last_names() const {
        std::vector<std::string> names;
        for (const Student& s : app->project().students)
            names.push_back(s.last_name());
        return names;
    }

    QString cell_text(int row, int column) const { return cell(row, column).data().toString(); }

    QPoint cell_centre(int row, int column) const {
        return list()->visualRect(cell(row, column)).center();
    }

    void double_click_cell(int row, int column) {
        double_click(list()->viewport(), cell_centre(row, column));
    }

    // The cell editor open on the list, if any.
    QLineEdit* editor() const {
        return qobject_cast<QLineEdit*>(list()->indexWidget(list()->currentIndex()));
    }
    // True while a cell editor shows beside the list.
    bool editing() const {
        for (const QLineEdit* entry :
             list()->parentWidget()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
            if (entry->isVisible())
                return true;
        }
        return false;
    }

    nlohmann::json saved_settings() const {
        std::ifstream in(home.path() / ".notagrille" / "settings.json");
        if (!in)
            return nlohmann::json::object();
        return nlohmann::json::parse(in, nullptr, false);
    }

    int bells = 0;
    std::vector<std::optional<Student>> dialog_answers;
    std::vector<QString> dialog_titles;
    std::vector<std::optional<Student>> dialog_initials;
};

// ---- tab, head count and mode ----------------------------------------------------------------

TEST_F(StudentsTab, StartsAnonymousWithTheDefaultHeadCount) {
    EXPECT_TRUE(anonymous_radio(app)->isChecked());
    EXPECT_FALSE(anonymous_frame(app)->isHidden());
    EXPECT_TRUE(named_frame(app)->isHidden());
    EXPECT_EQ(student_count_spin(app)->text_value(), "35");
    EXPECT_EQ(style_of(student_count_spin(app)), "TSpinbox");
    EXPECT_EQ(student_count_spin(app)->accessibleName(), "Nombre d'élèves");
    EXPECT_EQ(student_list(app)->accessibleName(), "Liste des élèves");
    EXPECT_EQ(drop_zone(app)->text(), "⇩  Déposez ici un fichier CSV, TXT, TSV, XLSX ou ODS");
    EXPECT_EQ(style_of(drop_zone(app)), "Drop.TLabel");
    EXPECT_EQ(style_of(import_button(app)), "Primary.TButton");
    EXPECT_EQ(style_of(clear_students_button(app)), "Danger.TButton");
    const QAbstractItemModel* model = student_list(app)->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Nom");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Prénom");
    EXPECT_EQ(student_list(app)->header()->sectionSize(0), 180);
}

TEST_F(StudentsTab, InvalidHeadCountsKeepTheLastValidCount) {
    for (const char* text : {"0", "501", "12.5", "abc", ""}) {
        SCOPED_TRACE(text);
        student_count_spin(app)->set_text_value(text);
        EXPECT_EQ(style_of(student_count_spin(app)), "Invalid.TSpinbox");
        EXPECT_EQ(student_count_error(app)->text().toStdString(), COUNT_ERROR);
        EXPECT_EQ(app->project().anonymous_count, 35);
        EXPECT_TRUE(contains(app->all_errors(), COUNT_ERROR));
        EXPECT_TRUE(app->is_modified());
    }
    for (const auto& [text, count] : std::vector<std::pair<const char*, int>>{
             {" 42 ", 42}, {"1", 1}, {"500", 500}, {"+1_0", 10}, {"１２", 12}}) {
        SCOPED_TRACE(text);
        student_count_spin(app)->set_text_value(text);
        EXPECT_EQ(style_of(student_count_spin(app)), "TSpinbox");
        EXPECT_TRUE(student_count_error(app)->text().isEmpty());
        EXPECT_EQ(app->project().anonymous_count, count);
        EXPECT_FALSE(contains(app->all_errors(), COUNT_ERROR));
    }
}

TEST_F(StudentsTab, NamedModeWithdrawsTheCountErrorAndAnonymousBringsItBack) {
    student_count_spin(app)->set_text_value("abc");
    ASSERT_TRUE(contains(app->all_errors(), COUNT_ERROR));

    QTest::mouseClick(named_radio(app), Qt::LeftButton);
    EXPECT_EQ(app->project().student_mode, MODE_NAMED);
    EXPECT_FALSE(contains(app->all_errors(), COUNT_ERROR));
    EXPECT_TRUE(anonymous_frame(app)->isHidden());
    EXPECT_FALSE(named_frame(app)->isHidden());

    QTest::mouseClick(anonymous_radio(app), Qt::LeftButton);
    EXPECT_EQ(app->project().student_mode, MODE_ANONYMOUS);
    EXPECT_TRUE(contains(app->all_errors(), COUNT_ERROR));
    EXPECT_FALSE(anonymous_frame(app)->isHidden());
    EXPECT_TRUE(named_frame(app)->isHidden());
}

// ---- import ------------------------------------------------------------------------------------

TEST_F(StudentsTab, ImportSwitchesToTheNamedListAndRemembersTheFolder) {
    const fs::path list = home.path() / "classes" / "4e B.csv";
    write_text(list, "Nom;Prénom\nDupont;Marie\nMartin;Paul\nDUPONT;marie\nDurand;\n");
    student_count_spin(app)->set_text_value("abc");  // an invalid count must not survive

    dialogs->expect({"open_file", qpath(list), [&](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Importer une liste d'élèves");
                         EXPECT_EQ(call.message, qpath(home.path()));
                         ASSERT_EQ(call.filters.size(), 5);
                         EXPECT_EQ(call.filters[0].name, "Listes d'élèves");
                         EXPECT_EQ(call.filters[0].patterns, "*.csv *.txt *.tsv *.xlsx *.ods");
                         EXPECT_EQ(call.filters[1].patterns, "*.csv");
                         EXPECT_EQ(call.filters[2].patterns, "*.xlsx");
                         EXPECT_EQ(call.filters[3].patterns, "*.ods");
                         EXPECT_EQ(call.filters[4].name, "Tous les fichiers");
                         EXPECT_EQ(call.filters[4].patterns, "*.*");
                     }});
    dialogs->expect({"info", {}, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Import terminé");
                         EXPECT_EQ(call.message,
                                   "2 élève(s) importé(s).\n1 doublon(s) ignoré(s).\n"
                                   "1 ligne(s) incomplète(s) ignorée(s).");
                     }});
    QTest::mouseClick(import_button(app), Qt::LeftButton);

    EXPECT_EQ(last_names(), (std::vector<std::string>{"DUPONT", "MARTIN"}));
    EXPECT_EQ(app->project().student_mode, MODE_NAMED);
    EXPECT_TRUE(named_radio(app)->isChecked());
    EXPECT_FALSE(named_frame(app)->isHidden());
    EXPECT_TRUE(anonymous_frame(app)->isHidden());
    EXPECT_FALSE(contains(app->all_errors(), COUNT_ERROR));
    ASSERT_EQ(student_list(app)->model()->rowCount(), 2);
    EXPECT_EQ(cell_text(1, 0), "MARTIN");
    EXPECT_EQ(cell_text(1, 1), "Paul");
    EXPECT_TRUE(app->is_modified());
    EXPECT_EQ(saved_settings().value("last_import_directory", ""), list.parent_path().string());

    // The next import dialog opens in that folder; cancelling it changes nothing.
    dialogs->expect({"open_file", QString(), [&](const DialogCall& call) {
                         EXPECT_EQ(call.message, qpath(list.parent_path()));
                     }});
    app->import_student_file();
    EXPECT_EQ(app->project().students.size(), 2u);
}

TEST_F(StudentsTab, FailedOrEmptyImportChangesNothing) {
    const fs::path empty_list = home.path() / "vide.csv";
    write_text(empty_list, "Nom;Prénom\n;\nSeul\n");
    const fs::path wrong_kind = home.path() / "liste.pdf";
    write_text(wrong_kind, "%PDF");
    struct Case {
        fs::path path;
        std::string kind, title, message;
    };
    const Case cases[] = {
        {empty_list, "warning", "Import", "Aucun élève valide n'a été trouvé."},
        {wrong_kind, "error", "Import impossible",
         "Formats acceptés : CSV, TXT, TSV, XLSX et ODS."},
        {home.path() / "absente.csv", "error", "Import impossible", ""},
    };
    Project with_list = app->project();
    with_list.students = {Student("DUPONT", "Marie")};
    app->load_project(with_list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        dialogs->expect_box(c.kind);
        students_tab(app)->import_students_from_path(c.path);
        EXPECT_EQ(dialogs->last().title.toStdString(), c.title);
        if (!c.message.empty()) {
            EXPECT_EQ(dialogs->last().message.toStdString(), c.message);
        }
        EXPECT_FALSE(dialogs->last().message.isEmpty());
        EXPECT_EQ(app->project().student_mode, MODE_ANONYMOUS);
        EXPECT_TRUE(anonymous_radio(app)->isChecked());
        EXPECT_EQ(app->project().students, std::vector<Student>{Student("DUPONT", "Marie")});
        EXPECT_FALSE(app->is_modified());
        EXPECT_FALSE(saved_settings().contains("last_import_directory"));
    }
}

TEST_F(StudentsTab, DroppingFilesImportsTheFirstLocalOneWhole) {
    show_named_list({});
    const fs::path first = home.path() / "mes élèves" / "classe de 3e A.csv";
    const fs::path second = home.path() / "autre.csv";
    write_text(first, "Nom;Prénom\nÉlie;Zoé\n");
    write_text(second, "Nom;Prénom\nAutre;Personne\n");

    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://exemple.fr/liste.csv")),
                  QUrl::fromLocalFile(qpath(first)), QUrl::fromLocalFile(qpath(second))});
    const QPoint centre = drop_zone(app)->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drop_zone(app), &enter);
    EXPECT_TRUE(enter.isAccepted());

    dialogs->expect_box("info");
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drop_zone(app), &drop);

    EXPECT_EQ(dialogs->last().message, "1 élève(s) importé(s).");
    EXPECT_EQ(app->project().students, std::vector<Student>{Student("ÉLIE", "Zoé")});
    EXPECT_EQ(saved_settings().value("last_import_directory", ""), first.parent_path().string());
}

TEST_F(StudentsTab, DragsWithoutALocalFileAreRefused) {
    QMimeData data;
    data.setText("Dupont;Marie");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drop_zone(app), &enter);
    EXPECT_FALSE(enter.isAccepted());

    data.setUrls({QUrl(QStringLiteral("https://exemple.fr/liste.csv"))});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drop_zone(app), &drop);  // no dialog expected
    EXPECT_TRUE(app->project().students.empty());
}

// ---- adding, editing, deleting, clearing ----------------------------------------------------

TEST_F(StudentsTab, AddAppendsANewStudentAndRefusesADuplicate) {
    script_student_dialog({Student("MARTIN", "Paul"), Student("DUPONT", "marie"), std::nullopt});
    show_named_list({Student("DUPONT", "Marie")});

    QTest::mouseClick(add_student_button(app), Qt::LeftButton);
    EXPECT_EQ(app->project().students,
              (std::vector<Student>{Student("DUPONT", "Marie"), Student("MARTIN", "Paul")}));
    EXPECT_EQ(cell_text(1, 0), "MARTIN");
    EXPECT_TRUE(app->is_modified());

    dialogs->expect_box("warning");
    app->add_student();
    EXPECT_EQ(dialogs->last().title, "Doublon");
    EXPECT_EQ(dialogs->last().message, "Cet élève existe déjà dans la liste.");
    EXPECT_EQ(app->project().students.size(), 2u);

    app->add_student();  // cancelled: nothing
    EXPECT_EQ(app->project().students.size(), 2u);
    EXPECT_EQ(dialog_titles, (std::vector<QString>(3, "Ajouter un élève")));
    EXPECT_FALSE(dialog_initials[0].has_value());
}

TEST_F(StudentsTab, AddIsRefusedBeforeAnyDialogAtTheLimit) {
    script_student_dialog({});
    show_named_list(class_of(MAX_STUDENTS));
    dialogs->expect_box("warning");
    app->add_student();
    EXPECT_EQ(dialogs->last().title, "Limite atteinte");
    EXPECT_EQ(dialogs->last().message, "La liste est limitée à 500 élèves.");
    EXPECT_TRUE(dialog_titles.empty());
    EXPECT_EQ(app->project().students.size(), 500u);
}

TEST_F(StudentsTab, EditReplacesTheSelectedStudentUnlessItDuplicatesAnother) {
    script_student_dialog(
        {Student("MARTIN", "Paul"), Student("DUPONT", "Marie"), Student("MARTIN", "Pauline")});
    show_named_list({Student("DUPONT", "Marie"), Student("MARTIN", "Paul")});

    dialogs->expect_box("info");
    app->edit_selected_student();
    EXPECT_EQ(dialogs->last().title, "Modifier");
    EXPECT_EQ(dialogs->last().message, "Sélectionnez d'abord un élève.");

    select_rows({1});
    app->edit_selected_student();  // its own names, unchanged: accepted
    EXPECT_EQ(dialog_titles.back(), "Modifier un élève");
    EXPECT_EQ(dialog_initials.back(), Student("MARTIN", "Paul"));

    dialogs->expect_box("warning");
    app->edit_selected_student();
    EXPECT_EQ(dialogs->last().title, "Doublon");
    EXPECT_EQ(app->project().students[1], Student("MARTIN", "Paul"));

    app->edit_selected_student();
    EXPECT_EQ(app->project().students,
              (std::vector<Student>{Student("DUPONT", "Marie"), Student("MARTIN", "Pauline")}));
    EXPECT_EQ(cell_text(1, 1), "Pauline");
    EXPECT_EQ(selected_rows(), std::vector<int>{1});
}

// The list follows each change row by row: the rows that stay keep their selection.
TEST_F(StudentsTab, ChangesReachTheListWithoutRebuildingIt) {
    script_student_dialog({Student("BLANC", "Léo"), Student("NOIR", "Ana")});
    show_named_list(class_of(4));
    QSignalSpy resets(list()->model(), &QAbstractItemModel::modelReset);
    select_rows({1});

    app->add_student();
    ASSERT_EQ(list()->model()->rowCount(), 5);
    EXPECT_EQ(cell_text(4, 0), "BLANC");
    EXPECT_EQ(selected_rows(), std::vector<int>{1});

    app->edit_selected_student();
    EXPECT_EQ(cell_text(1, 0), "NOIR");
    EXPECT_EQ(selected_rows(), std::vector<int>{1});

    double_click_cell(3, 1);
    ASSERT_NE(editor(), nullptr);
    editor()->setText("Zoé");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(cell_text(3, 1), "Zoé");

    select_rows({0, 2});
    dialogs->expect_yes_no(true);
    app->delete_selected_students();
    EXPECT_EQ(last_names(), (std::vector<std::string>{"NOIR", "NOM4", "BLANC"}));
    EXPECT_EQ(cell_text(1, 0), "NOM4");
    EXPECT_EQ(resets.count(), 0);

    app->undo();  // the deletion taken back, the list shown again as a whole
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(list()->model()->rowCount(), 5);
    EXPECT_EQ(cell_text(0, 0), "NOM1");
}

TEST_F(StudentsTab, DeleteKeyRemovesExactlyTheSelectedRows) {
    show_named_list(class_of(6));
    select_rows({0, 2, 5});
    list()->setFocus();

    dialogs->expect_yes_no(false);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(dialogs->last().title, "Supprimer");
    EXPECT_EQ(dialogs->last().message, "Supprimer 3 élève(s) sélectionné(s) ?");
    EXPECT_EQ(app->project().students.size(), 6u);

    dialogs->expect_yes_no(true);
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(last_names(), (std::vector<std::string>{"NOM2", "NOM4", "NOM5"}));
    EXPECT_EQ(list()->model()->rowCount(), 3);
    EXPECT_EQ(cell_text(2, 0), "NOM5");
    // The student now in the first deleted row's place is selected, under the focus.
    EXPECT_EQ(selected_rows(), std::vector<int>{0});
    EXPECT_EQ(list()->currentIndex().row(), 0);
    EXPECT_TRUE(app->is_modified());

    list()->clearSelection();
    QTest::keyClick(list(), Qt::Key_Delete);  // nothing selected: no question
    app->delete_selected_students();
}

TEST_F(StudentsTab, ClearAsksOnlyWhenThereIsSomethingToClear) {
    show_named_list({});
    app->clear_students();  // nothing asked
    EXPECT_FALSE(app->is_modified());

    show_named_list(class_of(3));
    dialogs->expect_yes_no(true);
    QTest::mouseClick(clear_students_button(app), Qt::LeftButton);
    EXPECT_EQ(dialogs->last().message, "Supprimer toute la liste nominative ?");
    EXPECT_TRUE(app->project().students.empty());
    EXPECT_EQ(list()->model()->rowCount(), 0);
    EXPECT_EQ(app->project().student_mode, MODE_NAMED);
}

// ---- editing a cell in place -------------------------------------------------------------------

TEST_F(StudentsTab, CellEditorCommitsOnReturnWithTheLastNameUpperCased) {
    show_named_list({Student("DUPONT", "Marie"), Student("MARTIN", "Paul")});
    double_click_cell(1, 0);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "MARTIN");
    EXPECT_EQ(editor()->selectedText(), "MARTIN");
    EXPECT_EQ(editor()->accessibleName(), "Nom");
    EXPECT_EQ(style_of(editor()), "TEntry");
    EXPECT_TRUE(editor()->hasFocus());
    const QRect shown = list()->visualRect(cell(1, 0));
    EXPECT_EQ(
        editor()->geometry(),
        QRect(list()->viewport()->mapTo(editor()->parentWidget(), shown.topLeft()), shown.size()));

    QTest::keyClicks(editor(), "  de  la   fontaine ");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(app->project().students[1], Student("DE LA FONTAINE", "Paul"));
    EXPECT_EQ(cell_text(1, 0), "DE LA FONTAINE");
    EXPECT_FALSE(editing());
    EXPECT_TRUE(app->is_modified());
    EXPECT_EQ(bells, 0);
}

// Qt's ways of starting an edit: F2 on the current cell, or typing over it.
TEST_F(StudentsTab, KeyboardStartsTheEditOfTheCurrentCell) {
    show_named_list({Student("DUPONT", "Marie"), Student("MARTIN", "Paul")});
    list()->setFocus();
    list()->setCurrentIndex(cell(0, 1));
    QTest::keyClick(list(), Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "Marie");
    EXPECT_EQ(editor()->accessibleName(), "Prénom");
    QTest::keyClicks(editor(), "marie-claire");  // a first name keeps its case
    QTest::keyClick(editor(), Qt::Key_Tab);      // stores it and edits the next cell
    EXPECT_EQ(app->project().students[0], Student("DUPONT", "marie-claire"));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(list()->currentIndex(), cell(1, 1));
    EXPECT_EQ(editor()->text(), "Paul");
    QTest::keyClick(editor(), Qt::Key_Escape);

    // A typed letter finds the student whose name starts with it; it edits nothing.
    list()->setFocus();
    list()->setCurrentIndex(cell(0, 0));
    QTest::keyClicks(list(), "M");
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(list()->currentIndex().row(), 1);
    EXPECT_EQ(app->project().students[1], Student("MARTIN", "Paul"));
}

TEST_F(StudentsTab, RefusedCellCommitRingsAndKeepsTheEditorUntilEscape) {
    show_named_list({Student("DUPONT", "Marie"), Student("MARTIN", "Paul")});
    double_click_cell(1, 0);
    QLineEdit* entry = editor();
    ASSERT_NE(entry, nullptr);

    QTest::keyClick(entry, Qt::Key_Delete);  // edits the text (all selected), deletes no student
    ASSERT_TRUE(entry->text().isEmpty());
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(editor(), entry);
    EXPECT_TRUE(entry->isVisible());
    // The entry says why, which a screen reader reads at once.
    EXPECT_EQ(entry->accessibleDescription(), "Le nom et le prénom sont obligatoires.");

    QTest::keyClicks(entry, " dupont ");  // DUPONT / Paul is a new student
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(app->project().students[1], Student("DUPONT", "Paul"));
    EXPECT_FALSE(editing());

    double_click_cell(1, 1);
    entry = editor();
    ASSERT_NE(entry, nullptr);
    entry->setText(" MARIE ");  // DUPONT / Marie is row 0: the keys ignore case and spaces
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(editor(), entry);
    EXPECT_EQ(entry->accessibleDescription(), "Cet élève existe déjà dans la liste.");
    EXPECT_EQ(entry->text(), " MARIE ");
    QTest::keyClick(entry, Qt::Key_Tab);  // refused the same way
    EXPECT_EQ(bells, 3);
    EXPECT_EQ(editor(), entry);

    QTest::keyClick(entry, Qt::Key_Escape);
    EXPECT_FALSE(editing());
    EXPECT_EQ(app->project().students[1], Student("DUPONT", "Paul"));
    EXPECT_EQ(cell_text(1, 1), "Paul");
    EXPECT_EQ(bells, 3);
}

// Leaving the editor stores an accepted text; a refused one rings and stays in its editor, which
// a double-click on another cell replaces.
TEST_F(StudentsTab, FocusLeavingTheEditorCommits) {
    show_named_list(class_of(3));
    double_click_cell(0, 1);
    ASSERT_NE(editor(), nullptr);
    editor()->setText("Camille");
    title_entry(app)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(app->project().students[0], Student("NOM1", "Camille"));
    EXPECT_FALSE(editing());
    EXPECT_TRUE(app->is_modified());

    double_click_cell(2, 0);
    ASSERT_NE(editor(), nullptr);
    editor()->setText(" ");
    QLineEdit* refused = editor();
    list()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(editor(), refused);
    EXPECT_TRUE(refused->isVisible());
    EXPECT_EQ(refused->text(), " ");
    EXPECT_EQ(app->project().students[2], Student("NOM3", "Prénom3"));

    double_click_cell(1, 0);
    ASSERT_NE(editor(), nullptr);
    EXPECT_NE(editor(), refused);
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_FALSE(editing());
    EXPECT_EQ(app->project().students[2], Student("NOM3", "Prénom3"));
    EXPECT_EQ(cell_text(2, 0), "NOM3");
}

TEST_F(StudentsTab, UndoRestoresTheNameEditedInPlace) {
    show_named_list(class_of(2));
    double_click_cell(0, 0);
    ASSERT_NE(editor(), nullptr);
    editor()->setText("durand");
    QTest::keyClick(editor(), Qt::Key_Return);
    ASSERT_EQ(cell_text(0, 0), "DURAND");

    app->undo();
    EXPECT_EQ(app->project().students[0], Student("NOM1", "Prénom1"));
    EXPECT_EQ(cell_text(0, 0), "NOM1");
    EXPECT_FALSE(app->is_modified());
    app->redo();
    EXPECT_EQ(cell_text(0, 0), "DURAND");
    EXPECT_TRUE(app->is_modified());
}

// The editor lies beside the list, over its cell: it follows the scrolling.
TEST_F(StudentsTab, CellEditorStaysOverItsCellWhenTheListScrolls) {
    show_named_list(class_of(60));
    double_click_cell(2, 0);
    ASSERT_NE(editor(), nullptr);
    list()->verticalScrollBar()->setValue(1);
    QApplication::processEvents();
    const QRect shown = list()->visualRect(cell(2, 0)).intersected(list()->viewport()->rect());
    EXPECT_EQ(
        editor()->geometry(),
        QRect(list()->viewport()->mapTo(editor()->parentWidget(), shown.topLeft()), shown.size()));
    QTest::keyClick(editor(), Qt::Key_Escape);
}

TEST_F(StudentsTab, RemovingRowsClosesTheEditorOfARemovedRowOnly) {
    show_named_list(class_of(3));
    double_click_cell(2, 0);
    ASSERT_NE(editor(), nullptr);
    editor()->setText("VERT");
    student_model(app)->remove_rows({0});
    ASSERT_TRUE(editing());  // still on its student, now the second row
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(last_names(), (std::vector<std::string>{"NOM2", "VERT"}));

    double_click_cell(1, 1);
    ASSERT_TRUE(editing());
    student_model(app)->remove_rows({1});
    EXPECT_FALSE(editing());
    QApplication::processEvents();
    EXPECT_EQ(last_names(), std::vector<std::string>{"NOM2"});
}

TEST_F(StudentsTab, WindowClosesWithAnEditorOpen) {
    show_named_list(class_of(2));
    for (const char* text : {"durand", ""}) {  // a commit that would pass, one that would ring
        double_click_cell(0, 0);
        ASSERT_NE(editor(), nullptr);
        editor()->setText(text);
        delete window;
        window = nullptr;
        app = nullptr;
        QApplication::processEvents();
        start();
        prepare_window();
        show_named_list(class_of(2));
    }
}

TEST_F(StudentsTab, DoubleClickOutsideTheCellsOpensNoEditor) {
    show_named_list(class_of(2));
    QHeaderView* header = list()->header();
    double_click(header->viewport(), QPoint(header->sectionPosition(0) + 20, header->height() / 2));
    EXPECT_FALSE(editing());

    const QRect last_row = list()->visualRect(cell(1, 0));
    double_click(list()->viewport(), QPoint(last_row.center().x(), last_row.bottom() + 40));
    EXPECT_FALSE(editing());

    double_click(list()->viewport(), cell_centre(0, 0), Qt::RightButton);
    EXPECT_FALSE(editing());
    EXPECT_EQ(selected_rows(), std::vector<int>{0});

    double_click_cell(0, 0);  // the same cell, with the first button
    EXPECT_TRUE(editing());
}

// ---- the model alone
// -----------------------------------------------------------------------------

// The waits of the document, which nothing here needs to end.
struct NoWaits : DelayScheduler {
    void start(Delay, int) override {}
    void stop(Delay) override {}
};

class StudentModel : public ::testing::Test {
  protected:
    StudentModel() { document.set_students(class_of(6)); }
    const std::vector<Student>& students() const { return document.project().students; }
    NoWaits waits;
    ProjectDocument document{waits};
    gui::StudentTableModel model{document};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(StudentModel, RemovesTheGivenRowsWhateverTheirOrder) {
    struct Case {
        std::vector<int> rows;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {{0, 2, 5}, {"NOM2", "NOM4", "NOM5"}},
        {{4, 2, 3}, {"NOM1", "NOM2", "NOM6"}},
        {{1, 1, -1, 6, 40}, {"NOM1", "NOM3", "NOM4", "NOM5", "NOM6"}},
        {{}, {"NOM1", "NOM2", "NOM3", "NOM4", "NOM5", "NOM6"}},
    };
    for (const Case& c : cases) {
        document.set_students(class_of(6));
        model.reload();
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.remove_rows(c.rows);
        std::vector<std::string> left;
        for (int row = 0; row < model.rowCount(); ++row)
            left.push_back(model.index(row, 0).data().toString().toStdString());
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(int(students().size()), model.rowCount());
        int count = 0;
        for (const QList<QVariant>& signal : removed)
            count += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        EXPECT_EQ(count, 6 - static_cast<int>(c.left.size()));
    }
}

TEST_F(StudentModel, TypedNamesAreNormalisedOrRefused) {
    document.set_students({Student("DUPONT", "Marie"), Student("MARTIN", "Paul")});
    model.reload();
    QSignalSpy edited(&model, &gui::StudentTableModel::student_edited);
    QSignalSpy refused(&model, &gui::StudentTableModel::edit_refused);
    struct Case {
        int column;
        const char* typed;
        bool accepted;
        Student stored;
    };
    const Case cases[] = {
        {0, "  de \u00a0la\tfontaine ", true, Student("DE LA FONTAINE", "Paul")},
        {1, " jean  marie ", true, Student("DE LA FONTAINE", "jean marie")},
        {0, " \u00a0 ", false, Student("DE LA FONTAINE", "jean marie")},
        {1, "", false, Student("DE LA FONTAINE", "jean marie")},
        {0, "dupont", true, Student("DUPONT", "jean marie")},
        {1, " MARIE", false, Student("DUPONT", "jean marie")},     // the first row's key
        {1, "jean marie", true, Student("DUPONT", "jean marie")},  // unchanged
    };
    int edits = 0, refusals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(model.setData(model.index(1, c.column), QString::fromUtf8(c.typed)), c.accepted);
        EXPECT_EQ(students()[1], c.stored);
        EXPECT_EQ(students()[0], Student("DUPONT", "Marie"));
        c.accepted ? ++edits : ++refusals;
    }
    EXPECT_EQ(edited.count(), edits - 1);  // the unchanged name records nothing
    EXPECT_EQ(refused.count(), refusals);
}

// ---- screenshots
// ----------------------------------------------------------------------------------

TEST_F(Screenshots, NamedList) {
    const fs::path list = home.path() / "4e B.csv";
    write_text(list,
               "Nom;Prénom\nBernard;Léa\nDubois;Hugo\nDurand;Chloé\nFontaine;Louis\n"
               "Garnier;Inès\nLefèvre;Nathan\nMartin;Emma\nMoreau;Jules\nPetit;Manon\n"
               "Roux;Gabriel\nDupont;Léa\nDupont;Léa\n");
    notebook(app)->setCurrentIndex(0);
    dialogs->expect_box("info");
    students_tab(app)->import_students_from_path(list);
    ASSERT_EQ(app->project().students.size(), 11u);
    student_list(app)->selectionModel()->select(
        student_list(app)->model()->index(2, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    fire_delay(app, Delay::preview);
    screenshot("named_list");
}

}  // namespace
}  // namespace notagrille::test

namespace notagrille::test {
namespace {

// Left and Right move between the two names, so that F2 edits either; Up and Down between
// students.
TEST_F(StudentsTab, ArrowsReachBothNamesOfTheRow) {
    show_named_list(class_of(3));
    list()->setFocus();
    list()->setCurrentIndex(cell(1, 0));
    QTest::keyClick(list(), Qt::Key_Right);
    EXPECT_EQ(list()->currentIndex(), cell(1, 1));
    EXPECT_EQ(selected_rows(), std::vector<int>{1});
    QTest::keyClick(list(), Qt::Key_Right);  // the last column: it stays
    EXPECT_EQ(list()->currentIndex(), cell(1, 1));
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(list()->currentIndex(), cell(2, 1));
    QTest::keyClick(list(), Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->accessibleName(), "Prénom");
    EXPECT_EQ(editor()->text(), "Prénom3");
    QTest::keyClick(editor(), Qt::Key_Escape);
    QTest::keyClick(list(), Qt::Key_Left);
    EXPECT_EQ(list()->currentIndex(), cell(2, 0));
}

// A single student is named in the question; the one below takes the selection, or the one
// above after the last row.
TEST_F(StudentsTab, DeletingOneStudentNamesItAndSelectsTheNext) {
    show_named_list(class_of(3));
    list()->setFocus();
    for (const auto& [row, message, selected] :
         {std::tuple{1, "Supprimer l'élève NOM2 Prénom2 ?", 1},
          std::tuple{1, "Supprimer l'élève NOM3 Prénom3 ?", 0}}) {
        list()->setCurrentIndex(cell(row, 0));
        dialogs->expect_yes_no(true);
        QTest::keyClick(list(), Qt::Key_Delete);
        EXPECT_EQ(dialogs->last().message, message);
        EXPECT_EQ(selected_rows(), std::vector<int>{selected});
        EXPECT_EQ(list()->currentIndex().row(), selected);
    }
}

// The two modes are one group: one Tab stop, on the checked button, and arrows switch. The mode
// follows the buttons whatever checks them, a screen reader's Toggle action included.
TEST_F(StudentsTab, ModeButtonsAreOneGroupThatSetsTheMode) {
    QRadioButton* anonymous = anonymous_radio(app);
    QRadioButton* named = named_radio(app);
    EXPECT_EQ(anonymous->parentWidget()->accessibleName(), "Gestion des élèves");
    const auto tab_stops = [&] {
        return std::pair{bool(anonymous->focusPolicy() & Qt::TabFocus),
                         bool(named->focusPolicy() & Qt::TabFocus)};
    };
    EXPECT_EQ(tab_stops(), std::pair(true, false));

    anonymous->setFocus(Qt::TabFocusReason);
    QTest::keyClick(anonymous, Qt::Key_Right);
    EXPECT_TRUE(named->isChecked());
    EXPECT_TRUE(named->hasFocus());
    EXPECT_EQ(app->project().student_mode, MODE_NAMED);
    EXPECT_TRUE(named_frame(app)->isVisibleTo(window));
    EXPECT_EQ(tab_stops(), std::pair(false, true));
    app->commit_pending_edit();

    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(anonymous);
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(anonymous->isChecked());
    EXPECT_EQ(app->project().student_mode, MODE_ANONYMOUS);
    EXPECT_TRUE(anonymous_frame(app)->isVisibleTo(window));

    // Undo shows the mode of the project again, without recording anything.
    app->commit_pending_edit();
    app->undo();
    EXPECT_TRUE(named->isChecked());
    EXPECT_EQ(app->project().student_mode, MODE_NAMED);
    EXPECT_EQ(tab_stops(), std::pair(false, true));
}

}  // namespace
}  // namespace notagrille::test
