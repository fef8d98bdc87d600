// The Students tab: head count, mode switch, import by dialog and by drop, and the editing of the
// named list (dialog commands, deletion, clearing, in-place cell editor).

#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "gui/free_spin_box.h"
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
        app->notebook->setCurrentIndex(0);
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        app->bell = [this] { ++bells; };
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

    void show_named_list(std::vector<Student> students) {
        app->edit_project().students = std::move(students);
        app->edit_project().student_mode = MODE_NAMED;
        app->named_radio->setChecked(true);
        app->_show_student_mode();
        app->refresh_students();
        QApplication::processEvents();
    }

    void select_rows(std::initializer_list<int> rows) {
        app->student_list->clearSelection();
        for (int row : rows)
            app->student_list->topLevelItem(row)->setSelected(true);
    }

    std::vector<std::string> last_names() const {
        std::vector<std::string> names;
        for (const Student& s : app->project().students)
            names.push_back(s.last_name());
        return names;
    }

    QString cell_text(int row, int column) const {
        return app->student_list->topLevelItem(row)->text(column);
    }

    QPoint cell_centre(int row, int column) const {
        return app->student_list->visualRect(app->student_list->model()->index(row, column))
            .center();
    }

    void double_click_cell(int row, int column) {
        QTest::mouseDClick(app->student_list->viewport(), Qt::LeftButton, {},
                           cell_centre(row, column));
        QApplication::processEvents();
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
    EXPECT_TRUE(app->anonymous_radio->isChecked());
    EXPECT_FALSE(app->anonymous_frame->isHidden());
    EXPECT_TRUE(app->named_frame->isHidden());
    EXPECT_EQ(app->student_count_spin->text_value(), "35");
    EXPECT_EQ(style_of(app->student_count_spin), "TSpinbox");
    EXPECT_EQ(app->student_count_spin->accessibleName(), "Nombre d'élèves");
    EXPECT_EQ(app->student_list->accessibleName(), "Liste des élèves");
    EXPECT_EQ(app->drop_zone->text(), "⇩  Déposez ici un fichier CSV, TXT, TSV, XLSX ou ODS");
    EXPECT_EQ(style_of(app->drop_zone), "Drop.TLabel");
    EXPECT_EQ(style_of(app->import_button), "Primary.TButton");
    EXPECT_EQ(style_of(app->clear_students_button), "Danger.TButton");
    EXPECT_EQ(app->student_list->headerItem()->text(0), "Nom");
    EXPECT_EQ(app->student_list->headerItem()->text(1), "Prénom");
}

TEST_F(StudentsTab, InvalidHeadCountsKeepTheLastValidCount) {
    for (const char* text : {"0", "501", "12.5", "abc", ""}) {
        SCOPED_TRACE(text);
        app->student_count_spin->set_text_value(text);
        EXPECT_EQ(style_of(app->student_count_spin), "Invalid.TSpinbox");
        EXPECT_EQ(app->student_count_error->text().toStdString(), COUNT_ERROR);
        EXPECT_EQ(app->project().anonymous_count, 35);
        EXPECT_TRUE(contains(app->all_errors(), COUNT_ERROR));
        EXPECT_TRUE(app->is_modified());
    }
    for (const auto& [text, count] : std::vector<std::pair<const char*, int>>{
             {" 42 ", 42}, {"1", 1}, {"500", 500}, {"+1_0", 10}, {"１２", 12}}) {
        SCOPED_TRACE(text);
        app->student_count_spin->set_text_value(text);
        EXPECT_EQ(style_of(app->student_count_spin), "TSpinbox");
        EXPECT_TRUE(app->student_count_error->text().isEmpty());
        EXPECT_EQ(app->project().anonymous_count, count);
        EXPECT_FALSE(contains(app->all_errors(), COUNT_ERROR));
    }
}

TEST_F(StudentsTab, NamedModeWithdrawsTheCountErrorAndAnonymousBringsItBack) {
    app->student_count_spin->set_text_value("abc");
    ASSERT_TRUE(contains(app->all_errors(), COUNT_ERROR));

    QTest::mouseClick(app->named_radio, Qt::LeftButton);
    EXPECT_EQ(app->project().student_mode, MODE_NAMED);
    EXPECT_FALSE(contains(app->all_errors(), COUNT_ERROR));
    EXPECT_TRUE(app->anonymous_frame->isHidden());
    EXPECT_FALSE(app->named_frame->isHidden());

    QTest::mouseClick(app->anonymous_radio, Qt::LeftButton);
    EXPECT_EQ(app->project().student_mode, MODE_ANONYMOUS);
    EXPECT_TRUE(contains(app->all_errors(), COUNT_ERROR));
    EXPECT_FALSE(app->anonymous_frame->isHidden());
    EXPECT_TRUE(app->named_frame->isHidden());
}

// ---- import ------------------------------------------------------------------------------------

TEST_F(StudentsTab, ImportSwitchesToTheNamedListAndRemembersTheFolder) {
    const fs::path list = home.path() / "classes" / "4e B.csv";
    write_text(list, "Nom;Prénom\nDupont;Marie\nMartin;Paul\nDUPONT;marie\nDurand;\n");
    app->student_count_spin->set_text_value("abc");  // an invalid count must not survive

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
    QTest::mouseClick(app->import_button, Qt::LeftButton);

    EXPECT_EQ(last_names(), (std::vector<std::string>{"DUPONT", "MARTIN"}));
    EXPECT_EQ(app->project().student_mode, MODE_NAMED);
    EXPECT_TRUE(app->named_radio->isChecked());
    EXPECT_FALSE(app->named_frame->isHidden());
    EXPECT_TRUE(app->anonymous_frame->isHidden());
    EXPECT_FALSE(contains(app->all_errors(), COUNT_ERROR));
    ASSERT_EQ(app->student_list->topLevelItemCount(), 2);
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
    app->edit_project().students = {Student("DUPONT", "Marie")};
    app->refresh_students();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        dialogs->expect_box(c.kind);
        app->_import_students_from_path(c.path);
        EXPECT_EQ(dialogs->last().title.toStdString(), c.title);
        if (!c.message.empty()) {
            EXPECT_EQ(dialogs->last().message.toStdString(), c.message);
        }
        EXPECT_FALSE(dialogs->last().message.isEmpty());
        EXPECT_EQ(app->project().student_mode, MODE_ANONYMOUS);
        EXPECT_TRUE(app->anonymous_radio->isChecked());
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
    const QPoint centre = app->drop_zone->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->drop_zone, &enter);
    EXPECT_TRUE(enter.isAccepted());

    dialogs->expect_box("info");
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->drop_zone, &drop);

    EXPECT_EQ(dialogs->last().message, "1 élève(s) importé(s).");
    EXPECT_EQ(app->project().students, std::vector<Student>{Student("ÉLIE", "Zoé")});
    EXPECT_EQ(saved_settings().value("last_import_directory", ""), first.parent_path().string());
}

TEST_F(StudentsTab, DragsWithoutALocalFileAreRefused) {
    QMimeData data;
    data.setText("Dupont;Marie");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->drop_zone, &enter);
    EXPECT_FALSE(enter.isAccepted());

    data.setUrls({QUrl(QStringLiteral("https://exemple.fr/liste.csv"))});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->drop_zone, &drop);  // no dialog expected
    EXPECT_TRUE(app->project().students.empty());
}

// ---- adding, editing, deleting, clearing ----------------------------------------------------

TEST_F(StudentsTab, AddAppendsANewStudentAndRefusesADuplicate) {
    script_student_dialog({Student("MARTIN", "Paul"), Student("DUPONT", "marie"), std::nullopt});
    show_named_list({Student("DUPONT", "Marie")});

    QTest::mouseClick(app->add_student_button, Qt::LeftButton);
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

    select_rows({1});
    dialogs->expect_box("warning");
    app->edit_selected_student();
    EXPECT_EQ(dialogs->last().title, "Doublon");

    select_rows({1});
    app->edit_selected_student();
    EXPECT_EQ(app->project().students,
              (std::vector<Student>{Student("DUPONT", "Marie"), Student("MARTIN", "Pauline")}));
    EXPECT_EQ(cell_text(1, 1), "Pauline");
}

TEST_F(StudentsTab, DeleteKeyRemovesExactlyTheSelectedRows) {
    show_named_list(class_of(6));
    select_rows({0, 2, 5});
    app->student_list->setFocus();

    dialogs->expect_yes_no(false);
    QTest::keyClick(app->student_list, Qt::Key_Delete);
    EXPECT_EQ(dialogs->last().title, "Supprimer");
    EXPECT_EQ(dialogs->last().message, "Supprimer 3 élève(s) sélectionné(s) ?");
    EXPECT_EQ(app->project().students.size(), 6u);

    dialogs->expect_yes_no(true);
    QTest::keyClick(app->student_list, Qt::Key_Delete);
    EXPECT_EQ(last_names(), (std::vector<std::string>{"NOM2", "NOM4", "NOM5"}));
    EXPECT_EQ(app->student_list->topLevelItemCount(), 3);
    EXPECT_TRUE(app->student_list->selectedItems().isEmpty());

    app->delete_selected_students();  // nothing selected: no question
}

TEST_F(StudentsTab, ClearAsksOnlyWhenThereIsSomethingToClear) {
    show_named_list({});
    app->clear_students();  // nothing asked
    EXPECT_FALSE(app->is_modified());

    show_named_list(class_of(3));
    dialogs->expect_yes_no(true);
    QTest::mouseClick(app->clear_students_button, Qt::LeftButton);
    EXPECT_EQ(dialogs->last().message, "Supprimer toute la liste nominative ?");
    EXPECT_TRUE(app->project().students.empty());
    EXPECT_EQ(app->student_list->topLevelItemCount(), 0);
    EXPECT_EQ(app->project().student_mode, MODE_NAMED);
}

// ---- in-place cell editor
// ------------------------------------------------------------------------

TEST_F(StudentsTab, CellEditorCommitsOnReturnWithTheLastNameUpperCased) {
    show_named_list({Student("DUPONT", "Marie"), Student("MARTIN", "Paul")});
    double_click_cell(1, 0);
    QLineEdit* editor = app->_student_editor;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "MARTIN");
    EXPECT_EQ(editor->selectedText(), "MARTIN");
    const QRect cell = app->student_list->visualRect(app->student_list->model()->index(1, 0));
    EXPECT_EQ(editor->geometry(),
              QRect(app->student_list->viewport()->mapTo(editor->parentWidget(), cell.topLeft()),
                    cell.size()));

    QTest::keyClicks(editor, "  de  la   fontaine ");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(app->project().students[1], Student("DE LA FONTAINE", "Paul"));
    EXPECT_EQ(cell_text(1, 0), "DE LA FONTAINE");
    EXPECT_TRUE(app->_student_editor.isNull());
    EXPECT_TRUE(app->is_modified());

    double_click_cell(0, 1);  // the first name keeps its case
    QTest::keyClicks(app->_student_editor, "marie-claire");
    QTest::keyClick(app->_student_editor, Qt::Key_Return);
    EXPECT_EQ(app->project().students[0], Student("DUPONT", "marie-claire"));
    EXPECT_EQ(bells, 0);
}

TEST_F(StudentsTab, RefusedCellCommitRingsAndKeepsTheEditorUntilEscape) {
    show_named_list({Student("DUPONT", "Marie"), Student("MARTIN", "Paul")});
    double_click_cell(1, 0);
    QLineEdit* editor = app->_student_editor;
    ASSERT_NE(editor, nullptr);

    QTest::keyClick(editor, Qt::Key_Delete);  // the whole text was selected
    ASSERT_TRUE(editor->text().isEmpty());
    app->student_list->setFocus();  // focus leaves the editor: commit refused
    QApplication::processEvents();
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(app->_student_editor.data(), editor);
    EXPECT_TRUE(editor->isVisible());

    // A later Return commits again: DUPONT / Paul is a new student.
    QTest::keyClicks(editor, "  dupont ");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(app->project().students[1], Student("DUPONT", "Paul"));

    double_click_cell(1, 1);
    editor = app->_student_editor;
    ASSERT_NE(editor, nullptr);
    editor->setText(" marie ");
    QTest::keyClick(editor, Qt::Key_Return);  // DUPONT / marie is row 0 again
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(app->_student_editor.data(), editor);

    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(app->_student_editor.isNull());
    EXPECT_EQ(app->project().students[1], Student("DUPONT", "Paul"));
    EXPECT_EQ(cell_text(1, 1), "Paul");
}

TEST_F(StudentsTab, RebuildingTheRowsClosesARefusedEditor) {
    show_named_list(class_of(3));
    double_click_cell(2, 0);
    QLineEdit* editor = app->_student_editor;
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(app->_student_editor.data(), editor);

    double_click_cell(1, 1);  // another cell replaces the refused editor, storing nothing
    ASSERT_NE(app->_student_editor.data(), editor);
    EXPECT_EQ(app->project().students[2], Student("NOM3", "Prénom3"));
    editor = app->_student_editor;
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_EQ(app->_student_editor.data(), editor);

    select_rows({0});
    dialogs->expect_yes_no(true);
    app->delete_selected_students();
    EXPECT_TRUE(app->_student_editor.isNull());
    QApplication::processEvents();
    EXPECT_EQ(last_names(), (std::vector<std::string>{"NOM2", "NOM3"}));
}

TEST_F(StudentsTab, WindowClosesWithAnEditorOpen) {
    show_named_list(class_of(2));
    for (const char* text : {"durand", ""}) {  // a commit that would pass, one that would ring
        double_click_cell(0, 0);
        ASSERT_NE(app->_student_editor, nullptr);
        app->_student_editor->setText(text);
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
    QHeaderView* header = app->student_list->header();
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                       QPoint(header->sectionPosition(0) + 20, header->height() / 2));
    EXPECT_TRUE(app->_student_editor.isNull());

    const QRect last_row = app->student_list->visualRect(app->student_list->model()->index(1, 0));
    QTest::mouseDClick(app->student_list->viewport(), Qt::LeftButton, {},
                       QPoint(last_row.center().x(), last_row.bottom() + 40));
    EXPECT_TRUE(app->_student_editor.isNull());

    QTest::mouseDClick(app->student_list->viewport(), Qt::RightButton, {}, cell_centre(0, 0));
    EXPECT_TRUE(app->_student_editor.isNull());
}

// ---- screenshots
// ----------------------------------------------------------------------------------

TEST_F(Screenshots, NamedList) {
    const fs::path list = home.path() / "4e B.csv";
    write_text(list,
               "Nom;Prénom\nBernard;Léa\nDubois;Hugo\nDurand;Chloé\nFontaine;Louis\n"
               "Garnier;Inès\nLefèvre;Nathan\nMartin;Emma\nMoreau;Jules\nPetit;Manon\n"
               "Roux;Gabriel\nDupont;Léa\nDupont;Léa\n");
    app->notebook->setCurrentIndex(0);
    dialogs->expect_box("info");
    app->_import_students_from_path(list);
    ASSERT_EQ(app->project().students.size(), 11u);
    app->student_list->topLevelItem(2)->setSelected(true);
    wait_ms(250);
    screenshot("named_list");
}

}  // namespace
}  // namespace notagrille::test
