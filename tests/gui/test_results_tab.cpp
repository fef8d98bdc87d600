// The "Résultats" tab: the filled workbook opened by dialog or by drop, its summary, charts and
// table, and the products it hands out (PDF, CSV, clipboard); the tab following the project, its
// room on a laptop screen, its remarks, and the keyboard.

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>
#include <nlohmann/json.hpp>

#include "card_helpers.h"
#include "core/results_books.h"
#include "gui/results_tab.h"
#include "gui/theme.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

namespace fs = std::filesystem;
using gui::style_of;

// Drives the results tab through the real window: each test writes a workbook from the current
// project's grid, hands it to the tab by load(), by a file dialog or by a drop, then reads the
// visible widgets, the clipboard, the saved settings or the written files. The fixture loads a
// project of four students and brings the tab to the front, and its helpers build workbooks whose
// expected figures are worked out by hand. Dialog answers are queued before the action that opens
// the dialog. Project edits are read again later, so those tests run the event loop until the tab
// has changed. The last test takes screenshots instead of checking figures.
Project small_project() {
    return small_results_project();
}

// The workbook helpers take their grid from app->project(), so a test that changes the project
// must do so before it builds a workbook meant to match it.
class ResultsTabTest : public AppTest {
  protected:
    // The base SetUp comes first because app and window are used right after it. A failed ASSERT
    // here keeps the test body from running, so the tests can use tab without checking it. The tab
    // is made current because visibility, focus and size checks need a page that is really shown.
    void SetUp() override {
        AppTest::SetUp();
        app->load_project(small_project());
        tab = window->findChild<gui::ResultsTab*>();
        ASSERT_NE(tab, nullptr);
        notebook(app)->setCurrentWidget(tab);
        QApplication::processEvents();
    }

    // DUPONT 2.75, MARTIN absent, BERNARD unmarked, PETIT 0.5.
    fs::path filled_book(const std::string& name = "rempli.xlsx") {
        // Cells hold the fraction of a question's points earned, not the points. Students start at
        // row 5, with Q1 in column C, Q2 in D and 1.a in F, worth 1, 1.5 and 2 points. DUPONT gets
        // 0.1 + 0.525 + 2 = 2.625, shown as 2,75. Row 7 stays empty, which makes BERNARD unmarked,
        // while PETIT has a single cell filled, 0.5 of Q1.
        BookCells cells = grid_cells(app->project());
        cells["C5"] = 0.1;
        cells["D5"] = 0.35;
        cells["F5"] = 1.0;
        cells["C6"] = std::string("ABS");
        cells["C8"] = 0.5;
        // The workbook goes into its own subfolder so that the remembered directory can be told
        // apart from the home folder and from the export folder.
        const fs::path path = home.path() / "classe" / name;
        fs::create_directories(path.parent_path());
        write_book(path, cells);
        return path;
    }

    // Reads the settings from disk, so a test sees what would survive a restart. A file not yet
    // written gives an empty object, on which contains() is false and value() returns its default.
    // Malformed JSON does not throw here: parse() returns a discarded value, on which value()
    // would throw.
    nlohmann::json saved_settings() const {
        std::ifstream in(home.path() / ".notagrille" / "settings.json");
        if (!in)
            return nlohmann::json::object();
        return nlohmann::json::parse(in, nullptr, false);
    }

    // Reads the rows in the order the table holds them now, so the same call gives the sorted
    // order after a sort. Each row needs an item in that column, since item() returns null for an
    // empty cell.
    QStringList column(int index) const {
        QStringList values;
        for (int row = 0; row < tab->student_table->rowCount(); ++row)
            values << tab->student_table->item(row, index)->text();
        return values;
    }

    // The small class's workbook with `extra` more rows of students the project does not list:
    // one remark each.
    fs::path book_with_strangers(int extra) {
        // The strangers are added to a copy, and the app's project keeps its own students. They
        // follow the project's students in the grid: with four listed, INCONNU 1 is on row 9 and
        // INCONNU 4 on row 12.
        Project wider = app->project();
        for (int i = 0; i < extra; ++i)
            wider.students.emplace_back("INCONNU " + std::to_string(i + 1), "Élève");
        BookCells cells = grid_cells(wider);
        // One listed student has marks, so the workbook is a partly filled one and not a blank
        // grid.
        cells["C5"] = 0.5;
        cells["F5"] = 1.0;
        const fs::path path = home.path() / "etrangers.xlsx";
        write_book(path, cells);
        return path;
    }

    // The events are processed after the resize so that the layouts have settled before a test
    // measures geometry.
    void show_window(QSize size) {
        window->resize(size);
        QApplication::processEvents();
    }

    // The table's rows drawn whole in its viewport.
    int whole_rows() const {
        // Positions are relative to the viewport: a row scrolled above it has a negative position,
        // and a row cut by the lower edge ends beyond the viewport's height. Neither is counted.
        const QTableWidget* table = tab->student_table;
        int rows = 0;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->rowViewportPosition(row) >= 0 &&
                table->rowViewportPosition(row) + table->rowHeight(row) <=
                    table->viewport()->height())
                ++rows;
        }
        return rows;
    }

    // Not owned: it points into the window found by SetUp. A test that calls start() again has to
    // look the tab up anew.
    gui::ResultsTab* tab = nullptr;
};

// The rectangle of a widget in the window's coordinates.
QRect in_window(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// A key pressed and released as the platform sends it: given to the window, QTest goes through the
// window system's interface, as a real keyboard does, to the focused widget.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QApplication::processEvents();
}

// Follows the first opening from start to end: products disabled and no remembered folder before,
// then the summary, the charts' descriptions, the table and its sort.
TEST_F(ResultsTabTest, OpensTheFilledWorkbookAndShowsTheClass) {
    EXPECT_EQ(notebook(app)->tabText(notebook(app)->indexOf(tab)), "Résultats");
    EXPECT_FALSE(tab->pdf_button->isEnabled());
    EXPECT_FALSE(tab->copy_button->isEnabled());
    EXPECT_FALSE(saved_settings().contains("last_results_directory"));

    const fs::path book = filled_book();
    dialogs->expect_open_file(qpath(book));
    QTest::mouseClick(tab->open_button, Qt::LeftButton);

    EXPECT_TRUE(tab->pdf_button->isEnabled());
    EXPECT_TRUE(tab->csv_button->isEnabled());
    EXPECT_EQ(saved_settings().value("last_results_directory", ""), book.parent_path().string());
    const QString summary = tab->summary_label->text();
    // The absent and the unmarked student are left out of the statistics. The mean and the median
    // are both (2.75 + 0.5) / 2 = 1.625, written 1,63.
    EXPECT_TRUE(summary.startsWith("2 élèves corrigés, 1 absent, 1 non corrigé."))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("Total sur 4,5 : moyenne 1,63, médiane 1,63"))
        << summary.toStdString();
    // The description must follow the text, or a screen reader would announce an earlier summary.
    EXPECT_EQ(tab->summary_label->accessibleDescription(), summary);
    EXPECT_EQ(style_of(status_label(app)), "Success.TLabel");

    // The charts' text equivalents.
    EXPECT_TRUE(tab->question_chart->accessibleDescription().contains(
        "Q1 (Fractions) : 30\u00A0% ; Q2 (Fractions) : 35\u00A0% ; 1.a (Géométrie) : 100\u00A0%"))
        << tab->question_chart->accessibleDescription().toStdString();
    // Each bin is a tenth of the maximum, 0.45 points wide. The seventh runs from 2.7 to 3.15 and
    // holds DUPONT's displayed 2.75; the unrounded 2.625 would fall in the bin before.
    EXPECT_TRUE(tab->histogram->accessibleDescription().contains("de 2,7 à 3,15 : 1 élève"))
        << tab->histogram->accessibleDescription().toStdString();

    ASSERT_EQ(tab->student_table->rowCount(), 4);
    EXPECT_EQ(tab->student_table->horizontalHeaderItem(4)->text(), "Total (/4,5)");
    EXPECT_EQ(column(0), (QStringList{"DUPONT", "MARTIN", "BERNARD", "PETIT"}));
    EXPECT_EQ(column(4), (QStringList{"2,75", "Abs", "non corrigé", "0,5"}));
    // The total is sorted by value, not as text: the two numbers come first in descending order,
    // then the absent student, then the unmarked one.
    tab->student_table->sortByColumn(4, Qt::DescendingOrder);
    EXPECT_EQ(column(0), (QStringList{"DUPONT", "PETIT", "MARTIN", "BERNARD"}));
}

TEST_F(ResultsTabTest, ARefusalLeavesTheTabAsItWas) {
    const fs::path book = filled_book();
    ASSERT_TRUE(tab->load(book));
    // The workbook's heading still says « Q2 », so the same file that was read a moment ago no
    // longer matches the project. The error names the column and the heading found there.
    app->document().set_question_label(0, 1, "Q2 bis");
    dialogs->expect({"error", {}, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Lecture impossible");
                         EXPECT_TRUE(call.message.contains("colonne D : « Q2 »"))
                             << call.message.toStdString();
                     }});
    // A failed load must not clear what was shown: the four rows and the enabled export come from
    // the first, successful load.
    EXPECT_FALSE(tab->load(book));
    EXPECT_EQ(tab->student_table->rowCount(), 4);
    EXPECT_TRUE(tab->pdf_button->isEnabled());
}

// When no student of the project is found in the workbook, the user is asked first. Cancelling
// leaves the tab empty; accepting reads the file, though no mark can be matched to a listed
// student.
TEST_F(ResultsTabTest, AnotherClassesWorkbookIsReadOnlyOnceConfirmed) {
    BookCells cells = grid_cells(app->project());
    // Rows 5 to 8 are the four students. Only the surname in column A is replaced, and that is
    // enough for none of them to be recognised. Headings stay those of the project, so the file is
    // not refused for its layout.
    for (const char* row : {"5", "6", "7", "8"}) {
        cells[std::string("A") + row] = std::string("AUTRE") + row;
        cells[std::string("C") + row] = 1.0;
    }
    const fs::path book = home.path() / "3eB.xlsx";
    write_book(book, cells);
    dialogs->expect({"ok_cancel", false, [](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Tableau d'une autre classe ?");
                         EXPECT_TRUE(call.message.startsWith(
                             "Aucun des 4 élèves du projet ne figure dans « 3eB.xlsx »"))
                             << call.message.toStdString();
                     }});
    EXPECT_FALSE(tab->load(book));
    EXPECT_FALSE(tab->pdf_button->isEnabled());
    dialogs->expect_ok_cancel(true);
    ASSERT_TRUE(tab->load(book));
    EXPECT_EQ(tab->student_table->rowCount(), 4);
    QTest::mouseClick(tab->copy_button, Qt::LeftButton);
    // One line per student of the project is copied even when none has a mark. Dropping the empty
    // lines would shift the marks when they are pasted beside the class list.
    EXPECT_EQ(QApplication::clipboard()->text(), "\n\n\n\n");
    EXPECT_EQ(status_label(app)->text(),
              "0 note copiée dans l'ordre de la liste du projet · 4 élèves sans note");
}

TEST_F(ResultsTabTest, HandsOutTheMarksAndTheSheets) {
    ASSERT_TRUE(tab->load(filled_book()));
    QTest::mouseClick(tab->copy_button, Qt::LeftButton);
    // The absent student gives "Abs" and the unmarked one an empty line, so that each line still
    // faces its student. "Abs" counts as a mark in the status message, hence three copied and one
    // without.
    EXPECT_EQ(QApplication::clipboard()->text(), "2,75\nAbs\n\n0,5\n");
    EXPECT_EQ(status_label(app)->text(),
              "3 notes copiées dans l'ordre de la liste du projet · 1 élève sans note");

    const fs::path csv = home.path() / "sortie" / "notes.csv";
    fs::create_directories(csv.parent_path());
    dialogs->expect({"save_file", qpath(csv), [](const DialogCall& call) {
                         EXPECT_EQ(call.initial_name, "Devoir_3_notes.csv");
                     }});
    QTest::mouseClick(tab->csv_button, Qt::LeftButton);
    // The bytes are compared whole: the UTF-8 byte order mark, semicolons between fields, a
    // decimal comma and CRLF line ends. BERNARD keeps his row with an empty mark.
    EXPECT_EQ(read_bytes(csv),
              "\xEF\xBB\xBFNom;Prénom;Note\r\nDUPONT;Jean;2,75\r\n"
              "MARTIN;Zoé;Abs\r\nBERNARD;Léa;\r\nPETIT;Hugo;0,5\r\n");
    // Saving moves the remembered folder as opening does: it was "classe" after the workbook was
    // read and is now "sortie".
    EXPECT_EQ(saved_settings().value("last_results_directory", ""), csv.parent_path().string());

    const fs::path pdf = home.path() / "sortie" / "fiches.pdf";
    // Two sheets to a page and one page in the message mean that only the two marked students get
    // a sheet; one more sheet would need a second page.
    tab->two_per_page_check->setChecked(true);
    dialogs->expect({"save_file", qpath(pdf), [](const DialogCall& call) {
                         EXPECT_EQ(call.initial_name, "Devoir_3_fiches.pdf");
                     }});
    QTest::mouseClick(tab->pdf_button, Qt::LeftButton);
    EXPECT_EQ(read_bytes(pdf).substr(0, 5), "%PDF-");
    EXPECT_EQ(status_label(app)->text(), "Fiches enregistrées : fiches.pdf (1 page)");
}

// The mark is enabled before the workbook is built and read, so the grid and the project agree. It
// adds a sixth column after the total and replaces the total in the histogram and on the
// clipboard.
TEST_F(ResultsTabTest, WithAMarkTheTableAndSummaryShowIt) {
    app->document().set_mark_enabled(true, "20");
    ASSERT_TRUE(tab->load(filled_book()));
    ASSERT_EQ(tab->student_table->columnCount(), 6);
    EXPECT_EQ(tab->student_table->horizontalHeaderItem(5)->text(), "Note (/20)");
    // 2.75 / 4.5 × 20 = 12.22 is shown as 12, and 0.5 / 4.5 × 20 = 2.22 as 2. The mean and the
    // median of 12 and 2 are both 7.
    EXPECT_EQ(column(5), (QStringList{"12", "Abs", "non corrigé", "2"}));
    EXPECT_TRUE(tab->summary_label->text().contains("Note sur 20 : moyenne 7, médiane 7"))
        << tab->summary_label->text().toStdString();
    EXPECT_EQ(tab->histogram->accessibleName(), "Répartition des notes");
    QTest::mouseClick(tab->copy_button, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "12\nAbs\n\n2\n");
}

// With « NP » and the bonus: each student's own maximum beside his total, the bonus in a column of
// its own, and without a mark the spread of the totals over those maxima.
TEST_F(ResultsTabTest, QuestionsNotSetShowEachStudentsOwnMaximumAndTheBonus) {
    // Both options are set before grid_cells() runs, because the bonus cells of column H belong to
    // a grid built with the bonus on.
    app->document().set_not_set_questions(true);
    app->document().set_bonus_points(true);
    BookCells cells = grid_cells(app->project());
    // DUPONT: Q1 not set, 0.75 + 2 and a bonus, 3 of 3.5. PETIT: 0.5 less a malus, of 4.5.
    cells["C5"] = std::string("NP");
    cells["D5"] = 0.5;
    cells["F5"] = 1.0;
    cells["H5"] = 0.25;
    cells["C6"] = std::string("ABS");
    cells["C8"] = 0.5;
    cells["H8"] = -0.25;
    const fs::path book = home.path() / "adapte.xlsx";
    write_book(book, cells);
    ASSERT_TRUE(tab->load(book));

    QStringList headings;
    for (int c = 0; c < tab->student_table->columnCount(); ++c)
        headings << tab->student_table->horizontalHeaderItem(c)->text();
    // Total carries no maximum in its heading here, since the maximum differs from one student to
    // another and stands in the « Sur » column.
    EXPECT_EQ(headings, (QStringList{"Nom", "Prénom", "Fractions (/2,5)", "Géométrie (/2)", "Bonus",
                                     "Total", "Sur"}));
    QStringList dupont;
    for (int c = 2; c < tab->student_table->columnCount(); ++c)
        dupont << tab->student_table->item(0, c)->text();
    EXPECT_EQ(dupont, (QStringList{"0,75", "2", "+0,25", "3", "3,5"}));
    // A bonus is written with its sign, and the malus uses the typographic minus (U+2212), not the
    // ASCII hyphen. Students without a bonus have an empty cell.
    EXPECT_EQ(column(4), (QStringList{"+0,25", "", "", "−0,25"}));
    EXPECT_EQ(column(5), (QStringList{"3", "Abs", "non corrigé", "0,25"}));
    const QString spread = tab->histogram->accessibleDescription();
    // The totals are compared as shares of each student's own maximum: PETIT has 0.25 / 4.5, about
    // 5.6 %, and DUPONT 3 / 3.5, about 85.7 %.
    EXPECT_TRUE(spread.contains("de 0\u00A0% à 10\u00A0% : 1 élève ;")) << spread.toStdString();
    EXPECT_TRUE(spread.contains("de 80\u00A0% à 90\u00A0% : 1 élève ;")) << spread.toStdString();
}

TEST_F(ResultsTabTest, ADroppedWorkbookIsRead) {
    const fs::path book = filled_book();
    // The drag events keep only a pointer to the mime data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(qpath(book))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tab, &enter);
    // Qt delivers a drop only to a widget that accepted the drag entering it, so acceptance is
    // checked on its own before the drop is sent.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tab, &drop);
    ASSERT_TRUE(tab->results());
    EXPECT_EQ(tab->results()->students.size(), 4u);
}

// Five exercises of fifty questions each check that the chart keeps its bar width and scrolls
// sideways instead of squeezing 250 bars into the window.
TEST_F(ResultsTabTest, TwoHundredFiftyQuestionsScroll) {
    Project project;
    project.title = "Long";
    for (int e = 0; e < 5; ++e) {
        Exercise exercise{"EXERCICE " + std::to_string(e + 1), {}};
        for (int q = 0; q < 50; ++q)
            exercise.questions.push_back({"Q" + std::to_string(q + 1), 1});
        project.exercises.push_back(exercise);
    }
    project.anonymous_count = 2;
    app->load_project(project);
    BookCells cells = grid_cells(project);
    cells["C5"] = 1.0;
    const fs::path book = home.path() / "long.xlsx";
    write_book(book, cells);
    ASSERT_TRUE(tab->load(book));
    // The charts page is made current before measuring, so that the resize lays out a page that is
    // shown.
    tab->views->setCurrentWidget(tab->charts_page);
    window->resize(1366, 768);
    QApplication::processEvents();
    EXPECT_GE(tab->question_chart->width(), 250 * gui::QuestionChart::BAR_PITCH);
    EXPECT_GT(tab->question_scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(tab->question_scroll->horizontalScrollBar()->accessibleName(),
              "Réussite par question — défilement horizontal");
}

// Another project never shows, nor copies, the former project's workbook.
TEST_F(ResultsTabTest, AnotherProjectEmptiesTheTab) {
    // The ways are kept as callbacks so that one body checks them all. Each round first reloads
    // the project and a workbook with two remarks, so what is found empty afterwards was really
    // filled before.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Nouveau", [&] { QTest::mouseClick(new_button(app), Qt::LeftButton); }},
        {"Ouvrir…", [&] { open_through_dialog(app, *dialogs, home.path(), small_project()); }},
        {"a project loaded", [&] { app->load_project(small_project()); }},
    };
    for (const auto& [way, change_project] : ways) {
        SCOPED_TRACE(way);
        app->load_project(small_project());
        ASSERT_TRUE(tab->load(book_with_strangers(2)));
        ASSERT_EQ(tab->notes_list->count(), 2);
        change_project();
        EXPECT_FALSE(tab->results());
        EXPECT_EQ(tab->student_table->rowCount(), 0);
        EXPECT_EQ(tab->notes_list->count(), 0);
        EXPECT_FALSE(tab->copy_button->isEnabled());
        EXPECT_FALSE(tab->pdf_button->isEnabled());
        EXPECT_EQ(tab->views->tabText(tab->views->indexOf(tab->notes_page)), "Remarques");
        EXPECT_EQ(tab->file_label->text(), "Déposez ici le classeur rempli (.xlsx ou .ods).");
        EXPECT_TRUE(tab->summary_label->text().startsWith("Ouvrez le classeur"));
        EXPECT_EQ(tab->question_chart->accessibleDescription(),
                  "Aucun tableau rempli n'est ouvert.");
        // The button is disabled by now, so copy_marks() is called directly. The text put on the
        // clipboard beforehand shows that the call leaves it alone instead of replacing it with
        // nothing.
        QApplication::clipboard()->setText("avant");
        tab->copy_marks();
        EXPECT_EQ(QApplication::clipboard()->text(), "avant");
    }
}

// An edit of the project reads the open workbook again once the edits pause; an edit it cannot
// be read for empties the tab until the project matches it again.
TEST_F(ResultsTabTest, EditsOfTheProjectReadTheWorkbookAgain) {
    app->load_project(small_project());
    ASSERT_TRUE(tab->load(filled_book()));
    ASSERT_EQ(tab->student_table->columnCount(), 5);

    mark_check(app)->click();  // a mark out of 20
    // The new reading comes after a pause, not inside the click, so the event loop has to run
    // until the sixth column appears.
    process_events_until([&] { return tab->student_table->columnCount() == 6; });
    ASSERT_TRUE(tab->results());
    EXPECT_EQ(tab->student_table->columnCount(), 6);
    EXPECT_EQ(column(5), (QStringList{"12", "Abs", "non corrigé", "2"}));

    app->document().set_question_label(0, 1, "Q2 bis");
    process_events_until([&] { return !tab->results(); });
    EXPECT_FALSE(tab->results());
    EXPECT_FALSE(tab->copy_button->isEnabled());
    EXPECT_EQ(tab->student_table->rowCount(), 0);
    // The file name stays visible although the results are gone, so the teacher knows which
    // workbook the message is about.
    EXPECT_EQ(tab->file_label->text(), "rempli.xlsx (à rouvrir)");
    EXPECT_TRUE(tab->summary_label->text().startsWith("Le projet a changé"))
        << tab->summary_label->text().toStdString();
    EXPECT_TRUE(tab->summary_label->text().contains("« Q2 »"))
        << tab->summary_label->text().toStdString();

    // Undo restores the label « Q2 », so the workbook matches again and is read without being
    // reopened.
    app->undo();
    process_events_until([&] { return tab->results().has_value(); });
    ASSERT_TRUE(tab->results());
    EXPECT_EQ(column(0), (QStringList{"DUPONT", "MARTIN", "BERNARD", "PETIT"}));
    EXPECT_EQ(tab->file_label->text(), "rempli.xlsx");
}

// On a laptop the results take the whole width (the editing pane folds away while the tab is
// shown, as the teacher chose), the table shows a class's worth of rows, and at 1024 × 700 the
// parts of the tab are whole and apart.
TEST_F(ResultsTabTest, TheTabFitsALaptopScreen) {
    Project project = small_project();
    // 26 more students make a class of 30, enough for the table to be longer than the screen and
    // for the row counts to mean something.
    for (int i = 0; i < 26; ++i)
        project.students.emplace_back("ÉLÈVE " + std::to_string(i + 1), "Prénom");
    app->load_project(project);
    ASSERT_TRUE(tab->load(filled_book()));
    auto* body = window->findChild<QSplitter*>(QStringLiteral("body"));
    QWidget* editing_pane = body->widget(0);

    // Maximised on 1366 × 768, under a title bar and a panel.
    show_window({1366, 712});
    EXPECT_FALSE(editing_pane->isVisible());
    EXPECT_GE(tab->width(), window->width() - 60);
    EXPECT_GE(whole_rows(), 12) << "table " << tab->student_table->height() << " px";

    show_window({1024, 700});
    EXPECT_GE(whole_rows(), 8);
    // The parts are listed from top to bottom; the loop relies on that order when it compares each
    // with the one before.
    const QList<const QWidget*> parts = {tab->open_button, tab->summary_label, tab->views};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QRect part = in_window(parts[i], window);
        EXPECT_TRUE(window->rect().contains(part)) << i;
        if (i > 0) {
            EXPECT_GE(part.top(), in_window(parts[i - 1], window).bottom()) << i;
        }
    }
    tab->views->setCurrentWidget(tab->charts_page);
    QApplication::processEvents();
    // Both rectangles are taken in the scrolled content's coordinates, so the comparison holds
    // even where the page has to scroll.
    const QRect chart = in_window(tab->question_scroll, tab->charts_page->widget());
    const QRect bins = in_window(tab->histogram, tab->charts_page->widget());
    EXPECT_GE(bins.top(), chart.bottom());

    // Another tab brings the pane back; without the full width it stays, and the choice lasts.
    notebook(app)->setCurrentIndex(0);
    EXPECT_TRUE(editing_pane->isVisible());
    notebook(app)->setCurrentWidget(tab);
    EXPECT_FALSE(editing_pane->isVisible());
    tab->full_width_button->click();
    EXPECT_TRUE(editing_pane->isVisible());
    // The default passed is true, so a setting that was never written fails the check instead of
    // passing for false.
    EXPECT_EQ(saved_settings().value("results_full_width", true), false);
    start();
    auto* reopened = window->findChild<gui::ResultsTab*>();
    EXPECT_FALSE(reopened->full_width_button->isChecked());
}

// Every question has its bar and its whole label, however long, and the chart scrolls.
TEST_F(ResultsTabTest, TheChartShowsEveryLabelWhole) {
    Project project = small_project();
    project.exercises[1].questions[0].label = "Construction du symétrique";
    project.exercises[1].name = "Géométrie dans l'espace et symétries";
    app->load_project(project);
    ASSERT_TRUE(tab->load(filled_book()));
    const QFontMetrics metrics(tab->question_chart->font());
    // Three questions: two bars at the normal pitch, plus at least eight tenths of the long
    // label's width in the chart's font. A hint built from the pitch alone would cut the label.
    EXPECT_GE(tab->question_chart->sizeHint().width(),
              2 * gui::QuestionChart::BAR_PITCH +
                  metrics.horizontalAdvance("Construction du symétrique") * 8 / 10);
    show_window({1024, 700});
    tab->views->setCurrentWidget(tab->charts_page);
    QApplication::processEvents();
    // The chart must get at least its hint even in a narrow window; the scroll area takes up the
    // difference.
    EXPECT_GE(tab->question_chart->width(), tab->question_chart->sizeHint().width());
}

// The remarks are a list in the tab: 60 of them scroll in a 768 px high window, each can be
// chosen and copied; past a few hundred the list stops and says how many more there are.
TEST_F(ResultsTabTest, TheRemarksAreABoundedListThatScrolls) {
    show_window({1366, 712});
    ASSERT_TRUE(tab->load(book_with_strangers(60)));
    EXPECT_EQ(tab->views->tabText(tab->views->indexOf(tab->notes_page)), "Remarques (60)");
    tab->show_notes();
    EXPECT_EQ(tab->views->currentWidget(), tab->notes_page);
    EXPECT_TRUE(tab->notes_list->hasFocus());
    ASSERT_EQ(tab->notes_list->count(), 60);
    EXPECT_TRUE(window->rect().contains(in_window(tab->notes_list, window)));
    EXPECT_TRUE(tab->notes_list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(tab->notes_more_label->isVisible());

    // The items are selected last first, yet the copy below is expected in list order, with a line
    // end after each remark.
    tab->notes_list->item(59)->setSelected(true);
    tab->notes_list->item(3)->setSelected(true);
    QTest::keySequence(tab->notes_list, QKeySequence::Copy);
    const QString fourth = tab->notes_list->item(3)->text();
    EXPECT_TRUE(fourth.contains("« INCONNU 4 Élève » (ligne 12) n'est pas dans la liste"))
        << fourth.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(),
              fourth + "\n" + tab->notes_list->item(59)->text() + "\n");

    ASSERT_TRUE(tab->load(book_with_strangers(450)));
    // The cap is 300 here: of 450 remarks, 150 are announced as not shown.
    EXPECT_EQ(tab->notes_list->count(), gui::ResultsTab::NOTES_SHOWN);
    EXPECT_TRUE(tab->notes_more_label->isVisible());
    EXPECT_EQ(tab->notes_more_label->text(),
              "Et 150 autres remarques : « Copier les remarques » les copie toutes.");
    QTest::mouseClick(tab->copy_notes_button, Qt::LeftButton);
    // Copying takes the remarks from the whole set, not from the bounded list: 450 line ends, one
    // per remark.
    EXPECT_EQ(QApplication::clipboard()->text().count(QLatin1Char('\n')), 450);
}

// Tab and Shift+Tab leave the tables and lists of the window; the arrows move inside them.
TEST_F(ResultsTabTest, TabLeavesEveryTableAndList) {
    app->load_project(small_project());
    ASSERT_TRUE(tab->load(book_with_strangers(3)));
    window->activateWindow();
    // The key presses go through the window to whichever widget has the focus, which requires the
    // window to be the active one.
    QApplication::setActiveWindow(window);
    const std::vector<std::pair<QWidget*, QAbstractItemView*>> views = {
        {tab, tab->student_table},
        {tab, tab->notes_list},
        {notebook(app)->widget(0), student_list(app)},
        {notebook(app)->widget(2), structure_tree(app)},
    };
    for (const auto& [page, view] : views) {
        SCOPED_TRACE(view->accessibleName().toStdString());
        notebook(app)->setCurrentWidget(page);
        if (view == tab->notes_list)
            tab->views->setCurrentWidget(tab->notes_page);
        else
            tab->views->setCurrentWidget(tab->table_page);
        QApplication::processEvents();
        // With a single row, Down would have nowhere to go and the check on the current index
        // would fail for the wrong reason.
        ASSERT_GT(view->model()->rowCount(), 1);
        view->setFocus(Qt::OtherFocusReason);
        const QModelIndex first = view->model()->index(0, 0);
        view->setCurrentIndex(first);
        press(window, Qt::Key_Down);
        EXPECT_TRUE(view->hasFocus());
        EXPECT_NE(view->currentIndex(), first);
        press(window, Qt::Key_Tab);
        EXPECT_FALSE(view->hasFocus());
        view->setFocus(Qt::OtherFocusReason);
        // The focus is given back first, since Tab has just moved it away. Qt reports Shift+Tab as
        // Key_Backtab with the Shift modifier, not as Key_Tab.
        press(window, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_FALSE(view->hasFocus());
    }
}

// The table sorts from the keyboard too: « Trier par » lists each column both ways, and follows
// a click on a heading.
TEST_F(ResultsTabTest, TheTableSortsFromTheSortSelector) {
    ASSERT_TRUE(tab->load(filled_book()));
    EXPECT_EQ(tab->sort_combo->itemText(0), "Ordre de la liste");
    const struct {
        QString choice;
        QStringList names;
    } cases[] = {
        {"Nom, de A à Z", {"BERNARD", "DUPONT", "MARTIN", "PETIT"}},
        {"Total (/4,5), du plus grand au plus petit", {"DUPONT", "PETIT", "MARTIN", "BERNARD"}},
        {"Ordre de la liste", {"DUPONT", "MARTIN", "BERNARD", "PETIT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice.toStdString());
        const int index = tab->sort_combo->findText(c.choice);
        ASSERT_GE(index, 0);
        tab->sort_combo->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the test emits it to stand for that choice.
        emit tab->sort_combo->activated(index);
        EXPECT_EQ(column(0), c.names);
    }
    tab->student_table->sortByColumn(1, Qt::DescendingOrder);
    // The link works the other way too: sorting the table itself moves the selector to the
    // matching entry.
    EXPECT_EQ(tab->sort_combo->currentText(), "Prénom, de Z à A");
}
}  // namespace
}  // namespace notagrille::test

namespace notagrille::test {
namespace {

// Takes pictures of the table, the charts and the remarks at laptop sizes, with data varied enough
// to fill them.
TEST_F(Screenshots, ResultsTab) {
    Project project = small_project();
    for (int i = 0; i < 24; ++i)
        project.students.emplace_back("ÉLÈVE " + std::to_string(i + 1), "Prénom");
    app->load_project(project);
    BookCells cells = grid_cells(project);
    // 4 + 24 students fill rows 5 to 32. The remainders give repeatable fractions between 0 and 1:
    // for i = 3, row 8 gets 0.75, 1 and 1. Indexes 1 and 2 are skipped so that row 6 can be marked
    // absent and row 7 stays unmarked.
    for (int i = 0; i < 28; ++i) {
        const std::string row = std::to_string(5 + i);
        if (i == 1 || i == 2)
            continue;
        cells["C" + row] = (i % 5) / 4.0;
        cells["D" + row] = ((i + 2) % 3) / 2.0;
        cells["F" + row] = ((i * 7) % 11) / 10.0;
    }
    cells["C6"] = std::string("ABS");
    const fs::path book = home.path() / "rempli.xlsx";
    write_book(book, cells);
    auto* tab = window->findChild<gui::ResultsTab*>();
    notebook(app)->setCurrentWidget(tab);
    ASSERT_TRUE(tab->load(book));
    screenshot("results");
    screenshot("results_1366x768", 1366, 712);
    screenshot("results_1024x700", 1024, 700);
    tab->views->setCurrentWidget(tab->charts_page);
    screenshot("results_charts_1024x700", 1024, 700);

    // Sixty remarks: the workbook holds sixty students the project does not list.
    for (int i = 0; i < 60; ++i)
        project.students.emplace_back("INCONNU " + std::to_string(i + 1), "Élève");
    // The longer project serves only to write this workbook and is not loaded into the app, which
    // is what turns the sixty added students into remarks.
    const fs::path strangers = home.path() / "etrangers.xlsx";
    write_book(strangers, grid_cells(project));
    ASSERT_TRUE(tab->load(strangers));
    tab->views->setCurrentWidget(tab->notes_page);
    screenshot("results_remarks_1366x768", 1366, 712);
}

}  // namespace
}  // namespace notagrille::test
