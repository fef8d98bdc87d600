// A long random editing session in the real window, from a fixed seed: structure commands, typed
// text, head counts, class-list imports, mode switches, student edits, Undo, Redo, New, Save and
// Open, with every dialog answered at random. After each action the window must still agree with
// its project. NOTAGRILLE_SOAK_ACTIONS sets the number of actions (2,000 by default, about a
// minute; 300 under the sanitizers, which make each action several times slower; 5,000 or
// 100,000 for the longer runs of `make soak`) and NOTAGRILLE_SOAK_SEED the seed.

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "card_helpers.h"
#include "core/base/text.h"
#include "core/storage/storage.h"
#include "gui/dialogs.h"
#include "gui/exercise_card.h"
#include "gui/free_spin_box.h"
#include "gui/scrolled_frame.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

namespace fs = std::filesystem;
using gui::ExerciseCard;
using gui::FreeSpinBox;

// An unset variable and an empty one both give the fallback. strtol reads the leading digits and
// ignores the rest, so "5000x" gives 5000, while text that starts with no number gives 0 and not
// the fallback.
long environment_number(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    return std::strtol(text, nullptr, 10);
}

// The actions, the dialog answers and the choice of checks all draw from one generator, so a seed
// stands for one exact sequence of draws. Adding, removing or reordering a draw changes the
// session that follows it. The standard fixes the output of mt19937 but not that of
// uniform_int_distribution, so another standard library may play a different session from the same
// seed.
class Random {
  public:
    explicit Random(unsigned seed) : generator_(seed) {}
    // A number in [0, n).
    int below(int n) {
        // The distribution needs its low bound not above its high one, so n <= 0 must not reach
        // it. The 0 returned then is not a valid index: callers that index a list check for an
        // empty one themselves.
        return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(generator_);
    }
    // Both ends are included: between(1, 8) is 1 + below(8), so 1 to 8. If high is under low the
    // result is low.
    int between(int low, int high) { return low + below(high - low + 1); }
    // below(100) gives 0 to 99, so chance(15) is true for 0 to 14, which is 15 values out of 100.
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        // The list must not be empty, since below(0) gives 0 and items[0] would then be read out
        // of range. The reference returned points into the list.
        return items[size_t(below(int(items.size())))];
    }

  private:
    std::mt19937 generator_;
};

const std::vector<QString> TITLES = {
    "Devoir n°3",
    "",
    "   ",
    QStringLiteral("\u00a0"),
    "Contrôle — chapitre 2",
    "=SUM(A1:A3)",
    "Straße",
    "日本語の試験",
    "a\tb",
    "Devoir surveillé de mathématiques, seconde B",
    "x",
    "\"quoted\"",
    "+33 6",
};
const std::vector<QString> NAMES = {
    "EXERCICE 1", "EXERCICE 7",       "",
    "  ",         "Géométrie",        "Fonctions affines",
    "=1+1",       "Exercice bonus ⧉", "ÉTUDE DE CAS",
    "@cmd",       "Partie A",
};
// "Q1" or "Q9" may land in any row. The model keeps such a label as typed until a snapshot is
// loaded, which renumbers it; the Undo checks therefore compare with a renumbered copy.
const std::vector<QString> LABELS = {
    "Q1", "Q9", "", "  ", "Q2a", "Q12b", "1.a", "=1+1", "Question ＋", "Qz", "-2", "Bonus",
};
// Nothing here says which texts are valid: check_window puts the field's text through is_points
// and expects an error key or a matching model value accordingly. A new spelling can be added
// without touching the check.
const std::vector<QString> POINTS = {
    "0",    "0.5", "1,25", "2",   "1000", "1000.01", "-1",    "-0",   "abc", "",   " 3 ",
    "１２", "1_0", "1__0", "nan", "inf",  "1e3",     "1e400", "0x10", "3.",  ".5", "12,5,1",
};
// Shared by the exercise count, the question counts and the head count, whose limits differ, so
// the same text may be accepted in one field and refused in another.
const std::vector<QString> COUNTS = {
    "0",   "1",   "2",   "3",   "4", "5",   "12", "40", "41",  "99",  "100",
    "101", "500", "501", "abc", "",  " 7 ", "+3", "-2", "1_0", "2.5", "１２",
};
// The first three pairs differ only in case and spaces. The pairs with a blank half make
// normalised() return nothing, whereas edit_cell types either half into a cell just as it is
// written here.
const std::vector<std::pair<std::string, std::string>> PEOPLE = {
    {"Dupont", "Marie"}, {"DUPONT", "marie"},        {" dupont ", " Marie"},
    {"Martin", "Léa"},   {"de la Fontaine", "Jean"}, {"Öztürk", "Ayşe"},
    {"Nguyen", "Văn"},   {"Straße", "Jörg"},         {"  ", "Paul"},
    {"Bernard", ""},     {"Petit", "Lucas  Jr"},     {"Lefèvre", "Chloé"},
};

// The window's own dialog turned into what the real one returns: names collapsed and trimmed,
// the last name upper-cased; nothing when a name is empty (the real dialog would stay open).
std::optional<Student> normalised(const std::string& last, const std::string& first) {
    // Spaces are collapsed before the test for emptiness, so a last name of two spaces counts as
    // missing. " dupont " with " Marie" becomes DUPONT, Marie, the same student as the first pair
    // of PEOPLE; the case of the first name is kept.
    const std::string l = collapse_spaces(last), f = collapse_spaces(first);
    if (l.empty() || f.empty())
        return std::nullopt;
    return Student(to_upper(l), f);
}

// Answers every dialog from the seeded generator.
class RandomDialogs : public gui::Dialogs {
  public:
    // The generator is held by reference and shared with the actions of Soak, so it must outlive
    // any dialog shown through this object.
    RandomDialogs(Random& random, fs::path folder) : random_(random), folder_(std::move(folder)) {}

    std::vector<QString> lists;     // class lists offered to the import dialog
    // A name enters this list when save_file hands it out, before the window has written anything
    // under it.
    std::vector<QString> projects;  // project files saved so far, offered to the open dialog
    std::map<QString, int> titles;  // every box shown, by title
    // Collected here and turned into test failures at the end of run(), so an unexpected box does
    // not stop the session at the step that raised it.
    std::vector<QString> unexpected_errors;

    void warning(QWidget*, const QString& title, const QString&) override { ++titles[title]; }
    void error(QWidget*, const QString& title, const QString& message) override {
        ++titles[title];
        // The generated lists include broken ones; a failure to save or open our own files is a
        // fault. A save refused for field errors shows them.
        if (title != "Import impossible" && title != "Éléments à corriger")
            unexpected_errors.push_back(title + " : " + message);
    }
    void info(QWidget*, const QString& title, const QString&) override { ++titles[title]; }
    bool ask_yes_no(QWidget*, const QString& title, const QString&) override {
        ++titles[title];
        return random_.chance(50);
    }
    std::optional<bool> ask_yes_no_cancel(QWidget*, const QString& title, const QString&) override {
        ++titles[title];
        // One chance in three for each answer: 0 is yes, 1 is no and 2 is cancel, returned as an
        // empty optional.
        const int answer = random_.below(3);
        return answer == 2 ? std::nullopt : std::optional<bool>(answer == 0);
    }
    bool ask_ok_cancel(QWidget*, const QString& title, const QString&) override {
        ++titles[title];
        return random_.chance(50);
    }
    std::optional<int> ask_integer(QWidget*, const QString& title, const QString&, int minimum,
                                   int maximum, int) override {
        ++titles[title];
        if (random_.chance(15))
            return std::nullopt;
        // At most seven values, counted from the minimum: a range of 2 to 500 gives 2 to 8. This
        // keeps one answer from asking for hundreds of items.
        return random_.between(minimum, std::min(maximum, minimum + 6));
    }
    QString open_file(QWidget*, const QString& title, const QString&,
                      const QList<gui::FileFilter>&) override {
        ++titles[title];
        // The title alone tells a project from a class list, so this text must match the window's
        // own title for the Open dialog. Under another title, the answer would come from the class
        // lists.
        const std::vector<QString>& pool = title == "Ouvrir un projet" ? projects : lists;
        // The test for an empty pool comes first because pick() needs at least one item. Before
        // the first save there is no project to offer, and the dialog returns an empty name.
        if (pool.empty() || random_.chance(15))
            return {};
        return random_.pick(pool);
    }
    QString save_file(QWidget*, const QString& title, const QString&, const QString&,
                      const QString&, const QList<gui::FileFilter>&) override {
        ++titles[title];
        if (random_.chance(25))
            return {};
        // Eight names are used in turn: the ninth save has saves_ at 8, and 8 % 8 is 0, so it
        // returns to projet_0. Later saves thus overwrite files that exist, and the search below
        // keeps a reused name from being listed twice.
        const fs::path path = folder_ / ("projet_" + std::to_string(saves_++ % 8) + ".ng.json");
        const QString text = QString::fromStdString(path.string());
        if (std::find(projects.begin(), projects.end(), text) == projects.end())
            projects.push_back(text);
        return text;
    }
    QStringList open_files(QWidget*, const QString& title, const QString&,
                           const QList<gui::FileFilter>&) override {
        ++titles[title];
        return {};
    }
    QString choose_folder(QWidget*, const QString& title, const QString&) override {
        ++titles[title];
        return {};
    }

  private:
    Random& random_;
    fs::path folder_;
    // Counts the names handed out, not the files written; a cancelled dialog does not advance it.
    int saves_ = 0;
};

// The temporary stream closes at the end of the statement, so the file is complete when the
// function returns. Binary mode keeps line ends and non-UTF-8 bytes exactly as given.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Class lists of every kind the import meets: good, with duplicates and incomplete rows, over
// the cap, empty, in Windows-1252, tab-separated, of an unknown format, missing.
std::vector<QString> write_class_lists(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    files.push_back({"classe.csv", "Nom;Prénom\nDUPONT;Marie\nMartin;Léa\nPetit;Lucas\n"});
    // "dupont; marie " repeats the first student in another case and with spaces; the next two
    // rows lack a last name and a first name.
    files.push_back({"doublons.csv",
                     "Nom;Prénom\nDupont;Marie\ndupont; marie \n;Paul\nBernard;\nLefèvre;Chloé\n"});
    std::string big = "Nom,Prénom\n";
    // The last names all differ, so no two rows name the same student even though the seven first
    // names come round again. The size of the list therefore does not shrink by removing
    // duplicates.
    for (int i = 0; i < 520; ++i)
        big += "Eleve" + std::to_string(i) + ",Prenom" + std::to_string(i % 7) + "\n";
    files.push_back({"grande.csv", big});
    files.push_back({"vide.csv", "Nom;Prénom\n"});
    // A hexadecimal escape takes in all the hex digits that follow it. Each one here is followed
    // by a letter outside a to f; in a new name with such a letter, the literal would have to be
    // split after the escape.
    files.push_back({"latin1.csv", "Nom;Prénom\nL\xe9vy;\xc9lodie\nNo\xebl;Ana\xefs\n"});
    files.push_back({"onglets.tsv", "NOM\tPrénom\nÖztürk\tAyşe\nNguyen\tVăn\n"});
    files.push_back({"liste.txt", "Nom;Prénom\nRoux;Inès\n"});
    files.push_back({"notes.pdf", "%PDF-1.4\n"});
    // The explicit length must match the literal: two letters, two escaped bytes and the seven
    // letters of "garbage" make 11.
    files.push_back({"binaire.xlsx", std::string("PK\x03\x04garbage", 11)});
    std::vector<QString> paths;
    for (const auto& [name, bytes] : files) {
        write_bytes(folder / name, bytes);
        paths.push_back(QString::fromStdString((folder / name).string()));
    }
    // This path is offered like the others but no file is written for it, so the import also meets
    // a name that leads nowhere.
    paths.push_back(QString::fromStdString((folder / "absente.csv").string()));
    return paths;
}

// run() draws an action, the action works the window's own widgets, and the checks then compare
// what the widgets show with the project. Pointers to cards are fetched anew by each action,
// because an action may rebuild or delete the cards.
class Soak : public AppTest {
  protected:
    void run(long actions, unsigned seed);

    // ---- actions ----
    void type_into(QLineEdit* entry, const QString& text);
    void type_into(FreeSpinBox* spin, const QString& text);
    QString count_text();
    ExerciseCard* some_card();
    ExerciseCard* some_open_card();
    void edit_title();
    void choose_palette();
    void edit_exercise_name();
    void edit_question_label();
    void edit_question_points();
    void apply_exercise_count();
    void apply_question_count();
    void click_card_button(const QString& text, bool open_only = false);
    void click_question_button(const QString& what);
    void toggle_card();
    void edit_head_count();
    void switch_mode();
    void import_list();
    void select_students();
    void edit_cell();

    // ---- invariants ----
    void check_window(long step);
    void check_undo_redo(long step);
    void check_field_revert(long step);
    void check_save_load(long step);

    // RandomDialogs refers to this object, so run() creates it first and it must not be replaced
    // while the window can still show a dialog.
    std::unique_ptr<Random> random;
    std::shared_ptr<RandomDialogs> answers;
    TempDir files;
    // Times each action was drawn, by name. It also counts draws where the action found nothing to
    // do, such as a head count edit while the named list is in use.
    std::map<std::string, int> done;
    int undo_redo_checked = 0;
    int steps_with_waiting_cards = 0;
    // Each check loads the project twice: a share of the actions keeps the run short.
    int undo_redo_percent = 20;
    int save_load_checked = 0;
};

// Key presses carrying each character; QTest's own keyClicks knows only ASCII.
void type_keys(QWidget* widget, const QString& text) {
    // The loop goes by UTF-16 unit, which is enough for the texts above. A character outside the
    // basic plane would be sent as two separate halves.
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The two ways are not the same to the window: QLineEdit emits textChanged for both, but
// textEdited only for what is typed by key.
void Soak::type_into(QLineEdit* entry, const QString& text) {
    if (random->chance(50)) {
        entry->setText(text);
    } else {
        // Keystroke by keystroke, each one notifying the window.
        entry->selectAll();
        // With the old text selected, the first key replaces it. An empty text has no first key,
        // so Backspace removes the selection instead.
        if (text.isEmpty())
            QTest::keyClick(entry, Qt::Key_Backspace);
        else
            type_keys(entry, text);
    }
}

// The value goes in as text because many entries of POINTS and COUNTS, such as "abc", are no
// number at all. As with the line edits, half the entries are made at once and half by key.
void Soak::type_into(FreeSpinBox* spin, const QString& text) {
    if (random->chance(50)) {
        spin->set_text_value(text);
    } else {
        spin->selectAll();
        if (text.isEmpty())
            QTest::keyClick(spin, Qt::Key_Backspace);
        else
            type_keys(spin, text);
    }
}

// About 60 in 100 counts are between 1 and 8, which keeps the project at a workable size. The
// others come from COUNTS, where extremes like 501 and unreadable texts stand.
QString Soak::count_text() {
    if (random->chance(60))
        return QString::number(random->between(1, 8));
    return random->pick(COUNTS);
}

// A card the teacher can reach: one still waiting to be built is not shown yet.
ExerciseCard* Soak::some_card() {
    // Returns null when no card is built yet, which callers must test for.
    std::vector<ExerciseCard*> shown;
    for (ExerciseCard* c : cards(app))
        if (!c->pending())
            shown.push_back(c);
    if (shown.empty())
        return nullptr;
    return shown[size_t(random->below(int(shown.size())))];
}

// Needed by the actions that work on a question, since a folded card hides its rows. Null when all
// the cards are folded or waiting.
ExerciseCard* Soak::some_open_card() {
    std::vector<ExerciseCard*> open;
    for (ExerciseCard* c : cards(app))
        if (!c->pending() && !c->exercise().collapsed)
            open.push_back(c);
    if (open.empty())
        return nullptr;
    return open[size_t(random->below(int(open.size())))];
}

void Soak::edit_title() {
    type_into(title_entry(app), random->pick(TITLES));
}

void Soak::choose_palette() {
    palette_combo(app)->setCurrentIndex(random->below(palette_combo(app)->count()));
    // Setting the index from code does not emit textActivated, which QComboBox keeps for a choice
    // made by the user, so the signal is sent by hand. Without it, code that listens to that
    // signal would not hear of the choice.
    emit palette_combo(app)->textActivated(palette_combo(app)->currentText());
}

void Soak::edit_exercise_name() {
    if (ExerciseCard* c = some_card())
        type_into(c->name_entry, random->pick(NAMES));
}

void Soak::edit_question_label() {
    ExerciseCard* c = some_open_card();
    if (!c)
        return;
    // For an exercise without questions below(0) still gives 0, a row that does not exist; the
    // test on the field then ends the action.
    const int q = random->below(int(c->exercise().questions.size()));
    if (QLineEdit* field = label_field(app, c->index(), q))
        type_into(field, random->pick(LABELS));
}

void Soak::edit_question_points() {
    ExerciseCard* c = some_open_card();
    if (!c)
        return;
    const int q = random->below(int(c->exercise().questions.size()));
    FreeSpinBox* field = points_field(app, c->index(), q);
    if (!field)
        return;
    // The step starts from whatever text an earlier action left in the field, which may be out of
    // range or no number.
    if (random->chance(25))
        field->stepBy(random->chance(50) ? 1 : -1);
    else
        type_into(field, random->pick(POINTS));
}

void Soak::apply_exercise_count() {
    // The text is typed first, then confirmed by the button, by Return or by a step up or down.
    // Whatever was typed, check_window expects the field to read as the current number of
    // exercises afterwards, so a refused "abc" may not stay there.
    type_into(exercise_count_spin(app), count_text());
    switch (random->below(3)) {
        case 0:
            apply_exercise_count_button(app)->click();
            break;
        case 1:
            QTest::keyClick(exercise_count_spin(app), Qt::Key_Return);
            break;
        default:
            exercise_count_spin(app)->stepBy(random->chance(50) ? 1 : -1);
            break;
    }
}

void Soak::apply_question_count() {
    ExerciseCard* c = some_card();
    if (!c)
        return;
    FreeSpinBox* spin = c->question_count_spin;
    type_into(spin, count_text());
    if (cards(app).empty() || cards(app)[size_t(c->index())] != c)
        return;  // the typing itself cannot rebuild, but stay safe
    switch (random->below(3)) {
        case 0:
            button(c, "Appliquer")->click();
            break;
        case 1:
            QTest::keyClick(spin, Qt::Key_Return);
            break;
        default:
            spin->stepBy(random->chance(50) ? 1 : -1);
            break;
    }
}

void Soak::click_card_button(const QString& text, bool open_only) {
    if (ExerciseCard* c = open_only ? some_open_card() : some_card()) {
        QPushButton* b = button(c, text);
        // ASSERT leaves only this function. run() learns of the failure through HasFailure() after
        // the window check and stops there.
        ASSERT_NE(b, nullptr) << text.toStdString();
        b->click();
    }
}

void Soak::click_question_button(const QString& what) {
    ExerciseCard* c = some_open_card();
    if (!c)
        return;
    const int q = random->below(int(c->exercise().questions.size()));
    // The button is found by its accessible name, in which places count from 1: q = 0 on the card
    // of index 2 looks for "Supprimer la question 1 de l'exercice 3". The click may rebuild the
    // card, so neither pointer is used after it.
    auto* b = named<QPushButton>(c, QStringLiteral("%1 la question %2 de l'exercice %3")
                                        .arg(what)
                                        .arg(q + 1)
                                        .arg(c->index() + 1));
    ASSERT_NE(b, nullptr) << what.toStdString();
    b->click();
}

void Soak::toggle_card() {
    if (ExerciseCard* c = some_card())
        c->toggle_button->click();
}

void Soak::edit_head_count() {
    // The field can only be typed into while the anonymous frame shows.
    if (app->project().student_mode != MODE_ANONYMOUS)
        return;
    // One time in five the count is stepped. Otherwise it is typed, half the time as a plain
    // number from 1 to 60 and half the time from COUNTS, where a bad entry must raise the
    // "student-count" error that check_window looks for.
    if (random->chance(20))
        student_count_spin(app)->stepBy(random->chance(50) ? 1 : -1);
    else
        type_into(student_count_spin(app), random->chance(50)
                                               ? QString::number(random->between(1, 60))
                                               : random->pick(COUNTS));
}

// The target is drawn without looking at the current mode, so about half the clicks fall on the
// button that is already checked.
void Soak::switch_mode() {
    (random->chance(50) ? anonymous_radio(app) : named_radio(app))->click();
}

void Soak::import_list() {
    if (app->project().student_mode != MODE_NAMED)
        return;
    import_button(app)->click();
}

void Soak::select_students() {
    student_list(app)->clearSelection();
    const QAbstractItemModel* model = student_list(app)->model();
    const int rows = model->rowCount();
    // Zero is a possible draw, so Edit and Delete are also pressed with nothing selected. The same
    // row may be drawn twice, which leaves fewer rows selected than picks.
    const int picks = rows == 0 ? 0 : random->between(0, std::min(rows, 4));
    for (int i = 0; i < picks; ++i)
        student_list(app)->selectionModel()->select(
            model->index(random->below(rows), 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The in-place editor opens on a double-click of a name or a first name, as the teacher opens it.
void Soak::edit_cell() {
    QTreeView* list = student_list(app);
    const int rows = list->model()->rowCount();
    if (app->project().student_mode != MODE_NAMED || rows == 0)
        return;
    // The tab is brought to the front and the list scrolled to its top, since the cell is taken
    // from the first five rows and has to be on screen for editing.
    notebook(app)->setCurrentIndex(0);
    list->scrollToTop();
    const QModelIndex cell =
        list->model()->index(random->below(std::min(rows, 5)), random->below(2));
    list->setCurrentIndex(cell);
    list->edit(cell);
    // The view gives the open editor as the widget of that cell. If no editor opened there is
    // nothing to type into.
    auto* editor = qobject_cast<QLineEdit*>(list->indexWidget(cell));
    if (!editor)
        return;
    const auto& person = random->pick(PEOPLE);
    // Either half of a pair may go into either column, and some halves are blank, so the cell also
    // receives texts that make no valid name.
    editor->setText(QString::fromStdString(random->chance(50) ? person.first : person.second));
    switch (random->below(3)) {
        case 0:
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        case 1:
            QTest::keyClick(editor, Qt::Key_Escape);
            break;
        default:
            list->setFocus();  // the focus leaves it
            break;
    }
}

// ---- invariants ----------------------------------------------------------------------------

std::string where(long step) {
    return "after action " + std::to_string(step);
}

// begin and end come from two separate calls, so field_errors() has to return a reference to one
// container and not a copy.
bool has_key(const gui::NotagrilleApp* app, const std::string& key) {
    return std::any_of(app->document().field_errors().begin(), app->document().field_errors().end(),
                       [&](const auto& e) { return e.first == key; });
}

bool is_points(const QString& text, double* value) {
    try {
        *value = parse_number(text.toStdString());
        // A NaN fails both comparisons and is refused like any value out of range. The value is
        // meaningful only when the function returns true: a text that makes parse_number throw
        // leaves it as it was.
        return *value >= 0 && *value <= MAX_POINTS_PER_QUESTION;
    } catch (const std::exception&) {
        return false;
    }
}

// ASSERT guards the sizes and pointers that later lines rely on for indexing; EXPECT is used where
// the rest can still be checked, so one bad step may report several differences.
void Soak::check_window(long step) {
    const Project& project = app->project();
    const std::string at = where(step);

    // Cards: one live card per exercise, in order, showing the model.
    ASSERT_EQ(cards(app).size(), project.exercises.size()) << at;
    // The search also finds cards that were dropped from the window's list but still sit in the
    // area, which the comparison of the list above cannot show.
    const auto live = exercise_area(app)->content()->findChildren<ExerciseCard*>();
    ASSERT_EQ(live.size(), qsizetype(project.exercises.size())) << at << ": cards left behind";
    std::set<std::string> label_or_points_keys;
    bool waiting = false;
    for (size_t e = 0; e < project.exercises.size(); ++e) {
        const ExerciseCard* c = cards(app)[e];
        const Exercise& exercise = project.exercises[e];
        // The addresses are compared, not the contents. A card that refers to a copy, or to the
        // place an exercise had before the list was rebuilt, would fail here even with the same
        // values.
        ASSERT_EQ(&c->exercise(), &exercise) << at << ", card " << e;
        ASSERT_EQ(c->index(), int(e)) << at;
        EXPECT_EQ(c->title(), QStringLiteral("EXERCICE %1").arg(e + 1)) << at;
        if (c->pending()) {
            waiting = true;
            // Built later by the event loop for the exercise it then shows: hidden and empty now.
            EXPECT_TRUE(c->isHidden()) << at << ", waiting card " << e;
            EXPECT_TRUE(c->findChildren<QWidget*>().isEmpty()) << at << ", waiting card " << e;
            continue;
        }
        EXPECT_EQ(c->name_entry->text().toStdString(), exercise.name) << at << ", card " << e;
        // The card's fields by accessible name, found once; a folded card's rows are hidden.
        QHash<QString, QLineEdit*> label_fields;
        QHash<QString, FreeSpinBox*> points_fields;
        // isVisibleTo(c) asks only whether something between the field and the card is hidden, so
        // a card scrolled out of view or not on screen gives the same answer.
        for (QLineEdit* entry : c->findChildren<QLineEdit*>())
            if (entry->accessibleName().startsWith("Libellé ") && entry->isVisibleTo(c))
                label_fields.insert(entry->accessibleName(), entry);
        for (FreeSpinBox* spin : c->findChildren<FreeSpinBox*>())
            if (spin->accessibleName().startsWith("Barème ") && spin->isVisibleTo(c))
                points_fields.insert(spin->accessibleName(), spin);
        const int rows = int(label_fields.size());
        if (exercise.collapsed) {
            EXPECT_EQ(rows, 0) << at << ", collapsed card " << e;
            continue;
        }
        ASSERT_EQ(rows, int(exercise.questions.size())) << at << ", card " << e;
        for (int q = 0; q < rows; ++q) {
            const Question& question = exercise.questions[size_t(q)];
            // Error keys count from 0, unlike the names shown: the third question of the second
            // exercise has the suffix "1-2".
            const std::string suffix = std::to_string(e) + "-" + std::to_string(q);
            QLineEdit* label = label_fields.value("Libellé " + place(int(e), q));
            // Taken by place and not by name: two questions with the same label in one exercise
            // have points fields of the same accessible name, and points_fields keeps just one of
            // them.
            auto* points =
                qobject_cast<FreeSpinBox*>(c->control({gui::CardControl::question_points, q}));
            ASSERT_TRUE(label && points) << at;
            // Named after the question's label, or its place while the label is blank.
            const QString shown_label = label->text().trimmed();
            EXPECT_EQ(
                points->accessibleName(),
                shown_label.isEmpty()
                    ? QStringLiteral("Barème de la question %1, exercice %2").arg(q + 1).arg(e + 1)
                    : QStringLiteral("Barème de %1, exercice %2").arg(shown_label).arg(e + 1))
                << at;
            EXPECT_TRUE(points_fields.contains(points->accessibleName())) << at;
            EXPECT_EQ(label->text().toStdString(), question.label) << at << " " << suffix;
            // A rebuild drops the label keys; the model's validation reports empty labels then.
            if (has_key(app, "question-label-" + suffix)) {
                EXPECT_TRUE(trim(question.label).empty()) << at << " " << suffix;
            }
            double value = 0;
            const bool valid = is_points(points->text_value(), &value);
            // This holds both ways: an unreadable or out-of-range text must have its key, and a
            // valid one must not. The model is compared only for valid text, since it has no
            // number to match "abc".
            EXPECT_EQ(has_key(app, "question-points-" + suffix), !valid)
                << at << " " << suffix << " « " << points->text_value().toStdString() << " »";
            if (valid) {
                EXPECT_EQ(value, question.points)
                    << at << " " << suffix << ": the field and the model disagree";
            }
        }
    }
    // Counts steps, not cards: a step with five waiting cards adds 1. The summary prints it to
    // show how often the session met cards still to be built.
    steps_with_waiting_cards += waiting ? 1 : 0;
    // The count field holds the current number, possibly as typed (" 7 " when 7 were asked).
    EXPECT_EQ(parse_whole_number(exercise_count_spin(app)->text_value().toStdString()),
              (long long)project.exercises.size())
        << at << " « " << exercise_count_spin(app)->text_value().toStdString() << " »";

    // Title, mode and head count.
    EXPECT_EQ(title_entry(app)->text().toStdString(), project.title) << at;
    const bool anonymous = project.student_mode == MODE_ANONYMOUS;
    EXPECT_EQ(anonymous_radio(app)->isChecked(), anonymous) << at;
    // isHidden() reports a frame hidden on its own account, so the result does not depend on which
    // tab is in front.
    EXPECT_EQ(anonymous_frame(app)->isHidden(), !anonymous) << at;
    EXPECT_EQ(named_frame(app)->isHidden(), anonymous) << at;
    const auto count = parse_whole_number(student_count_spin(app)->text_value().toStdString());
    const bool count_valid = count && *count >= 1 && *count <= MAX_STUDENTS;
    // In named mode the key must be absent whatever the field holds, because the head count is
    // then not in use.
    EXPECT_EQ(has_key(app, "student-count"), anonymous && !count_valid) << at;
    if (anonymous && count_valid) {
        EXPECT_EQ(*count, project.anonymous_count) << at;
    }

    // The list view mirrors the students.
    const QAbstractItemModel* list = student_list(app)->model();
    ASSERT_EQ(list->rowCount(), int(project.students.size())) << at;
    for (size_t i = 0; i < project.students.size(); ++i) {
        const auto text = [&](int column) {
            return list->index(int(i), column).data().toString().toStdString();
        };
        EXPECT_EQ(text(0), project.students[i].last_name()) << at;
        EXPECT_EQ(text(1), project.students[i].first_name()) << at;
    }
    EXPECT_LE(project.students.size(), size_t(MAX_STUDENTS)) << at;

    // Error list: field errors in registry order, then the model's messages, no repeats; each
    // key once.
    std::set<std::string> keys;
    // A vector searched in order, not a set, because the order of the messages is part of the
    // check. Field messages A, B, A followed by model messages B, C must give A, B, C.
    std::vector<std::string> expected;
    for (const auto& [key, message] : app->document().field_errors()) {
        EXPECT_TRUE(keys.insert(key).second) << at << ": key twice " << key;
        if (std::find(expected.begin(), expected.end(), message) == expected.end())
            expected.push_back(message);
    }
    for (const std::string& message : project.errors())
        if (std::find(expected.begin(), expected.end(), message) == expected.end())
            expected.push_back(message);
    EXPECT_EQ(app->all_errors(), expected) << at;
    for (const auto& key : keys) {
        // Question keys name a row that exists and shows (collapsing drops them).
        if (!key.starts_with("question-"))
            continue;
        int e = -1, q = -1;
        // Reads the two numbers at the end of the key. In "question-points-1-2" the last hyphen is
        // at 17 and the one before at 15, so the scan starts at 16 on "1-2" and gives e = 1, q =
        // 2. If no number is read, e stays at -1 and the next ASSERT fails.
        std::sscanf(key.c_str() + key.rfind('-', key.rfind('-') - 1) + 1, "%d-%d", &e, &q);
        ASSERT_TRUE(e >= 0 && e < int(project.exercises.size())) << at << " " << key;
        EXPECT_FALSE(project.exercises[size_t(e)].collapsed) << at << " " << key;
        EXPECT_LT(q, int(project.exercises[size_t(e)].questions.size())) << at << " " << key;
    }

    // Change tracking: an unmodified project is the saved one; with no commit pending the
    // newest history entry is the window's state.
    const Mapping now = to_dict(project);
    // Checked in one direction: a project marked as modified is not required to differ from the
    // saved one.
    if (!app->is_modified()) {
        EXPECT_EQ(now, app->document().saved_snapshot())
            << at << ": unmodified but not the saved state";
    }
    EXPECT_EQ(window_of(app)->windowTitle().contains(" *"), app->is_modified()) << at;
    ASSERT_FALSE(app->document().history().empty()) << at;
    EXPECT_LE(app->document().history().size(), size_t(100)) << at;
    // While an edit waits for its delay, the newest entry may rightly be older than the project,
    // so the comparison is left out.
    if (!app->document().edit_pending()) {
        EXPECT_EQ(app->document().history().back(), now)
            << at << ": an edit never reached the history";
    }
}

// With a field in error, Undo only puts the fields back to the model: the errors go, and the
// model, the history and the redo list stay as they were.
void Soak::check_field_revert(long step) {
    // The renumbering is done on a copy, so that the expected state is ready before the click
    // without touching the window's project.
    Project renumbered = app->project();
    renumbered.renumber_standard_labels();
    const Mapping before = to_dict(renumbered);
    const size_t history = app->document().history().size();
    const size_t redo = app->document().redo_history().size();
    const bool pending = app->document().edit_pending();
    undo_button(app)->click();
    EXPECT_TRUE(app->document().field_errors().empty()) << where(step);
    EXPECT_EQ(to_dict(app->project()), before) << where(step) << ": the revert changed the model";
    EXPECT_EQ(app->document().redo_history().size(), redo) << where(step);
    EXPECT_EQ(app->document().history().size(), history) << where(step);
    // An edit still waiting, before the click or after it, would explain a difference from the
    // newest entry, so the last comparison needs both to be clear.
    if (!pending && !app->document().edit_pending()) {
        EXPECT_EQ(app->document().history().back(), to_dict(app->project()))
            << where(step) << ": the next Undo would take the revert for an edit";
    }
}

// Undo then Redo must come back to the same snapshot. The collapse flags, which no snapshot
// holds, are put back afterwards.
void Soak::check_undo_redo(long step) {
    if (!app->document().field_errors().empty()) {
        check_field_revert(step);
        return;
    }
    // Commits a waiting edit first, so that the sizes read below already include it and the click
    // on Undo removes one known entry.
    app->commit_pending_edit();
    // The newest entry is the current state, so Undo needs a second one to go back to.
    if (app->document().history().size() < 2)
        return;
    // Loading renumbers standard labels typed out of order: compare with that form.
    Project renumbered = app->project();
    renumbered.renumber_standard_labels();
    const Mapping before = to_dict(renumbered);
    const size_t history = app->document().history().size();
    const size_t redo = app->document().redo_history().size();
    std::vector<bool> collapsed;
    for (const Exercise& e : app->project().exercises)
        collapsed.push_back(e.collapsed);

    undo_button(app)->click();
    // With 5 entries and an empty redo list, Undo must leave 4 and 1, and Redo must bring back 5
    // and 0. These are ASSERTs because a wrong count means the two clicks did not do the steps
    // compared below.
    ASSERT_EQ(app->document().history().size(), history - 1) << where(step);
    ASSERT_EQ(app->document().redo_history().size(), redo + 1) << where(step);
    EXPECT_EQ(app->document().history().back(), to_dict(app->project())) << where(step);
    redo_button(app)->click();
    ASSERT_EQ(to_dict(app->project()), before) << where(step) << ": Undo then Redo";
    EXPECT_EQ(app->document().history().size(), history) << where(step);
    EXPECT_EQ(app->document().redo_history().size(), redo) << where(step);
    EXPECT_EQ(app->is_modified(), before != app->document().saved_snapshot()) << where(step);

    // The indexes still fit: the ASSERT after Redo has shown the same project as before, hence the
    // same number of exercises.
    for (size_t i = 0; i < collapsed.size(); ++i)
        app->document().set_collapsed(int(i), collapsed[i]);
    // Reached only after a full Undo and Redo; field reverts and histories that are too short are
    // not counted.
    ++undo_redo_checked;
}

void Soak::check_save_load(long step) {
    if (app->project().question_count() > MAX_TOTAL_QUESTIONS)
        return;
    // This name is not among those save_file hands out, so the Open action is not offered this
    // file.
    const fs::path path = files.path() / "soak.ng.json";
    // Calls the storage functions directly, without the window's Save command, so the check does
    // not alter the saved state that the window tracks.
    notagrille::save_project(app->project(), path);
    EXPECT_EQ(to_dict(load_project(path)), to_dict(app->project())) << where(step);
    EXPECT_FALSE(fs::exists(files.path() / "soak.ng.json.tmp")) << where(step);
    ++save_load_checked;
}

// The order matters: the generator comes before the dialogs that refer to it, and the dialogs are
// placed in the environment before start() opens the window. The bell is replaced afterwards, as
// it belongs to a tab of that window.
void Soak::run(long actions, unsigned seed) {
    random = std::make_unique<Random>(seed);
    answers = std::make_shared<RandomDialogs>(*random, files.path());
    answers->lists = write_class_lists(files.path());
    environment.dialogs = answers;
    environment.student_dialog =
        [this](QWidget*, const QString&,
               const std::optional<Student>& initial) -> std::optional<Student> {
        if (random->chance(15))
            return std::nullopt;  // cancelled
        // An initial student is given when one is being edited. Handing it back unchanged covers
        // an edit that confirms without altering anything.
        if (initial && random->chance(20))
            return initial;  // validated unchanged
        const auto& person = random->pick(PEOPLE);
        // A pair with a blank half gives no student, which the window receives in the same form as
        // a cancelled dialog.
        return normalised(person.first, person.second);
    };
    start();
    students_tab(app)->bell = [] {};

    struct Action {
        const char* name;
        int weight;
        std::function<void()> run;
    };
    // Weights are shares of their sum, now 105, so "barème" with 10 comes up about once in ten. A
    // new entry needs no change elsewhere, but any change of weight or order makes a known seed
    // play another session.
    const std::vector<Action> table = {
        {"titre", 5, [&] { edit_title(); }},
        {"palette", 2, [&] { choose_palette(); }},
        {"nom d'exercice", 5, [&] { edit_exercise_name(); }},
        {"libellé", 8, [&] { edit_question_label(); }},
        {"barème", 10, [&] { edit_question_points(); }},
        {"nombre d'exercices", 4, [&] { apply_exercise_count(); }},
        {"nombre de questions", 5, [&] { apply_question_count(); }},
        {"ajouter un exercice", 3, [&] { add_exercise_button(app)->click(); }},
        {"supprimer un exercice", 2, [&] { click_card_button("×  Supprimer l'exercice"); }},
        {"dupliquer", 3, [&] { click_card_button("⧉  Dupliquer"); }},
        {"monter", 3, [&] { click_card_button("↑  Monter"); }},
        {"descendre", 3, [&] { click_card_button("↓  Descendre"); }},
        {"ajouter une question", 4, [&] { click_card_button("＋ Ajouter une question", true); }},
        {"supprimer une question", 4, [&] { click_question_button("Supprimer"); }},
        {"sous-questions", 3, [&] { click_question_button("Diviser en sous-questions"); }},
        {"replier une carte", 3, [&] { toggle_card(); }},
        {"tout replier", 1, [&] { collapse_all_button(app)->click(); }},
        {"tout déplier", 1, [&] { expand_all_button(app)->click(); }},
        {"effectif", 4, [&] { edit_head_count(); }},
        {"mode", 3, [&] { switch_mode(); }},
        {"importer", 2, [&] { import_list(); }},
        {"ajouter un élève", 3, [&] { add_student_button(app)->click(); }},
        {"modifier un élève", 2,
         [&] {
             // A fresh selection is made first, since the one left by an earlier action may be
             // empty or unrelated.
             select_students();
             edit_student_button(app)->click();
         }},
        {"supprimer des élèves", 2,
         [&] {
             select_students();
             delete_students_button(app)->click();
         }},
        {"vider la liste", 1, [&] { clear_students_button(app)->click(); }},
        {"cellule", 2, [&] { edit_cell(); }},
        {"annuler", 6, [&] { undo_button(app)->click(); }},
        {"rétablir", 4, [&] { redo_button(app)->click(); }},
        {"nouveau", 1, [&] { new_button(app)->click(); }},
        {"enregistrer", 1, [&] { save_button(app)->click(); }},
        {"ouvrir", 1, [&] { open_button(app)->click(); }},
        {"attendre", 4,
         [&] {
             // A pause of up to half a second ends the waits shorter than itself.
             const int pause = random->between(0, 500);
             // No time really passes: a timer is fired by hand when the pause drawn is at least as
             // long as its delay. A short pause can thus leave an edit waiting for the actions
             // that follow.
             if (pause >= ProjectDocument::PREVIEW_DELAY_MS)
                 fire_delay(app, Delay::preview);
             if (pause >= ProjectDocument::HISTORY_DELAY_MS)
                 fire_delay(app, Delay::history);
             QApplication::processEvents();
         }},
    };
    int total_weight = 0;
    for (const Action& a : table)
        total_weight += a.weight;

    for (long step = 1; step <= actions; ++step) {
        // The ticket is reduced by each weight it passes. Ticket 6 is not under the 5 of "titre",
        // becomes 1, and is under the 2 of "palette", which is chosen. A ticket is always below
        // the total, so the search ends on an entry.
        int ticket = random->below(total_weight);
        const Action* chosen = &table.front();
        for (const Action& a : table) {
            if (ticket < a.weight) {
                chosen = &a;
                break;
            }
            ticket -= a.weight;
        }
        chosen->run();
        ++done[chosen->name];
        // Let queued events (deleted cards and editors) go, sometimes the timers too.
        QApplication::processEvents();
        check_window(step);
        // Stops at the first bad step, before more actions blur its cause. The seed and the step
        // number are enough to play the same session again up to that point.
        if (HasFatalFailure() || HasFailure()) {
            ADD_FAILURE() << "seed " << seed << ", action " << step << " (" << chosen->name << ")";
            return;
        }
        if (random->chance(undo_redo_percent))
            check_undo_redo(step);
        // A run of 2,000 actions comes here ten times, and one of 300 once, at step 200.
        if (step % 200 == 0)
            check_save_load(step);
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed << ", action " << step << " (" << chosen->name << ")";
            return;
        }
    }
    // Reached only when all the steps passed; a run stopped earlier prints neither these failures
    // nor the summary.
    for (const QString& failure : answers->unexpected_errors)
        ADD_FAILURE() << failure.toStdString();

    std::ostringstream summary;
    summary << actions << " actions, seed " << seed << "; cards waiting to be built after "
            << steps_with_waiting_cards << " of them; Undo/Redo checked " << undo_redo_checked
            << " times, save/load " << save_load_checked << " times\n  actions:";
    for (const auto& [name, n] : done)
        summary << " " << name << "=" << n;
    summary << "\n  dialogs:";
    for (const auto& [title, n] : answers->titles)
        summary << " «" << title.toStdString() << "»=" << n;
    std::cout << summary.str() << std::endl;
}

// Found by the soak: loading a snapshot renumbers a standard label typed out of order ("Q1" in
// the fourth row), so the restored state differs from the history's entry. The next Undo took
// that difference for a new edit: it did nothing visible and emptied the redo list.
TEST_F(AppTest, UndoAfterRestoringAnOutOfOrderLabelKeepsTheRedoList) {
    label_field(app, 0, 3)->setText("Q1");
    // Firing the delays here and after the title makes two separate history entries, so that each
    // Undo below takes back one edit.
    fire_delays(app);
    title_entry(app)->setText("Contrôle 2");
    fire_delays(app);
    app->undo();
    // The first Undo takes back the title, and loading that snapshot turns the "Q1" of row index 3
    // into "Q4". The next line requires the history entry to hold the renumbered form too.
    EXPECT_EQ(app->project().exercises[0].questions[3].label, "Q4");
    EXPECT_EQ(app->document().history().back(), to_dict(app->project()));
    app->undo();
    // Two edits were undone, so two Redo steps must bring the title back. Had the second Undo
    // emptied the redo list, the title would not return.
    app->redo();
    app->redo();
    EXPECT_EQ(app->project().title, "Contrôle 2");
    EXPECT_TRUE(app->document().redo_history().empty());
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro under its address sanitizer. Clang is asked through __has_feature in a
// nested #if, because a compiler without that feature test could not read the call even behind a
// defined() in the same condition.
constexpr long DEFAULT_SOAK_ACTIONS = 300;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long DEFAULT_SOAK_ACTIONS = 300;
#else
constexpr long DEFAULT_SOAK_ACTIONS = 2000;
#endif
#else
constexpr long DEFAULT_SOAK_ACTIONS = 2000;
#endif

TEST_F(Soak, RandomEditsKeepTheWindowAndTheProjectInStep) {
    // The seed goes from long to unsigned, so a negative or very large value wraps round to
    // another valid seed; the failure message prints the wrapped one.
    run(environment_number("NOTAGRILLE_SOAK_ACTIONS", DEFAULT_SOAK_ACTIONS),
        unsigned(environment_number("NOTAGRILLE_SOAK_SEED", 20240613)));
}

}  // namespace
}  // namespace notagrille::test
