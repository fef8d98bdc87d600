/*
 * Puts a ProjectDocument through scripted edits and checks what it keeps and what it announces:
 * the history and redo lists, the modified mark, the field errors and the order of the
 * notifications. The document asks a scheduler for its waits; the one used here merely notes them,
 * so a test decides when the history wait ends and no test sleeps. Most tests are tables: each row
 * gets a new document, a short list of actions or a single command, and the state expected
 * afterwards. Listeners turn notifications into text lines, which are compared as whole lists, so
 * an extra or misplaced one fails too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/document/project_document.h"
#include "core/model/models.h"
#include "core/storage/storage.h"

using namespace notagrille;

namespace {

// The title of an untouched document; the tables append to it, and a row that ends on it is back
// at the opening title.
const std::string START = "Tableau de correction";

// The waits, fired by hand.
class ManualScheduler : public DelayScheduler {
  public:
    // Starting a wait that already runs overwrites its entry, so repeated typing leaves one wait.
    // Time plays no part: an entry stays until the document stops it.
    void start(Delay delay, int milliseconds) override { running[delay] = milliseconds; }
    void stop(Delay delay) override { running.erase(delay); }
    bool is_running(Delay delay) const { return running.count(delay) > 0; }
    // The waits started and not stopped, with their length in milliseconds; a test compares the
    // whole map.
    std::map<Delay, int> running;
};

// Each value becomes one call on the document in Session::run_once, except `edits`, which
// Session::run handles itself.
enum class Do {
    type,          // appends `text` to the title
    add_exercise,  // a structure command: one more exercise
    oversize,      // 501 students: a state the reader refuses
    shrink,        // back to an empty list
    name_first,    // the first exercise's name becomes `text`
    label_first,   // the first question's label becomes `text`
    fold,          // folds every card: renumbers, records nothing
    fire_history,  // the history wait ends
    commit,        // a command that records the state before its own change
    undo,
    redo,
    save,
    field_error,  // a points field holds an unreadable number
    edits,        // `count` titles "T1", "T2", …, each committed
};

// `text` matters to type, name_first and label_first. `count` repeats the action, so {Do::undo,
// "", 100} undoes a hundred times; for `edits` it is the number of titles.
struct Action {
    Do what;
    std::string text = {};
    int count = 1;
};

// A document and its waits, driven by actions.
struct Session {
    // Declared before the document, which is built from it: members are constructed in this order
    // and destroyed in reverse, so the document has a live scheduler for its whole life.
    ManualScheduler scheduler;
    ProjectDocument document{scheduler};

    // Does what the end of the history wait would do. With no such wait running it does nothing,
    // so a row may fire it after an action that recorded its own entry, as after add_exercise.
    void fire_history() {
        if (scheduler.is_running(Delay::history))
            document.commit_history();
    }

    void run(const Action& action) {
        if (action.what != Do::edits) {
            for (int i = 0; i < action.count; ++i)
                run_once(action);
            return;
        }
        // Counting from 1 makes a count of 100 end on the title "T100".
        for (int i = 1; i <= action.count; ++i) {
            document.set_title("T" + std::to_string(i));
            // Without this commit after each title, the titles would merge into one entry, since
            // successive edits of one field share a wait.
            fire_history();
        }
    }

    void run_once(const Action& action) {
        switch (action.what) {
            case Do::type:
                // Built on the current title, so two actions " fi" and "nal" add up to " final".
                // An empty text sets the same title again, which still counts as an edit waiting
                // for its entry.
                document.set_title(document.project().title + action.text);
                break;
            case Do::add_exercise:
                document.add_exercise();
                break;
            case Do::oversize: {
                std::vector<Student> students;
                // The bound is inclusive: i runs from 0 to MAX_STUDENTS, one student more than the
                // limit.
                for (int i = 0; i <= MAX_STUDENTS; ++i)
                    students.emplace_back("NOM" + std::to_string(i), "Prénom");
                document.set_students(std::move(students));
                break;
            }
            case Do::shrink:
                document.clear_students();
                break;
            case Do::name_first:
                document.set_exercise_name(0, action.text);
                break;
            case Do::label_first:
                document.set_question_label(0, 0, action.text);
                break;
            case Do::fold:
                document.set_all_collapsed(true);
                break;
            case Do::fire_history:
                fire_history();
                break;
            case Do::commit:
                // Calls the commit without asking whether a wait runs, unlike fire_history. After
                // a fold this shows that committing an unchanged state adds no entry and leaves
                // the redo list alone.
                document.commit_history();
                break;
            case Do::undo:
                document.undo();
                break;
            case Do::redo:
                document.redo();
                break;
            case Do::save:
                document.mark_saved("/tmp/devoir.ng.json");
                break;
            case Do::field_error:
                // One decimal comma is accepted, two make the text unreadable: the stored points
                // stay as they are and an error is set on the field.
                document.set_question_points(0, 0, "1,2,3");
                break;
            // run expands this action before it gets here; the case just completes the switch.
            case Do::edits:
                break;
        }
    }
};

// The two counts are list sizes after the last action. `history` includes the state shown, so an
// untouched document has 1, and an undo moves entries from it to `redo`.
struct HistoryCase {
    const char* name;
    std::vector<Action> actions;
    std::size_t history;
    std::size_t redo;
    bool modified;
    std::string title;
};

// An edit waits for its entry; the end of the wait, an edit of another field, a command or an undo
// records it. For x in the title, then a name, then y in the title, the opening state and three
// entries make 4, because each change of field closes the edit before it.
TEST(ProjectDocument, HistoryRules) {
    // A hundred titles on top of the opening state make 101 states; the list holds 100, so the
    // opening one is dropped. A hundred undos then take 99 steps down to "T1", leaving 1 and 99,
    // and the last one does nothing. With 501 students and then none, the list has three entries;
    // undo passes over the refused middle one to the first, so 1 and 2 remain, and redo brings
    // back 3 and 0.
    const std::vector<HistoryCase> cases = {
        {"untouched", {}, 1, 0, false, START},
        {"a word typed without pause waits for one entry",
         {{Do::type, " fi"}, {Do::type, "nal"}},
         1,
         0,
         true,
         START + " final"},
        {"the end of the wait records it",
         {{Do::type, "!"}, {Do::fire_history}},
         2,
         0,
         true,
         START + "!"},
        {"undo takes the whole word back",
         {{Do::type, " fi"}, {Do::type, "nal"}, {Do::fire_history}, {Do::undo}},
         1,
         1,
         false,
         START},
        {"undo before the wait ends records the edit first",
         {{Do::type, "!"}, {Do::undo}},
         1,
         1,
         false,
         START},
        {"redo after such an undo",
         {{Do::type, "!"}, {Do::undo}, {Do::redo}},
         2,
         0,
         true,
         START + "!"},
        {"undo and redo at the ends change nothing", {{Do::undo}, {Do::redo}}, 1, 0, false, START},
        {"redo with nothing undone",
         {{Do::type, "x"}, {Do::fire_history}, {Do::redo}},
         2,
         0,
         true,
         START + "x"},
        {"a structure command is one entry",
         {{Do::add_exercise}, {Do::fire_history}, {Do::undo}},
         1,
         1,
         false,
         START},
        {"folding keeps the redo list",
         {{Do::type, "x"}, {Do::fire_history}, {Do::undo}, {Do::fold}, {Do::commit}},
         1,
         1,
         false,
         START},
        {"a pending edit keeps the redo list",
         {{Do::type, "x"}, {Do::fire_history}, {Do::undo}, {Do::type, "y"}},
         1,
         1,
         true,
         START + "y"},
        {"a recorded edit empties the redo list",
         {{Do::type, "x"}, {Do::fire_history}, {Do::undo}, {Do::type, "y"}, {Do::fire_history}},
         2,
         0,
         true,
         START + "y"},
        {"back to the saved state is unmodified",
         {{Do::type, "x"}, {Do::fire_history}, {Do::save}, {Do::type, "y"}, {Do::undo}},
         2,
         1,
         false,
         START + "x"},
        {"stepping back past the saved state is modified",
         {{Do::type, "x"}, {Do::fire_history}, {Do::save}, {Do::undo}},
         1,
         1,
         true,
         START},
        {"redo onto the saved state is unmodified",
         {{Do::type, "x"}, {Do::fire_history}, {Do::save}, {Do::undo}, {Do::redo}},
         2,
         0,
         false,
         START + "x"},
        {"undo with a field error only reverts the fields",
         {{Do::type, "x"}, {Do::fire_history}, {Do::field_error}, {Do::undo}},
         2,
         0,
         true,
         START + "x"},
        {"the next undo steps back",
         {{Do::type, "x"}, {Do::fire_history}, {Do::field_error}, {Do::undo}, {Do::undo}},
         1,
         1,
         false,
         START},
        {"101 states keep the last hundred", {{Do::edits, "", 100}}, 100, 0, true, "T100"},
        {"undo as far as it goes: the first state was dropped",
         {{Do::edits, "", 100}, {Do::undo, "", 100}},
         1,
         99,
         true,
         "T1"},
        {"undo steps over a state the reader refuses",
         {{Do::oversize}, {Do::shrink}, {Do::undo}},
         1,
         2,
         false,
         START},
        {"redo steps over it too",
         {{Do::oversize}, {Do::shrink}, {Do::undo}, {Do::redo}},
         3,
         0,
         true,
         START},
        {"another field's edit is an entry of its own",
         {{Do::type, "x"}, {Do::name_first, "Calcul"}, {Do::type, "y"}, {Do::fire_history}},
         4,
         0,
         true,
         START + "xy"},
        {"a command records the edit typed before it",
         {{Do::type, "x"}, {Do::add_exercise}, {Do::undo}},
         2,
         1,
         true,
         START + "x"},
        {"redo onto only refused states changes nothing",
         {{Do::oversize}, {Do::fire_history}, {Do::undo}, {Do::redo}},
         1,
         1,
         false,
         START},
    };
    // A new session for each row, so no history, error or wait carries over to the next.
    for (const HistoryCase& test : cases) {
        SCOPED_TRACE(test.name);
        Session session;
        for (const Action& action : test.actions)
            session.run(action);
        const ProjectDocument& document = session.document;
        EXPECT_EQ(document.history().size(), test.history);
        EXPECT_EQ(document.redo_history().size(), test.redo);
        EXPECT_EQ(document.is_modified(), test.modified);
        EXPECT_EQ(document.project().title, test.title);
        // The newest entry is the state shown, unless an edit waits for its own.
        if (!document.edit_pending()) {
            EXPECT_EQ(document.history().back(), to_dict(document.project()));
        }
    }
}

// Showing the project again renumbers a name typed out of place ("EXERCICE 7" first, "Q9" as
// the first question). That is no edit: the newest entry and the saved state follow, so Undo
// still steps back one real edit at a time and a saved project stays unmodified.
TEST(ProjectDocument, RenumberingOnDisplayIsNoEdit) {
    struct Case {
        const char* name;
        std::vector<Action> actions;
        bool modified;
    };
    // The first row never saves, so its title edit keeps it modified. The other two save after the
    // label edit and must stay unmodified, which holds only if the saved state follows the
    // renumbering.
    const std::vector<Case> cases = {
        {"fields reverted by undo",
         {{Do::name_first, "EXERCICE 7"}, {Do::fire_history}, {Do::field_error}, {Do::undo}},
         true},
        {"cards folded after saving",
         {{Do::label_first, "Q9"}, {Do::fire_history}, {Do::save}, {Do::fold}},
         false},
        {"fields reverted after saving",
         {{Do::label_first, "Q9"}, {Do::fire_history}, {Do::save}, {Do::field_error}, {Do::undo}},
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Session session;
        // A real edit recorded before the row's own one. With the opening state this gives the
        // three entries checked below, and a real step for the second undo.
        session.run({Do::type, " 2"});
        session.run({Do::fire_history});
        for (const Action& action : test.actions)
            session.run(action);
        const ProjectDocument& document = session.document;
        // Refers into the document's project, so it is read before the undo further down, which
        // may replace that project.
        const Exercise& first = document.project().exercises[0];
        EXPECT_EQ(first.name, "EXERCICE 1");
        EXPECT_EQ(first.questions[0].label, "Q1");
        EXPECT_TRUE(document.field_errors().empty());
        EXPECT_EQ(document.history().size(), 3u);
        EXPECT_EQ(document.history().back(), to_dict(document.project()));
        EXPECT_EQ(document.is_modified(), test.modified);

        // Two steps from three entries reach the opening state. Had the renumbering been recorded
        // as an entry, the title would still end in " 2" here.
        session.run({Do::undo, "", 2});
        EXPECT_EQ(document.project().title, START);
    }
}

// While an edit waits for its entry, the renumbering belongs to that edit: the newest entry keeps
// the state it recorded.
TEST(ProjectDocument, RenumberingWhileAnEditWaitsGoesWithThatEdit) {
    Session session;
    session.run({Do::name_first, "EXERCICE 7"});
    session.run({Do::fire_history});
    // A copy, not a reference: it has to keep the entry's content in case the document rewrites or
    // adds to its history.
    const Mapping recorded = session.document.history().back();
    session.run({Do::type, ""});  // an edit that changed nothing yet
    // Called directly, in place of a display that shows the project again, while the wait started
    // by the line above is still running.
    session.document.renumber_without_edit();
    EXPECT_EQ(session.document.history().back(), recorded);
    session.run({Do::fire_history});
    // The opening state, the typed name and the renumbered project. The waiting edit changed
    // nothing itself, so the third entry exists because of the renumbering.
    EXPECT_EQ(session.document.history().size(), 3u);
}

TEST(ProjectDocument, ChangedSchedulesThePreviewAndTheEntry) {
    Session session;
    session.run({Do::type, "x"});
    // Comparing the whole map also checks that one edit starts no other wait. The preview follows
    // after 180 ms, the entry after 450 ms.
    EXPECT_EQ(session.scheduler.running,
              (std::map<Delay, int>{{Delay::preview, 180}, {Delay::history, 450}}));
    EXPECT_TRUE(session.document.edit_pending());
    // The waiting edit is recorded before the step back, so its wait has nothing left to do and
    // must be stopped; otherwise it would end after the undo and commit again.
    session.run({Do::undo});
    EXPECT_FALSE(session.scheduler.is_running(Delay::history));
    EXPECT_FALSE(session.document.edit_pending());
}

TEST(ProjectDocument, FieldErrorsComeFirstInTheirOrderWithoutRepeats) {
    Session session;
    ProjectDocument& document = session.document;
    // A blank title, and below the same complaint set by hand on another field, so that sentence
    // has to appear once in the result.
    document.set_title("  ");
    document.set_field_error("question-points-0-0", "Nombre invalide");
    document.set_field_error("question-points-1-2", "Nombre invalide");
    document.set_field_error("student-count", "Le titre du devoir est vide.");
    // Two fields share "Nombre invalide", which is listed once, at the place of the first. The
    // order is that in which the fields were set.
    EXPECT_EQ(document.all_errors(),
              (std::vector<std::string>{"Nombre invalide", "Le titre du devoir est vide."}));

    // A replaced message keeps its place; an empty one removes the key.
    document.set_field_error("question-points-0-0", "Autre");
    document.set_field_error("question-points-1-2", "");
    EXPECT_EQ(document.field_errors(),
              (ProjectDocument::FieldErrors{{"question-points-0-0", "Autre"},
                                            {"student-count", "Le titre du devoir est vide."}}));

    // The argument is a prefix of the keys and the result tells whether a message was removed: the
    // first call removes question-points-0-0, the second finds none, and student-count stays.
    EXPECT_TRUE(document.clear_field_errors("question-"));
    EXPECT_FALSE(document.clear_field_errors("question-"));
    EXPECT_EQ(document.field_errors().size(), 1u);
}

TEST(ProjectDocument, ReplacingStartsAfreshAndSavingTakesThePath) {
    Session session;
    ProjectDocument& document = session.document;
    std::vector<std::string> heard;
    // Callbacks left out of the initializer add nothing to the list. One shared list is used so
    // that the order between different notifications can be compared, not just their number.
    document.add_listener({
        .structure_changed = [&] { heard.push_back("structure"); },
        .title_changed = [&] { heard.push_back("title"); },
        .question_changed = [&](int, int, QuestionField) { heard.push_back("question"); },
        .field_error_changed = [&](const std::string&) { heard.push_back("error"); },
        .modified_changed = [&] { heard.push_back("modified"); },
        .path_changed = [&] { heard.push_back("path"); },
        .replaced = [&] { heard.push_back("replaced"); },
    });
    session.run({Do::type, "x"});
    session.run({Do::type, "y"});  // already modified: no second mark
    session.run({Do::field_error});
    // The first title edit marks the document modified before it announces the title, and the
    // second announces the title alone. The unreadable points report the error first, then the
    // question.
    EXPECT_EQ(heard, (std::vector<std::string>{"modified", "title", "title", "error", "question"}));

    heard.clear();
    Project opened;
    opened.title = "Devoir 3";
    // Both the name and the label are out of place on purpose: replacing renumbers them to
    // "EXERCICE 1" and "Q1" without making the opened project modified.
    opened.exercises = {{"EXERCICE 9", {{"Q4", 1.0, false}}}};
    document.replace(opened, "/tmp/devoir3.ng.json");
    // The leading "modified" is the mark being cleared, since the document had been edited. Views
    // hear `replaced` before `structure`, so they can drop what belonged to the former project
    // before showing the new one.
    EXPECT_EQ(heard, (std::vector<std::string>{"modified", "replaced", "path", "structure"}));
    EXPECT_EQ(document.path(), std::filesystem::path("/tmp/devoir3.ng.json"));
    EXPECT_EQ(document.project().exercises[0].name, "EXERCICE 1");
    // The history restarts with one entry, taken after the renumbering and equal to the saved
    // snapshot below; taken before it, the new project would count as modified at once.
    EXPECT_EQ(document.history(), std::vector<Mapping>{to_dict(document.project())});
    EXPECT_EQ(document.saved_snapshot(), to_dict(document.project()));
    EXPECT_TRUE(document.field_errors().empty());
    EXPECT_FALSE(document.edit_pending());
    EXPECT_FALSE(session.scheduler.is_running(Delay::history));
    // With one entry there is no earlier state, and undo says so by returning false instead of
    // going back to the project that was replaced.
    EXPECT_FALSE(document.undo());

    heard.clear();
    session.run({Do::type, "!"});
    // Saved while the typed "!" still waits for its entry. The two "modified" lines below are the
    // mark set by the typing and cleared by the save.
    document.mark_saved("/tmp/copie.ng.json");
    EXPECT_EQ(heard, (std::vector<std::string>{"modified", "title", "modified", "path"}));
    EXPECT_EQ(document.path(), std::filesystem::path("/tmp/copie.ng.json"));
    EXPECT_FALSE(document.is_modified());

    heard.clear();
    // The typed "!" has an entry of its own despite the save, so there is a step to take; it
    // leaves the saved state, which sets the modified mark again.
    EXPECT_TRUE(document.undo());
    EXPECT_EQ(heard, (std::vector<std::string>{"modified", "structure"}));
}

// Every notification as a line, in the order heard.
struct Heard {
    // modified_changed, path_changed and replaced have no callback in attach, so the expected
    // lists built on this one leave them out.
    std::vector<std::string> lines;

    // The callbacks keep this object's address, so it must stay where it is, and alive, for as
    // long as the document may notify.
    void attach(ProjectDocument& document) {
        // Copied into every callback below, because this local ends with attach; each copy still
        // appends to the same `lines`.
        auto say = [this](std::string line) { lines.push_back(std::move(line)); };
        document.add_listener({
            .structure_changed = [say] { say("structure"); },
            .title_changed = [say] { say("title"); },
            .exercise_inserted = [say](int i) { say("inserted " + std::to_string(i)); },
            .exercise_removed = [say](int i) { say("removed " + std::to_string(i)); },
            .exercise_moved =
                [say](int from, int to) {
                    say("moved " + std::to_string(from) + " " + std::to_string(to));
                },
            .exercise_changed = [say](int i) { say("exercise " + std::to_string(i)); },
            .exercises_changed =
                [say](const std::vector<int>& indices) {
                    // One line for the whole group: indices 0, 2 and 3 give "exercises 0 2 3". The
                    // plural sets it apart from exercise_changed, which writes "exercise 1".
                    std::string line = "exercises";
                    for (int i : indices)
                        line += " " + std::to_string(i);
                    say(line);
                },
            .exercise_renamed = [say](int i) { say("renamed " + std::to_string(i)); },
            .question_changed =
                [say](int e, int q, QuestionField field) {
                    // Label edits are told apart from the others: a label at 0, 1 gives "label 0
                    // 1", points at the same place "question 0 1".
                    say((field == QuestionField::label ? "label " : "question ") +
                        std::to_string(e) + " " + std::to_string(q));
                },
            .field_error_changed = [say](const std::string& key) { say("error " + key); },
            .students_changed = [say] { say("students"); },
            .options_changed = [say] { say("options"); },
        });
    }
};

// A typed point value is stored only from 0 to 1000; anything else leaves the stored points
// alone and is reported on that field until corrected.
TEST(ProjectDocumentEdits, TypedPointsFollowTheirRule) {
    // A refused value expects `stored` to be 0.5, the value the question had before.
    struct Case {
        const char* typed;
        double stored;  // the points after the edit (0.5 before)
        bool refused;
    };
    // Spaces around the number and a decimal comma are accepted. 1000 is the last value allowed
    // and 1000.01 is refused; "1e999" is too large for a double and is refused like text.
    const std::vector<Case> cases = {
        {"2,5", 2.5, false}, {" 1000 ", 1000, false}, {"0", 0, false},
        {"-0", 0, false},    {"1000.01", 0.5, true},  {"-1", 0.5, true},
        {"", 0.5, true},     {"deux", 0.5, true},     {"1e999", 0.5, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.typed);
        Session session;
        Heard heard;
        heard.attach(session.document);
        session.document.set_question_points(1, 2, test.typed);
        const double points = session.document.project().exercises[1].questions[2].points;
        EXPECT_EQ(points, test.stored);
        // The comparison above cannot tell -0.0 from 0.0, as they are equal; the sign bit shows
        // that "-0" was stored as plain zero.
        EXPECT_FALSE(std::signbit(points));
        EXPECT_EQ(session.document.field_error("question-points-1-2"),
                  test.refused ? "Nombre invalide" : "");
        // The error is announced before the question, so a view that redraws on the second line
        // finds the error already set. An accepted value with no earlier error gives no error
        // line.
        const std::vector<std::string> expected =
            test.refused ? std::vector<std::string>{"error question-points-1-2", "question 1 2"}
                         : std::vector<std::string>{"question 1 2"};
        EXPECT_EQ(heard.lines, expected);
        // This holds for refused values too: the text in the field counts as a change although the
        // stored points are still 0.5.
        EXPECT_TRUE(session.document.is_modified());
    }

    // Corrected, the error goes; the whole typing is one entry.
    Session session;
    Heard heard;
    heard.attach(session.document);
    session.document.set_question_points(0, 0, "3");
    session.document.set_question_points(0, 0, "3,x");
    session.document.set_question_points(0, 0, "3,5");
    // "3" is stored; "3,x" sets the error; "3,5" removes it, which is announced by a second error
    // line. Each of the three also reports the question.
    EXPECT_EQ(heard.lines,
              (std::vector<std::string>{"question 0 0", "error question-points-0-0", "question 0 0",
                                        "error question-points-0-0", "question 0 0"}));
    EXPECT_TRUE(session.document.field_errors().empty());
    session.fire_history();
    EXPECT_EQ(session.document.history().size(), 2u);
    // Three values typed in one field are one entry, so a single undo goes back to 0.5 and not to
    // 3.
    session.document.undo();
    EXPECT_EQ(session.document.project().exercises[0].questions[0].points, 0.5);
}

TEST(ProjectDocumentEdits, ABlankLabelIsKeptAndReported) {
    Session session;
    Heard heard;
    heard.attach(session.document);
    // Unlike unreadable points, a blank label is stored as typed and the error is set beside it,
    // so the project can hold a label that is not acceptable.
    session.document.set_question_label(0, 1, "  ");
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"error question-label-0-1", "label 0 1"}));
    EXPECT_EQ(session.document.project().exercises[0].questions[1].label, "  ");
    EXPECT_EQ(session.document.field_error("question-label-0-1"), "Libellé obligatoire");
    session.document.set_question_label(0, 1, "Q2 bis");
    EXPECT_TRUE(session.document.field_errors().empty());
    // Out of range: nothing happens.
    session.document.set_question_label(9, 0, "");
    session.document.set_question_points(0, 9, "x");
    EXPECT_TRUE(session.document.field_errors().empty());
}

// Each structure command is one history entry of its own, says where the exercises went and
// renumbers the standard names; Undo brings the former project back.
TEST(ProjectDocumentEdits, StructureCommands) {
    // An empty `names` means that the names are not compared for that row.
    struct Case {
        const char* name;
        std::function<void(ProjectDocument&)> edit;
        std::vector<std::string> heard;
        std::vector<int> questions;  // per exercise, after the edit
        std::vector<std::string> names;
    };
    using D = ProjectDocument;
    // The table starts from exercises of 2, 4, 4 and 4 questions. Splitting one question in three
    // gives 4 - 1 + 3 = 6. The second argument of move_exercise is an offset. A copy goes right
    // after its source; its name is not a standard one and stays, while those behind it are
    // numbered by position, hence 4 and 5. Lowering the count removes from the end, 3 and then 2,
    // so each index is valid when heard.
    const std::vector<Case> cases = {
        {"add",
         [](D& d) { d.add_exercise(); },
         {"inserted 4"},
         {2, 4, 4, 4, 1},
         {"EXERCICE 1", "EXERCICE 2", "EXERCICE 3", "EXERCICE 4", "EXERCICE 5"}},
        {"duplicate",
         [](D& d) { d.duplicate_exercise(1); },
         {"inserted 2"},
         {2, 4, 4, 4, 4},
         {"EXERCICE 1", "EXERCICE 2", "EXERCICE 2 (copie)", "EXERCICE 4", "EXERCICE 5"}},
        {"move down",
         [](D& d) { d.move_exercise(0, 1); },
         {"moved 0 1"},
         {4, 2, 4, 4},
         {"EXERCICE 1", "EXERCICE 2", "EXERCICE 3", "EXERCICE 4"}},
        {"delete", [](D& d) { d.delete_exercise(2); }, {"removed 2"}, {2, 4, 4}, {}},
        {"fewer exercises",
         [](D& d) { d.set_exercise_count(2); },
         {"removed 3", "removed 2"},
         {2, 4},
         {}},
        {"more exercises",
         [](D& d) { d.set_exercise_count(6); },
         {"inserted 4", "inserted 5"},
         {2, 4, 4, 4, 4, 4},
         {}},
        {"add a question", [](D& d) { d.add_question(1); }, {"exercise 1"}, {2, 5, 4, 4}, {}},
        {"question count",
         [](D& d) { d.set_question_count(3, 1); },
         {"exercise 3"},
         {2, 4, 4, 1},
         {}},
        {"delete a question",
         [](D& d) { d.delete_question(0, 1); },
         {"exercise 0"},
         {1, 4, 4, 4},
         {}},
        {"split", [](D& d) { d.split_question(2, 1, 3); }, {"exercise 2"}, {2, 4, 6, 4}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Session session;
        ProjectDocument& document = session.document;
        document.set_question_count(0, 2);  // tells the first exercise apart
        const Mapping before = to_dict(document.project());
        // Attached after the preparation, so that the list holds the lines of the tested command
        // alone.
        Heard heard;
        heard.attach(document);
        test.edit(document);
        EXPECT_EQ(heard.lines, test.heard);
        std::vector<int> questions;
        std::vector<std::string> names;
        for (const Exercise& exercise : document.project().exercises) {
            questions.push_back(int(exercise.questions.size()));
            names.push_back(exercise.name);
        }
        EXPECT_EQ(questions, test.questions);
        if (!test.names.empty()) {
            EXPECT_EQ(names, test.names);
        }
        // The opening state, the question count set above and the command. No edit is left
        // waiting, because commands record at once.
        EXPECT_EQ(document.history().size(), 3u);
        EXPECT_FALSE(document.edit_pending());
        EXPECT_TRUE(document.is_modified());
        document.undo();
        EXPECT_EQ(to_dict(document.project()), before);
    }
}

TEST(ProjectDocumentEdits, SplitPartsAreSubQuestionsWithTheSourcePoints) {
    Session session;
    // Gives the source question a value other than the default, so that the parts can be seen to
    // copy it: each gets 2, the points are not shared out.
    session.document.set_question_points(0, 1, "2");
    session.document.split_question(0, 1, 3);
    const std::vector<Question>& questions = session.document.project().exercises[0].questions;
    // The source is replaced by its parts: 4 - 1 + 3.
    ASSERT_EQ(questions.size(), 6u);
    for (int k = 0; k < 3; ++k) {
        // The parts take the place of the source from index 1 on and keep its number, with a
        // letter suffix by position.
        EXPECT_EQ(questions[size_t(1 + k)].label, "Q2" + _alpha_suffix(k));
        EXPECT_EQ(questions[size_t(1 + k)].points, 2);
        EXPECT_TRUE(questions[size_t(1 + k)].is_subquestion);
    }
    // The question after the parts keeps its label, as sub-questions do not use up a number.
    EXPECT_EQ(questions[4].label, "Q3");
    // The typed points and the split are two entries.
    EXPECT_EQ(session.document.history().size(), 3u);
}

// A refused command changes nothing, records nothing and says nothing but its reason.
TEST(ProjectDocumentEdits, RefusedCommands) {
    // `prepare` may be null; the empty std::function is tested before the call. It brings the
    // document to the limit without being part of what is checked.
    struct Case {
        const char* name;
        std::function<void(ProjectDocument&)> prepare;
        std::function<void(ProjectDocument&)> edit;
        const char* title;
        const char* message;
    };
    using D = ProjectDocument;
    // Exactly at the limit. With four questions each this makes 160, under 250, so it is the
    // exercise limit that refuses the next one.
    auto forty = [](D& d) { d.set_exercise_count(40); };
    // Exactly 250 questions in three exercises, 100 + 100 + 50, so that one more question is
    // refused while exercises are still far from their limit.
    auto full = [](D& d) {
        d.set_exercise_count(3);
        for (int e = 0; e < 3; ++e)
            d.set_question_count(e, e < 2 ? 100 : 50);
    };
    // From the full project, a new exercise brings one question, the 251st, and copying the third
    // brings 50 more. Raising the third from 50 to 51 gives 251 as well. In split_limit the
    // refusal comes before any split is attempted, when the number of parts is asked for.
    const std::vector<Case> cases = {
        {"41st exercise", forty, [](D& d) { d.add_exercise(); }, "Limite atteinte",
         "Le projet est limité à 40 exercices."},
        {"41st by a copy", forty, [](D& d) { d.duplicate_exercise(0); }, "Limite atteinte",
         "Le projet est limité à 40 exercices."},
        {"251st question", full, [](D& d) { d.add_exercise(); }, "Limite atteinte",
         "Le projet est limité à 250 questions au total."},
        {"a copy past 250", full, [](D& d) { d.duplicate_exercise(2); }, "Limite atteinte",
         "Le projet est limité à 250 questions au total."},
        {"101st question of an exercise", full, [](D& d) { d.add_question(0); }, "Limite atteinte",
         "Limites : 100 questions par exercice et 250 au total."},
        {"count past 250", full, [](D& d) { d.set_question_count(2, 51); }, "Limite atteinte",
         "Le projet est limité à 250 questions au total."},
        {"no room to split", full, [](D& d) { d.split_limit(2, 0); }, "Limite atteinte",
         "Le projet est limité à 250 questions."},
        {"the last question", [](D& d) { d.set_question_count(0, 1); },
         [](D& d) { d.delete_question(0, 0); }, "Suppression impossible",
         "Un exercice doit conserver au moins une question."},
        {"no exercise", nullptr, [](D& d) { d.exercise_count_from_text("0"); }, "Nombre invalide",
         "Le nombre d'exercices doit être compris entre 1 et 40."},
        {"41 exercises", nullptr, [](D& d) { d.set_exercise_count(41); }, "Nombre invalide",
         "Le nombre d'exercices doit être compris entre 1 et 40."},
        {"2.5 questions", nullptr, [](D& d) { d.question_count_from_text("2.5"); },
         "Nombre invalide", "Le nombre de questions doit être compris entre 1 et 100."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Session session;
        ProjectDocument& document = session.document;
        if (test.prepare)
            test.prepare(document);
        const Mapping before = to_dict(document.project());
        // Counted after the preparation, which may have added entries of its own.
        const std::size_t entries = document.history().size();
        Heard heard;
        heard.attach(document);
        try {
            test.edit(document);
            // Reached when the command returns normally. ADD_FAILURE does not leave the test, so
            // the checks below still show what the command changed.
            ADD_FAILURE() << "not refused";
        } catch (const EditRefused& refusal) {
            EXPECT_EQ(refusal.title, test.title);
            EXPECT_STREQ(refusal.what(), test.message);
        }
        EXPECT_EQ(to_dict(document.project()), before);
        EXPECT_EQ(document.history().size(), entries);
        EXPECT_TRUE(heard.lines.empty());
    }
    Session session;
    session.document.set_question_count(0, 99);
    // Splitting replaces one question by n parts, and 99 - 1 + n may not pass 100, so n is at most
    // 2. The total, 99 + 12 = 111, is far from its own limit.
    EXPECT_EQ(session.document.split_limit(0, 0), 2);
    // Spaces around the text are dropped and an underscore between digits is accepted.
    EXPECT_EQ(session.document.question_count_from_text(" 1_0 "), 10);
}

// The rows' errors go with a change of structure and with the folding of a card, which is no
// edit: their fields show the project afresh, so the cards that held them are shown again.
TEST(ProjectDocumentEdits, RowErrorsGoWithTheCardsShownAgain) {
    Session session;
    ProjectDocument& document = session.document;
    // Two errors on question rows, in cards 0 and 2, and one on the student count, which belongs
    // to no card and therefore outlives all that follows.
    document.set_question_points(0, 0, "x");
    document.set_question_label(2, 1, "");
    document.set_student_count("0");
    Heard heard;
    heard.attach(document);
    // Folding card 3 clears the row errors of the other cards as well. Cards 0 and 2 are shown
    // again together with card 3, in a single line with sorted indices.
    document.set_collapsed(3, true);
    EXPECT_EQ(heard.lines,
              (std::vector<std::string>{"error question-points-0-0", "error question-label-2-1",
                                        "exercises 0 2 3"}));
    // The refused points stored nothing, so they have no entry of their own.
    EXPECT_EQ(document.history().size(), 2u);  // the typing before, not the folding

    document.set_question_points(1, 0, "x");
    heard.lines.clear();
    document.delete_exercise(3);
    // The error goes first, then the removal is told, then the card that held the error is shown
    // again, by its index after the removal.
    EXPECT_EQ(heard.lines,
              (std::vector<std::string>{"error question-points-1-0", "removed 3", "exercise 1"}));
    document.set_question_points(2, 0, "x");
    heard.lines.clear();
    document.add_exercise();
    // Three exercises were left, so the new one is inserted at index 3, and card 2 is shown again
    // for its lost error.
    EXPECT_EQ(heard.lines,
              (std::vector<std::string>{"error question-points-2-0", "inserted 3", "exercise 2"}));
    EXPECT_EQ(document.field_errors(),
              (ProjectDocument::FieldErrors{{"student-count", "Entre 1 et 500"}}));
}

// A label typed out of place in another exercise is renumbered by a command: its card is shown
// again too.
TEST(ProjectDocumentEdits, CardsRenumberedByACommandAreShownAgain) {
    Session session;
    ProjectDocument& document = session.document;
    // Third question of the first exercise, so its place calls for "Q3"; the typed text stays
    // until something renumbers.
    document.set_question_label(0, 2, "Q7");
    Heard heard;
    heard.attach(document);
    document.move_exercise(3, -1);
    // The offset -1 takes the last exercise from 3 to 2. The first exercise has no part in the
    // move and is listed because its label changed.
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"moved 3 2", "exercise 0"}));
    EXPECT_EQ(document.project().exercises[0].questions[2].label, "Q3");
}

TEST(ProjectDocumentEdits, FoldingIsNoEdit) {
    Session session;
    ProjectDocument& document = session.document;
    Heard heard;
    heard.attach(document);
    document.set_all_collapsed(true);
    document.set_all_collapsed(true);
    // Every card in one notification, and nothing when nothing changes.
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"exercises 0 1 2 3"}));
    // The folded state lives in the project itself, as the last check shows, yet it is neither a
    // modification nor an entry.
    EXPECT_FALSE(document.is_modified());
    EXPECT_EQ(document.history().size(), 1u);
    EXPECT_TRUE(document.project().exercises[3].collapsed);
}

TEST(ProjectDocumentEdits, Students) {
    Session session;
    ProjectDocument& document = session.document;
    Heard heard;
    heard.attach(document);
    document.set_student_count("0");
    EXPECT_EQ(document.field_error("student-count"), "Entre 1 et 500");
    document.set_student_count("501");
    document.set_student_count(" 28 ");
    EXPECT_EQ(document.project().anonymous_count, 28);
    EXPECT_TRUE(document.field_errors().empty());
    // "0" sets the error; "501" fails with the same message, which is not announced twice; " 28 "
    // removes it. Each of the three reports the students, even when nothing is stored.
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"error student-count", "students", "students",
                                                     "error student-count", "students"}));
    session.fire_history();
    EXPECT_EQ(document.history().size(), 2u);

    // Giving a list also switches the project from the anonymous count to named students.
    document.set_students({{"DUPONT", "Marie"}, {"MARTIN", "Léo"}, {"PETIT", "Zoé"}});
    EXPECT_EQ(document.project().student_mode, MODE_NAMED);
    document.add_student({"ARNAUD", "Jules"});
    document.replace_student(1, {"MARTIN", "Léon"});
    document.replace_student(1, {"MARTIN", "Léon"});  // the same: nothing to record
    // The indices refer to the list before the removal: 2 is PETIT and 0 is DUPONT. The repeated 2
    // removes nothing more, and 9 is past the end and ignored.
    document.remove_students({2, 0, 2, 9});
    // ARNAUD comes last: a student is added at the end, not in alphabetical order.
    EXPECT_EQ(document.project().students,
              (std::vector<Student>{{"MARTIN", "Léon"}, {"ARNAUD", "Jules"}}));
    document.clear_students();
    document.set_student_mode(MODE_ANONYMOUS);
    // One entry per edit.
    EXPECT_EQ(document.history().size(), 8u);
    // The eight entries are the opening state, the count, the list, the addition, the replacement,
    // the removal, the clearing and the mode. Two undos take back the mode and the clearing, so
    // the two students return.
    document.undo();
    document.undo();
    EXPECT_EQ(document.project().students.size(), 2u);
}

TEST(ProjectDocumentEdits, Options) {
    Session session;
    ProjectDocument& document = session.document;
    Heard heard;
    heard.attach(document);
    document.set_mark_out_of("10");  // no mark: nothing to set
    EXPECT_FALSE(document.project().options.mark_out_of);
    // An unreadable scale does not prevent the mark from being switched on: it starts at 20,
    // without an error.
    document.set_mark_enabled(true, "abc");
    EXPECT_EQ(document.project().options.mark_out_of, 20);
    document.set_mark_out_of("1001");
    EXPECT_EQ(document.field_error("mark-out-of"),
              "Note sur : entrez un nombre compris entre 1 et 1000.");
    EXPECT_EQ(document.project().options.mark_out_of, 20);
    document.set_mark_out_of("12,5");
    EXPECT_EQ(document.project().options.mark_out_of, 12.5);
    // Leaves an error on the scale, which switching the mark off has to remove along with the
    // field.
    document.set_mark_out_of("0");
    document.set_mark_enabled(false);
    EXPECT_TRUE(document.field_errors().empty());
    document.set_mark_enabled(true, "40");
    EXPECT_EQ(document.project().options.mark_out_of, 40);
    document.set_mark_step(1.0);
    document.set_skip_unmarked(true);
    document.set_statistics_sheet(true);
    document.set_not_set_questions(true);
    document.set_bonus_points(true);
    document.set_palette("vert");
    // Every call but the first reports the options, those with the refused "1001" and "0"
    // included: fifteen lines would mean a change of the rules, as eleven would. The typings of
    // the scale share one entry, which is why there are fewer entries than lines.
    EXPECT_EQ(std::count(heard.lines.begin(), heard.lines.end(), "options"), 12);
    // mark on, typing, mark off, mark on, step, skip, statistics, NP, bonus, palette.
    EXPECT_EQ(document.history().size(), 11u);
    EXPECT_TRUE(document.project().options.not_set_questions);
    EXPECT_TRUE(document.project().options.bonus_points);
    // Takes back the palette, then the bonus points; the third undo takes back the not-set
    // questions.
    document.undo();
    document.undo();
    EXPECT_FALSE(document.project().options.bonus_points);
    EXPECT_TRUE(document.project().options.not_set_questions);
    document.undo();
    EXPECT_FALSE(document.project().options.not_set_questions);
    // Back to the start, the project is unmodified again.
    for (int i = 0; i < 7; ++i)
        document.undo();
    // Three undos above and seven in the loop make ten, which brings eleven entries down to the
    // opening one.
    EXPECT_FALSE(document.is_modified());
}

}  // namespace

// Undo and Redo of one exercise inserted, removed or moved tell the views that alone (with the
// exercises renumbered around it), so that the cards follow as after the command; anything else
// shows the whole project again. Every card comes back unfolded.
TEST(ProjectDocumentEdits, UndoAndRedoTellWhatTheyChanged) {
    // `undone` is heard during the undo and `redone` during the redo; the lines of the command
    // itself are not compared.
    struct Case {
        const char* name;
        std::function<void(ProjectDocument&)> edit;
        std::vector<std::string> undone;
        std::vector<std::string> redone;
    };
    // Card 1 is folded beforehand, so undo lists it even where the edit left it alone: taking back
    // an added exercise says "removed 3", then "exercise 1". Between neighbours a move reads the
    // same both ways, "moved 0 1"; over two places it is "moved 2 0" when redone and "moved 0 2"
    // when undone. Two exercises added at once are more than one insertion, so the whole structure
    // is announced.
    const std::vector<Case> cases = {
        {"the first exercise deleted",
         [](ProjectDocument& d) { d.delete_exercise(0); },
         {"inserted 0", "exercise 1"},
         {"removed 0", "exercise 0"}},
        {"the last exercise deleted",
         [](ProjectDocument& d) { d.delete_exercise(2); },
         {"inserted 2", "exercise 1"},
         {"removed 2"}},
        {"an exercise added",
         [](ProjectDocument& d) { d.add_exercise(); },
         {"removed 3", "exercise 1"},
         {"inserted 3"}},
        {"the first exercise moved down",
         [](ProjectDocument& d) { d.move_exercise(0, 1); },
         {"moved 0 1", "exercises 0 1"},
         {"moved 0 1", "exercises 0 1"}},
        {"the last exercise moved up",
         [](ProjectDocument& d) { d.move_exercise(2, -2); },
         {"moved 0 2", "exercises 0 1"},
         {"moved 2 0", "exercises 1 2"}},
        {"a question added",
         [](ProjectDocument& d) { d.add_question(1); },
         {"exercise 1"},
         {"exercise 1"}},
        {"a question split",
         [](ProjectDocument& d) { d.split_question(2, 0, 2); },
         {"exercises 1 2"},
         {"exercise 2"}},
        {"two exercises added",
         [](ProjectDocument& d) { d.set_exercise_count(5); },
         {"structure"},
         {"structure"}},
        {"the title",
         [](ProjectDocument& d) { d.set_title("Bilan"); },
         {"structure"},
         {"structure"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Project project = Project::default_project();
        project.exercises.resize(3);
        for (int e = 0; e < 3; ++e) {
            project.exercises[size_t(e)].name = "EXERCICE " + std::to_string(e + 1);
            // One, two and three questions, so that no two exercises are alike and it is clear
            // which one was moved, inserted or removed.
            project.exercises[size_t(e)].questions.assign(size_t(e) + 1, {"Q", 1, false});
        }
        // Not a standard name, so renumbering passes over it: when the last exercise moves to the
        // front, the other two are renumbered and this one is not in the list.
        project.exercises[2].name = "Géométrie";
        // Done before the document takes the project, because the project restored by undo is
        // compared whole with this one.
        project.renumber_standard_labels();
        ManualScheduler scheduler;
        ProjectDocument document(scheduler, project);
        // Folded after `project` was handed over, so the comparison after undo also checks that
        // the card came back unfolded.
        document.set_collapsed(1, true);
        test.edit(document);
        // A copy, since the undo below changes the document's project.
        const Project edited = document.project();
        Heard heard;
        heard.attach(document);

        ASSERT_TRUE(document.undo());
        EXPECT_EQ(heard.lines, test.undone);
        EXPECT_EQ(document.project(), project);
        EXPECT_TRUE(scheduler.is_running(Delay::preview));

        heard.lines.clear();
        ASSERT_TRUE(document.redo());
        EXPECT_EQ(heard.lines, test.redone);
        // `edited` may still have a folded card while redo unfolds them all, so the two are
        // compared in the form kept in the history and not as whole projects.
        EXPECT_EQ(to_dict(document.project()), to_dict(edited));
    }
}
