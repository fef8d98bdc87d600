#pragma once

// ProjectDocument: the project being edited, with its file, its saved state, its edit history
// and the errors of the fields that could not be written into it. The window is a view of it.

#include <climits>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/model/models.h"
#include "core/storage/storage.h"

namespace notagrille {

// The two waits after an edit: the preview's refresh and the edit's history entry.
enum class Delay { preview, history };

// Starts and stops the waits; the window uses timers, tests fire them by hand. A started wait
// ends by calling the document back: commit_history() for Delay::history; the preview's refresh
// is the window's own.
class DelayScheduler {
  public:
    virtual ~DelayScheduler() = default;
    // Starts the wait, or starts it again from now when it is running.
    virtual void start(Delay delay, int milliseconds) = 0;
    virtual void stop(Delay delay) = 0;
};

// An edit the document refuses (a limit reached, a count out of range): what() is the message
// shown to the teacher, `title` the title of its dialog.
class EditRefused : public Error {
  public:
    EditRefused(std::string title, const std::string& message)
        : Error(message), title(std::move(title)) {}
    std::string title;
};

// The keys of the field errors the document sets.
std::string question_label_key(int exercise, int question);
// The exercise of a question row's key; nullopt for other keys.
std::optional<int> exercise_of_key(std::string_view key);
std::string question_points_key(int exercise, int question);
inline constexpr const char* STUDENT_COUNT_KEY = "student-count";
inline constexpr const char* MARK_OUT_OF_KEY = "mark-out-of";

enum class QuestionField { label, points };

// What the document tells its views, each edit by what it changed; a null callback is not
// called. Exercise positions are those after the change.
struct DocumentListener {
    // The project was replaced as a whole (undo, redo, new, open, fields reverted): the views
    // show it again.
    std::function<void()> structure_changed;
    std::function<void()> title_changed;
    std::function<void(int index)> exercise_inserted;
    std::function<void(int index)> exercise_removed;
    std::function<void(int from, int to)> exercise_moved;
    // Its question rows (added, removed, split, renumbered, reverted) or its folded state.
    std::function<void(int index)> exercise_changed;
    // Several exercises at once, in increasing order (renumbered around a command, undone): the
    // views show them again in one pass.
    std::function<void(const std::vector<int>& indices)> exercises_changed;
    // Its name, as typed.
    std::function<void(int index)> exercise_renamed;
    // A question's label or points, as typed.
    std::function<void(int exercise, int question, QuestionField field)> question_changed;
    // A field error was set, changed or cleared.
    std::function<void(const std::string& key)> field_error_changed;
    // The student mode, the head count or the named list.
    std::function<void()> students_changed;
    // The grid's options or its palette (the competence thresholds included).
    std::function<void()> options_changed;
    // The list of competences (added, renamed, moved, deleted, replaced). Renaming or deleting
    // also changes the questions' tags: the views show every question's tags again.
    std::function<void()> competences_changed;
    // The tags of one question.
    std::function<void(int exercise, int question)> question_competences_changed;
    std::function<void()> modified_changed;
    std::function<void()> path_changed;
    // Another project took this one's place (new, opened): what was shown of the former one,
    // beyond the project itself, goes. Heard before path_changed and structure_changed.
    std::function<void()> replaced;
};

class ProjectDocument {
  public:
    static constexpr int PREVIEW_DELAY_MS = 180;
    static constexpr int HISTORY_DELAY_MS = 450;
    static constexpr std::size_t HISTORY_LIMIT = 100;

    // Field errors by key ("question-points-0-2", "student-count", …), in the order their keys
    // were first set.
    using FieldErrors = std::vector<std::pair<std::string, std::string>>;

    explicit ProjectDocument(DelayScheduler& scheduler,
                             Project project = Project::default_project());

    // Each listener hears every notification, in the order they were added.
    void add_listener(DocumentListener listener) { listeners_.push_back(std::move(listener)); }

    const Project& project() const { return project_; }
    const std::optional<std::filesystem::path>& path() const { return path_; }
    bool is_modified() const { return modified_; }

    // The states Undo can go back to, the newest last (the current state once committed).
    const std::vector<Mapping>& history() const { return history_; }
    // The states Redo brings back, the next one last.
    const std::vector<Mapping>& redo_history() const { return redo_history_; }
    const Mapping& saved_snapshot() const { return saved_snapshot_; }
    // An edit waits for its history entry.
    bool edit_pending() const { return edit_pending_; }

    // ---- the edits -----------------------------------------------------------------------------
    // A field's edits (title, names, labels, points, counts) are typed: the keystrokes of one
    // field without pause make one history entry, recorded at the end of the history wait or
    // when another field is edited. Every other edit is one entry at once. Each edit tells its
    // views what it changed. Positions out of range are ignored.
    void set_title(std::string title);
    void set_palette(std::string palette_key);
    void set_exercise_name(int exercise, std::string name);
    // A blank label is kept as typed and reported until a label is typed.
    void set_question_label(int exercise, int question, std::string label);
    // Points from 0 to the maximum are stored; any other text leaves the stored points alone and
    // is reported until corrected.
    void set_question_points(int exercise, int question, std::string_view text);

    // The structure; a refused edit throws EditRefused and changes nothing.
    void add_exercise();
    // The count a typed text asks for, from 1 to the maximum; throws EditRefused otherwise.
    int exercise_count_from_text(std::string_view text) const;
    // Adds exercises of four questions, or removes the last ones.
    void set_exercise_count(int count);
    void delete_exercise(int index);
    // The copy comes right after its source, named "… (copie)".
    void duplicate_exercise(int index);
    // Moves the exercise `offset` places up or down.
    void move_exercise(int index, int offset);
    void add_question(int exercise);
    int question_count_from_text(std::string_view text) const;
    // Adds questions, or removes the last ones; throws EditRefused past the project's limit.
    void set_question_count(int exercise, int count);
    // An exercise keeps at least one question: throws EditRefused for its last one.
    void delete_question(int exercise, int question);
    // How many parts the question may be split into (at least 2); throws EditRefused when the
    // limits leave no room for a split.
    int split_limit(int exercise, int question) const;
    // Replaces the question by `parts` sub-questions "Q1a", "Q1b", …, each with the source's
    // full points, for the teacher to share out next.
    void split_question(int exercise, int question, int parts);
    // Folding a card is no edit: no history entry, the modified state unchanged.
    void set_collapsed(int exercise, bool collapsed);
    void set_all_collapsed(bool collapsed);

    // The students.
    void set_student_mode(std::string mode);
    // Stored when it is a whole number from 1 to the maximum, reported otherwise.
    void set_student_count(std::string_view text);
    // The list read from a file replaces the named list, and the mode becomes named.
    void set_students(std::vector<Student> students);
    void add_student(Student student);
    void replace_student(int row, Student student);
    // Removes the students at these rows (any order, repeats and rows out of range ignored).
    void remove_students(std::vector<int> rows);
    void clear_students();

    // The options. Turning the mark on takes `typed` when it is a valid N, else 20.
    void set_mark_enabled(bool enabled, std::string_view typed = {});
    // Stored when valid (only while the mark is on), reported otherwise.
    void set_mark_out_of(std::string_view text);
    void set_mark_step(double step);
    void set_skip_unmarked(bool skip);
    void set_statistics_sheet(bool enabled);
    void set_not_set_questions(bool enabled);
    void set_bonus_points(bool enabled);

    // The competences. A code is trimmed and upper-cased first; an invalid or taken code, or a
    // list at its limit, throws EditRefused and changes nothing.
    void add_competence(std::string code, std::string name);
    // A new code follows into every question tagged with the old one.
    void rename_competence(int index, std::string code, std::string name);
    // Moves the competence `offset` places up or down.
    void move_competence(int index, int offset);
    // Also removes it from every question: one edit.
    void delete_competence(int index);
    // Replaces the whole list (the ready list for mathematics, an empty start): tags whose code
    // leaves the list are removed from the questions. Refused as add_competence refuses.
    void set_competences(std::vector<Competence> competences);
    // The question's tags, kept in the list's order; a code not in the list throws EditRefused.
    void set_question_competences(int exercise, int question, std::vector<std::string> codes);
    // Tags or untags one competence of a question (a checkable button's click).
    void set_question_competence(int exercise, int question, const std::string& code, bool on);
    // Throws EditRefused unless 0 < first < second < third <= 1.
    void set_competence_thresholds(const CompetenceThresholds& thresholds);

    // ---- the history ---------------------------------------------------------------------------
    // Records the current state as the newest history entry, unless it equals that entry; a new
    // entry empties the redo list. Ends the history wait.
    void commit_history();
    // With a field in error, Undo first reverts the fields to the project. Otherwise it commits
    // a pending edit and steps back one state. A state the reader refuses is stepped over;
    // false when no state could be restored.
    bool undo();
    bool redo();

    // Another project (new, opened): a fresh history, unmodified, no field errors.
    void replace(Project project, std::optional<std::filesystem::path> path);
    // The project was written to `path`: that file is the project's, and this state its saved
    // one.
    void mark_saved(const std::filesystem::path& path);
    // Renumbers the standard labels as a display step, not an edit: the newest history entry
    // and the saved state follow the renumbered project when they were its state.
    // The positions of the exercises it renumbered.
    std::vector<int> renumber_without_edit();

    // An empty message removes the key; a new message for a known key keeps its place.
    void set_field_error(const std::string& key, const std::string& message);
    // Removes the errors whose key starts with `prefix`; true when there was one.
    bool clear_field_errors(std::string_view prefix = {});
    const FieldErrors& field_errors() const { return field_errors_; }
    // The message of that key, empty when it has none.
    std::string field_error(std::string_view key) const;
    // The field errors, then the project's own, each message once.
    std::vector<std::string> all_errors() const;

  private:
    // Reports an edit of project(): the project is modified, the preview's refresh and the
    // history entry are (re)scheduled, so that a word typed without pause is one entry.
    void changed();
    // Starts an edit of the field `key`: a pending edit of another field gets its own entry.
    Project& begin_typing(const std::string& key);
    // Reports a typed edit: scheduled as changed() does.
    void end_typing();
    // Starts an edit that is one history entry of its own: a pending edit gets its own first.
    Project& begin_command();
    // Drops the question rows' errors (their fields show the project afresh), renumbers the
    // labels and records the entry. Returns the exercises outside [first, last), the positions
    // the command's own notification shows again, that had an error or were renumbered.
    std::vector<int> end_structure_command(int first, int last = INT_MAX);
    // Tells the views to show these exercises again.
    void show_again(const std::vector<int>& exercises) const;
    void set_collapsed(const std::vector<int>& exercises, bool collapsed);
    void end_command();
    // The question rows' errors of one exercise, or of all of them (-1).
    void clear_question_errors(int exercise = -1);
    bool has_exercise(int exercise) const;
    bool has_question(int exercise, int question) const;
    template <class Callback, class... Args>
    void notify(Callback DocumentListener::*callback, Args... args) const {
        for (std::size_t i = 0; i < listeners_.size(); ++i) {
            const Callback heard = listeners_[i].*callback;  // a copy: the list may grow
            if (heard)
                heard(args...);
        }
    }
    void reset_history();
    void set_modified(bool modified);
    void adopt_restored(Project restored);
    // Tells the views what an undo or redo changed when only the exercises differ from
    // `before` and by at most one exercise inserted, removed or moved: the cards follow as after
    // the command itself, instead of all being shown again. False when it told nothing.
    bool notify_exercise_differences(Project& before);

    DelayScheduler& scheduler_;
    std::vector<DocumentListener> listeners_;
    Project project_;
    std::optional<std::filesystem::path> path_;
    bool modified_ = false;
    bool edit_pending_ = false;
    std::vector<Mapping> history_;
    std::vector<Mapping> redo_history_;
    Mapping saved_snapshot_;
    FieldErrors field_errors_;
    std::string typing_key_;  // the field whose edit waits for its entry
};

}  // namespace notagrille
