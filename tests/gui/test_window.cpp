// The main window: start-up state, title row handlers, window title and badge, footer formats,
// pane sharing, close routing, and the free-text spin box.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include "gui/free_spin_box.h"
#include "gui/scrolled_frame.h"
#include "gui/theme.h"
#include "gui/window_memory.h"
#include "gui_fixture.h"

using notagrille::RememberedFolder;
using notagrille::gui::FreeSpinBox;
using notagrille::gui::style_of;
using namespace notagrille::test;

namespace {

// The order of the combo box is kept, so comparing the result with a QStringList checks the order
// and the number of the entries as well as their texts.
QStringList entries_of(const QComboBox* combo) {
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

}  // namespace

// What a screen reader meets: every control of the window, in every tab and with a named
// class list (its editing buttons shown), has a name of its own; so do the scroll bars and the
// divider between the panes.
TEST_F(AppTest, EveryControlHasAName) {
    notagrille::Project named = app->project();
    named.student_mode = notagrille::MODE_NAMED;
    named.students = {notagrille::Student("DUPONT", "Marie")};
    app->load_project(named);
    std::vector<std::string> unnamed;
    // findChildren goes through the whole tree, hidden widgets and the pages of tabs not in front
    // included, so no tab has to be opened first.
    for (QWidget* widget : window_of(app)->findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
            qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QAbstractItemView*>(widget) || qobject_cast<QScrollBar*>(widget) ||
            qobject_cast<QSplitterHandle*>(widget);
        // Qt's own parts of a control (the line edit of a spin box, the arrows of a tab bar,
        // the list of a combo box, the header of a list and its bars, which never show) are
        // spoken as part of it.
        QWidget* parent = widget->parentWidget();
        // The scroll bars of a header sit in a container widget whose parent is the header, hence
        // the look two levels up. That step needs the null check on parent, while qobject_cast
        // accepts a null pointer and returns null.
        const bool in_header = qobject_cast<QHeaderView*>(widget) ||
                               (parent && qobject_cast<QHeaderView*>(parent->parentWidget()));
        // QComboBoxListView is a class private to Qt with no public header, so it can only be
        // recognised by its class name.
        const bool part_of_another = in_header || qobject_cast<QAbstractSpinBox*>(parent) ||
                                     qobject_cast<QComboBox*>(parent) ||
                                     (parent && parent->inherits("QTabBar")) ||
                                     widget->inherits("QComboBoxListView");
        if (control && !part_of_another && widget->accessibleName().isEmpty()) {
            // Offenders are collected rather than failed one by one, so a single run reports them
            // all. Having no name, each is described by its class and that of its parent.
            unnamed.push_back(std::string(widget->metaObject()->className()) + " in " +
                              (parent ? parent->metaObject()->className() : "nothing"));
        }
    }
    EXPECT_TRUE(unnamed.empty()) << testing::PrintToString(unnamed);
}

TEST_F(AppTest, StartsOnTheDefaultProject) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nouveau projet — Notagrille"));
    EXPECT_EQ(file_label(app)->text(), QStringLiteral("Nouveau projet"));
    EXPECT_EQ(style_of(file_label(app)), QStringLiteral("Badge.TLabel"));
    EXPECT_EQ(title_entry(app)->text(), QStringLiteral("Tableau de correction"));
    EXPECT_EQ(style_of(title_entry(app)), QStringLiteral("TEntry"));
    EXPECT_EQ(palette_combo(app)->currentText(), QStringLiteral("Bleu classique"));
    // The spin box holds free text, so it is the text "4" that is compared, not a number.
    EXPECT_EQ(exercise_count_spin(app)->text_value(), QStringLiteral("4"));
    EXPECT_EQ(entries_of(export_format_combo(app)),
              QStringList({QStringLiteral("Excel (.xlsx)"), QStringLiteral("CSV (.csv)")}));
    EXPECT_EQ(export_format_combo(app)->currentText(), QStringLiteral("Excel (.xlsx)"));
    // Filling the fields at start-up must not count as an edit.
    EXPECT_FALSE(app->is_modified());
}

TEST_F(AppTest, OffersNumbersOnlyWhenItIsAvailable) {
    // The replacement has to be in place before start(), so that the window built there sees it.
    // The widgets are fetched through app again afterwards.
    environment.numbers_is_available = [] { return true; };
    start();
    EXPECT_EQ(entries_of(export_format_combo(app)),
              QStringList({QStringLiteral("Excel (.xlsx)"), QStringLiteral("Numbers (.numbers)"),
                           QStringLiteral("CSV (.csv)")}));
    // Numbers comes between the two other formats, and the selection stays on Excel.
    EXPECT_EQ(export_format_combo(app)->currentText(), QStringLiteral("Excel (.xlsx)"));
}

TEST_F(AppTest, BuildsTheLayoutWithItsTextsAndStyles) {
    const std::vector<std::tuple<QPushButton*, QString, QString>> buttons = {
        {undo_button(app), "↶  Annuler", "Tool.TButton"},
        {redo_button(app), "↷  Rétablir", "Tool.TButton"},
        {new_button(app), "Nouveau", "Secondary.TButton"},
        {open_button(app), "Ouvrir…", "Secondary.TButton"},
        {save_button(app), "Enregistrer", "Secondary.TButton"},
        {apply_exercise_count_button(app), "Appliquer", "Tool.TButton"},
        {add_exercise_button(app), "＋  Ajouter un exercice", "Primary.TButton"},
        {collapse_all_button(app), "Tout replier", "Tool.TButton"},
        {expand_all_button(app), "Tout déplier", "Tool.TButton"},
        {export_button(app), "Exporter…", "Primary.TButton"},
        {error_button(app), "Voir les erreurs", "Tool.TButton"},
    };
    for (const auto& [button, text, style] : buttons) {
        // ASSERT stops the test here, because the checks below dereference the pointer. Those use
        // EXPECT, so one wrong button does not hide the next.
        ASSERT_NE(button, nullptr) << text.toStdString();
        EXPECT_EQ(button->text(), text);
        EXPECT_EQ(style_of(button), style) << text.toStdString();
        EXPECT_FALSE(button->accessibleName().isEmpty()) << text.toStdString();
    }
    // The element type is spelled out because the four fields are of different classes, from which
    // a braced list cannot deduce a common one.
    for (QWidget* field :
         std::initializer_list<QWidget*>{title_entry(app), palette_combo(app),
                                         exercise_count_spin(app), export_format_combo(app)}) {
        EXPECT_FALSE(field->accessibleName().isEmpty()) << field->metaObject()->className();
    }
    EXPECT_EQ(style_of(exercise_count_spin(app)), QStringLiteral("TSpinbox"));
    EXPECT_EQ(style_of(palette_combo(app)), QStringLiteral("TCombobox"));

    // The count is asserted first because widget(0) is null in an empty notebook and is
    // dereferenced below.
    ASSERT_EQ(notebook(app)->count(), 4);
    EXPECT_EQ(notebook(app)->tabText(0), QStringLiteral("Élèves"));
    EXPECT_EQ(notebook(app)->tabText(1), QStringLiteral("Aperçu du tableau"));
    EXPECT_EQ(notebook(app)->tabText(2), QStringLiteral("Structure"));
    EXPECT_EQ(notebook(app)->tabText(3), QStringLiteral("Résultats"));
    EXPECT_EQ(notebook(app)->widget(0)->contentsMargins(), QMargins(10, 10, 10, 10));

    // The search gives no object name, so a second group box in the window could be the one found,
    // and the title check would then fail.
    auto* panel = window->findChild<QGroupBox*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), QStringLiteral("Construction du devoir"));
    EXPECT_EQ(style_of(panel), QStringLiteral("Panel.TLabelframe"));
    EXPECT_TRUE(notagrille::gui::_is_descendant(exercise_area(app), panel));

    QStringList label_texts;
    for (auto* label : window->findChildren<QLabel*>())
        label_texts << label->text();
    // text() returns the label with its ampersand, which marks the letter used with Alt. The four
    // letters T, P, N and o differ, so no two of these labels compete for a shortcut.
    for (const char* text :
         {"Notagrille", "&Titre du devoir", "&Palette :", "&Nombre d'exercices :", "F&ormat :"}) {
        EXPECT_TRUE(label_texts.contains(QString::fromUtf8(text))) << text;
    }
}

TEST_F(AppTest, FirstEditMarksTheTitleAndTheBadge) {
    // setText emits textChanged but not textEdited, which Qt keeps for typing by the user. The
    // edit must reach the project all the same.
    title_entry(app)->setText(QStringLiteral("Devoir 3"));
    EXPECT_EQ(app->project().title, "Devoir 3");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nouveau projet * — Notagrille"));
    EXPECT_EQ(file_label(app)->text(), QStringLiteral("Nouveau projet • modifié"));
}

TEST_F(AppTest, WindowTitleNamesTheProjectFile) {
    // The path only names the project here: the test writes no file at that place. The folder is
    // left out of both texts.
    app->load_project(app->project(), home.path() / "mon_tableau.ng.json");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("mon_tableau.ng.json — Notagrille"));
    EXPECT_EQ(file_label(app)->text(), QStringLiteral("mon_tableau.ng.json"));
    // This change goes straight to the document and through no widget, so the title and the badge
    // must follow the model and not just the fields.
    app->document().set_statistics_sheet(true);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("mon_tableau.ng.json * — Notagrille"));
    EXPECT_EQ(file_label(app)->text(), QStringLiteral("mon_tableau.ng.json • modifié"));
}

TEST_F(AppTest, BlankTitleIsStoredAsTypedAndShownInvalid) {
    // Three kinds of blank: nothing, ordinary spaces, and a no-break space with a tab. Each
    // differs from the text before it, which matters because setText emits no textChanged for an
    // unchanged text.
    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\u00A0\t")}) {
        title_entry(app)->setText(blank);
        EXPECT_EQ(app->project().title, blank.toStdString());
        EXPECT_EQ(style_of(title_entry(app)), QStringLiteral("Invalid.TEntry"));
        EXPECT_TRUE(app->is_modified());
    }
    // One visible character is enough to make the title valid again, and the spaces around it are
    // stored untrimmed.
    title_entry(app)->setText(QStringLiteral(" Devoir "));
    EXPECT_EQ(app->project().title, " Devoir ");
    EXPECT_EQ(style_of(title_entry(app)), QStringLiteral("TEntry"));
}

TEST_F(AppTest, ChoosingAPaletteStoresItsKey) {
    const int index = palette_combo(app)->findText(QStringLiteral("Vert"));
    // findText returns -1 for a missing entry, and setCurrentIndex(-1) would clear the selection
    // instead of failing.
    ASSERT_GE(index, 0);
    palette_combo(app)->setCurrentIndex(index);
    // setCurrentIndex does not emit textActivated, which Qt reserves for a choice made by the
    // user, so the test emits it by hand.
    emit palette_combo(app)->textActivated(QStringLiteral("Vert"));
    EXPECT_EQ(app->project().palette, "vert");
    EXPECT_TRUE(app->is_modified());
}

TEST_F(AppTest, HandlersRecordNothingWhileTheModelIsCopiedIn) {
    notagrille::Project project = app->project();
    // Both values differ from the default project, so loading really changes the title field and
    // the check box, which gives their handlers a chance to record an edit by mistake.
    project.title = "";
    project.options.mark_out_of = 20;
    app->load_project(project);
    EXPECT_EQ(title_entry(app)->text(), "");
    EXPECT_TRUE(mark_check(app)->isChecked());
    EXPECT_FALSE(app->is_modified());
    EXPECT_FALSE(app->document().edit_pending());
    // The load leaves a single history entry. A handler that recorded while the fields were being
    // filled would add to it.
    EXPECT_EQ(app->document().history().size(), 1u);
}

// Three fifths for the editing pane: a laptop's width keeps the options row on two lines.
TEST_F(AppTest, ExtraWidthIsShared3To2) {
    auto* body = window->findChild<QSplitter*>();
    ASSERT_NE(body, nullptr);
    window->resize(1300, 900);
    // The splitter gets its new width when pending events are handled; without this call sizes()
    // could still give the old widths.
    QApplication::processEvents();
    const QList<int> before = body->sizes();
    window->resize(1500, 900);
    QApplication::processEvents();
    const QList<int> after = body->sizes();
    // Of the 200 extra pixels, 3/5 is 120 and 2/5 is 80, with 2 pixels allowed for rounding.
    // Comparing differences keeps the starting widths out of the result.
    EXPECT_NEAR(after[0] - before[0], 120, 2);
    EXPECT_NEAR(after[1] - before[1], 80, 2);
}

TEST_F(AppTest, SettingsFoldersFallBackToTheHomeFolder) {
    const QString home_text = QString::fromStdString(home.path().string());
    EXPECT_EQ(app->initial_folder(RememberedFolder::exports), home_text);
    // An empty remembered folder counts as none, so the home folder is used again.
    app->settings.remember_folder(RememberedFolder::exports, "");
    EXPECT_EQ(app->initial_folder(RememberedFolder::exports), home_text);
    // The path of a file is passed, and its parent is what is remembered: exports/devoir.xlsx
    // gives exports.
    app->remember_folder(RememberedFolder::exports, home.path() / "exports" / "devoir.xlsx");
    EXPECT_EQ(app->initial_folder(RememberedFolder::exports),
              QString::fromStdString((home.path() / "exports").string()));
    // The settings reach the disk at once, without waiting for the window to close.
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".notagrille" / "settings.json"));
}

TEST_F(AppTest, DeclinedCloseKeepsTheWindowOpen) {
    title_entry(app)->setText(QStringLiteral("Devoir non enregistré"));
    // The answer must be set up before close(), which asks the question. An empty optional is
    // neither yes nor no: the user cancelled.
    dialogs->expect_yes_no_cancel(std::nullopt);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
}

// The window comes back as the teacher left it: its size, its maximised state and the widths
// of the panes of every named splitter; a splitter whose pane count changed keeps its own.
TEST(WindowMemory, CapturesAndRestoresTheSizeTheStateAndNamedSplitters) {
    // The outer splitter has three panes, the last being a splitter without an object name, which
    // the capture must leave out. The window owns the whole tree, so the returned pointer is valid
    // only as long as the window is.
    const auto build = [](QMainWindow& window) {
        auto* body = new QSplitter;
        body->setObjectName(QStringLiteral("body"));
        body->addWidget(new QWidget);
        body->addWidget(new QWidget);
        auto* unnamed = new QSplitter;
        unnamed->addWidget(new QWidget);
        unnamed->addWidget(new QWidget);
        body->addWidget(unnamed);
        window.setCentralWidget(body);
        return body;
    };
    QMainWindow first;
    QSplitter* body = build(first);
    first.resize(700, 500);
    first.show();
    // The sizes add up to the 700 pixels of the window, but the handles need room too, so Qt
    // adjusts them. The checks therefore compare with body->sizes() and not with these numbers.
    body->setSizes({150, 300, 250});
    QApplication::processEvents();
    const notagrille::WindowState state = notagrille::gui::capture_window_state(&first);
    EXPECT_EQ(QSize(state.width, state.height), QSize(700, 500));
    EXPECT_FALSE(state.maximized);
    // One entry means the unnamed splitter was skipped. The assertion also protects at("body"),
    // which throws when the key is missing.
    ASSERT_EQ(state.splitters.size(), 1u);
    const std::vector<int> sizes = state.splitters.at("body");
    EXPECT_EQ(QList<int>(sizes.begin(), sizes.end()), body->sizes());

    QMainWindow second;
    QSplitter* restored = build(second);
    // A different starting size, so that the checks below can pass only if the restore changes the
    // window.
    second.resize(400, 300);
    second.show();
    QApplication::processEvents();
    notagrille::gui::restore_window_state(&second, state);
    QApplication::processEvents();
    EXPECT_EQ(second.size(), QSize(700, 500));
    EXPECT_EQ(restored->sizes(), body->sizes());

    notagrille::WindowState other = state;
    other.splitters["body"] = {10, 20};  // two panes remembered, three now
    const QList<int> before = restored->sizes();
    notagrille::gui::restore_window_state(&second, other);
    QApplication::processEvents();
    EXPECT_EQ(restored->sizes(), before);
    // The pane count still does not match, yet the rest of the state must be applied. The flag is
    // tested with & because a window state can combine several flags.
    other.maximized = true;
    notagrille::gui::restore_window_state(&second, other);
    EXPECT_TRUE(second.windowState() & Qt::WindowMaximized);
}

TEST_F(AppTest, ClosingRemembersTheWindowAndTheNextStartMaximisesItAgain) {
    auto* body = window->findChild<QSplitter*>(QStringLiteral("body"));
    ASSERT_NE(body, nullptr);
    body->setSizes({500, 700});
    QApplication::processEvents();
    // Read back after the layout has settled, since the splitter may not grant exactly the widths
    // requested.
    const QList<int> sizes = body->sizes();
    // Nothing was edited, so no question about saving comes up. The window is read again below, so
    // closing it must not delete it.
    ASSERT_TRUE(window->close());
    notagrille::Mapping settings = notagrille::load_settings(home.path());
    notagrille::WindowState saved = notagrille::window_state_from_settings(settings);
    EXPECT_EQ(QSize(saved.width, saved.height), window->size());
    EXPECT_EQ(QList<int>(saved.splitters["body"].begin(), saved.splitters["body"].end()), sizes);

    // The flag is written to the settings file rather than obtained by maximising a window. It has
    // to be saved before start(), which reads it from there.
    saved.maximized = true;
    notagrille::store_window_state(settings, saved);
    notagrille::save_settings(settings, home.path());
    start();
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
}

// ---- FreeSpinBox --------------------------------------------------------------------------

TEST(FreeSpinBox, StepsWithinItsBoundsInItsDisplayFormat) {
    struct Case {
        double minimum, maximum, step;
        int decimals;
        const char* text;
        int steps;
        const char* expected;
    };
    // The step is applied before the bounds: 70 - 1 = 69 is brought down to 40, whereas limiting
    // first would give 39. Likewise 0.1 - 0.25 ends at 0.00, and 999.9 + 2 × 0.25 = 1000.4 at
    // 1000.00. Spaces around the number are ignored, and a decimal comma is read like a point but
    // written back as one.
    const Case cases[] = {
        {1, 40, 1, 0, "4", 1, "5"},
        {1, 40, 1, 0, "40", 1, "40"},  // no wrapping at the top
        {1, 40, 1, 0, "1", -1, "1"},   // nor at the bottom
        {1, 40, 1, 0, "70", -1, "40"},
        {1, 40, 1, 0, " 7 ", -3, "4"},
        {1, 40, 1, 0, "abc", 1, "1"},  // no number: back to the lower bound
        {1, 40, 1, 0, "", -1, "1"},
        {0, 1000, 0.25, 2, "0,5", 1, "0.75"},
        {0, 1000, 0.25, 2, "2", -1, "1.75"},
        {0, 1000, 0.25, 2, "0.1", -1, "0.00"},
        {0, 1000, 0.25, 2, "999.9", 2, "1000.00"},
    };
    for (const Case& c : cases) {
        FreeSpinBox spin(c.minimum, c.maximum, c.step, c.decimals);
        QSignalSpy stepped(&spin, &FreeSpinBox::stepped);
        spin.set_text_value(QString::fromUtf8(c.text));
        spin.stepBy(c.steps);
        EXPECT_EQ(spin.text_value(), QString::fromUtf8(c.expected)) << c.text << " " << c.steps;
        // The signal comes once per call of stepBy, whether it moves two steps or the text stays
        // the same, as with "40" at the top.
        EXPECT_EQ(stepped.count(), 1);
    }
}

TEST(FreeSpinBox, HoldsAnyTypedTextAndReportsEveryChange) {
    FreeSpinBox spin(1, 40, 1, 0);
    spin.show();
    QSignalSpy changes(&spin, &FreeSpinBox::textChanged);
    QSignalSpy returns(&spin, &FreeSpinBox::returnPressed);
    spin.setFocus();
    QTest::keyClicks(&spin, QStringLiteral("4x,5"));
    EXPECT_EQ(spin.text_value(), QStringLiteral("4x,5"));
    // One change per key, including the letter and the comma that a numeric field would refuse.
    EXPECT_EQ(changes.count(), 4);
    QTest::keyClick(&spin, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1);
    spin.set_text_value(QStringLiteral("7"));
    // Setting the text from code is reported as well, and just once.
    EXPECT_EQ(changes.count(), 5);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.text_value(), QStringLiteral("8"));
    // Losing the focus is when a spin box may rewrite its text, so the text is checked again after
    // it.
    spin.clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(spin.text_value(), QStringLiteral("8"));
}

TEST(FreeSpinBox, TheWheelNeverChangesTheText) {
    FreeSpinBox spin(1, 40, 1, 0);
    spin.resize(80, 30);
    spin.show();
    spin.set_text_value(QStringLiteral("12"));
    const QPointF inside(10, 10);
    // An angle delta of 120 is one notch upwards, which would take an ordinary spin box from 12 to
    // 13. sendEvent delivers it directly, so no event loop has to run before the check.
    QWheelEvent wheel(inside, spin.mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&spin, &wheel);
    EXPECT_EQ(spin.text_value(), QStringLiteral("12"));
}

TEST(FreeSpinBox, WidthFollowsTheCharacterCount) {
    FreeSpinBox narrow(1, 40, 1, 0), wide(1, 40, 1, 0);
    narrow.set_width_chars(5);
    wide.set_width_chars(10);
    const int char_width = narrow.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    EXPECT_GE(narrow.minimumWidth(), 5 * char_width);
    // Subtracting cancels what both fields have in common, such as frame and arrows, and leaves
    // the 10 - 5 = 5 extra characters.
    EXPECT_EQ(wide.minimumWidth() - narrow.minimumWidth(), 5 * char_width);
}

// A width in characters is measured again when the font changes (a new font, or the same one at
// another screen resolution), for a field that measured it and for one given another's measure.
TEST(FreeSpinBox, WidthFollowsAFontChange) {
    FreeSpinBox measured(1, 40, 1, 0), given(1, 40, 1, 0);
    measured.set_width_chars(8);
    const int before = measured.minimumWidth();
    // This field receives the width already computed by the other, along with the key that goes
    // with it, instead of measuring for itself.
    given.set_width_chars(8, before, measured.width_key());
    QFont larger = measured.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    for (FreeSpinBox* spin : {&measured, &given}) {
        const int char_width = spin->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        // setFont sends the font change event before it returns, so the new width can be read
        // without processing events.
        spin->setFont(larger);
        const int larger_char_width = spin->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        // Guards the test itself: if doubling the point size did not widen the digits, the next
        // check would prove nothing.
        ASSERT_GT(larger_char_width, char_width);
        // At least the growth of 8 characters is required, not exactly that, because other parts
        // of the width may grow with the font too.
        EXPECT_GE(spin->minimumWidth() - before, 8 * (larger_char_width - char_width));
    }
    EXPECT_EQ(given.minimumWidth(), measured.minimumWidth());
}

TEST_F(Screenshots, Startup) {
    screenshot("startup");
}
