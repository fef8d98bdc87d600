/*
 * Carries the edits of a project, keeps its undo and redo history as whole snapshots, and tells
 * listeners what to show again. Typed fields go through begin_typing and end_typing, which leave
 * one pending edit to be recorded later; commands go through begin_command and end_command, which
 * record at once. Commands on exercises and questions finish in end_structure_command, which also
 * renumbers standard labels and drops errors keyed by position. The newest history entry stands
 * for the state shown, apart from a pending edit, and undo and redo move entries between the two
 * lists. Checks that can refuse an edit run before the project is touched, and notifications
 * follow the change.
 */
#include "core/document/project_document.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <functional>
#include <set>
#include <unordered_set>

#include "core/base/text.h"

namespace notagrille {

namespace {

// A snapshot that cannot be read back gives nothing instead of throwing, which lets undo and redo
// step past it to the next readable one.
std::optional<Project> restore(const Mapping& snapshot) {
    try {
        return project_from_dict(snapshot);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// How the exercises of a restored state stand against those shown: at most one inserted, removed
// or moved; `kept` pairs the new and former positions of the others, which may differ in their
// content (the cards showing them reshape).
struct ExerciseChange {
    // With `none`, the lists have the same length and `kept` pairs each position with itself; any
    // difference in content is then left for the caller to find through the pairs.
    enum Kind { none, inserted, removed, moved } kind = none;
    int from = 0;  // the exercise inserted (its new position), removed or moved
    int to = 0;    // where the moved exercise now is
    std::vector<std::pair<int, int>> kept;
};

// The same exercise, perhaps numbered for another place.
bool same_exercise(const Exercise& a, const Exercise& b) {
    // Two standard names count as equal whatever their number, since inserting or moving an
    // exercise renumbers its neighbours. The folded state is not compared either.
    return a.questions == b.questions &&
           (a.name == b.name || (a.has_standard_name() && b.has_standard_name()));
}

// The first position where the exercises differ other than by their number.
int first_difference(const std::vector<Exercise>& a, const std::vector<Exercise>& b) {
    // When one list is the beginning of the other, the result is the shorter length: an exercise
    // added at the end of three gives 3, the position it was inserted at.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && same_exercise(a[i], b[i]))
        ++i;
    return int(i);
}

// The new and former positions of `count` exercises kept in order around one inserted at
// `inserted` or one removed from `removed` (-1: none).
std::vector<std::pair<int, int>> kept_around(int count, int inserted, int removed) {
    std::vector<std::pair<int, int>> kept;
    // `now` walks the new list and `then` the former one; each skips its own odd exercise. For 3
    // exercises with 1 inserted the pairs are (0,0) and (2,1); for 2 left after removing 1 they
    // are (0,0) and (1,2).
    for (int now = 0, then = 0; now < count; ++now) {
        if (now == inserted)
            continue;
        if (then == removed)
            ++then;
        kept.emplace_back(now, then++);
    }
    return kept;
}

// The pairs of a move from `from` to `to` among `count` exercises, the moved one included.
std::vector<std::pair<int, int>> kept_through_move(int count, int from, int to) {
    // A move is a removal at `from` joined to an insertion at `to`. For 3 exercises moved from 0
    // to 2, the others pair as (0,1) and (1,2), and the moved one adds (2,0).
    std::vector<std::pair<int, int>> kept = kept_around(count, to, from);
    kept.emplace_back(to, from);
    return kept;
}

// Each pair is (new position, former position), so `first` indexes `after` and `second` indexes
// `before`; swapping them would compare the wrong exercises.
bool all_same(const std::vector<std::pair<int, int>>& kept, const std::vector<Exercise>& before,
              const std::vector<Exercise>& after) {
    return std::all_of(kept.begin(), kept.end(), [&](const std::pair<int, int>& pair) {
        return same_exercise(after[size_t(pair.first)], before[size_t(pair.second)]);
    });
}

// One exercise moved from the first difference or to it, when that explains every difference.
std::optional<ExerciseChange> exercise_move(const std::vector<Exercise>& before,
                                            const std::vector<Exercise>& after, int first) {
    // The first difference is necessarily one end of the move, so only the other end is searched.
    // From A B C to B C A the difference is at 0, and trying 0 to 2 matches; from A B C to C A B,
    // 2 to 0 matches.
    const int count = int(before.size());
    for (int other = 0; other < count; ++other) {
        for (const auto& [from, to] : {std::pair{first, other}, std::pair{other, first}}) {
            if (from == to)
                continue;
            std::vector<std::pair<int, int>> kept = kept_through_move(count, from, to);
            if (all_same(kept, before, after))
                return ExerciseChange{ExerciseChange::moved, from, to, std::move(kept)};
        }
    }
    return std::nullopt;
}

// Expects the former list first and the restored one second. Returns nothing when the lengths
// differ by more than one, and the views are then told of the whole structure.
std::optional<ExerciseChange> exercise_change(const std::vector<Exercise>& before,
                                              const std::vector<Exercise>& after) {
    const int first = first_difference(before, after);
    const int count = int(after.size());
    // The first difference is taken as the place of the insertion. Other exercises may differ too:
    // their pairs stay in `kept`, and the caller reports them as changed.
    if (after.size() == before.size() + 1)
        return ExerciseChange{ExerciseChange::inserted, first, first,
                              kept_around(count, first, -1)};
    if (before.size() == after.size() + 1)
        return ExerciseChange{ExerciseChange::removed, first, first, kept_around(count, -1, first)};
    if (before.size() != after.size())
        return std::nullopt;
    // At equal length, a first difference before the end may come from a move. If no single move
    // explains everything, the exercises are paired in place and those that differ count as
    // edited.
    if (first < count) {
        if (std::optional<ExerciseChange> move = exercise_move(before, after, first))
            return move;
    }
    return ExerciseChange{ExerciseChange::none, 0, 0, kept_around(count, -1, -1)};
}

// The scale set_mark_enabled falls back on when the typed text gives no usable number.
constexpr double USUAL_MARK_OUT_OF = 20;
// Exercises created by set_exercise_count start with this many questions, while add_exercise
// creates one with a single question.
constexpr int QUESTIONS_OF_A_COUNTED_EXERCISE = 4;
const char* const LIMIT_REACHED = "Limite atteinte";
const char* const INVALID_NUMBER = "Nombre invalide";

Question new_question(int number) {
    return {"Q" + std::to_string(number), 0.5, false};
}

// `number` counts from 1, so callers pass the position plus one. The questions are numbered from
// Q1 within the exercise.
Exercise new_exercise(int number, int questions) {
    Exercise exercise;
    exercise.name = "EXERCICE " + std::to_string(number);
    for (int q = 1; q <= questions; ++q)
        exercise.questions.push_back(new_question(q));
    return exercise;
}

// The refusal is built here and thrown by the caller, before begin_command, so a refused edit
// leaves neither a change nor a history entry.
EditRefused exercise_limit() {
    return {LIMIT_REACHED,
            "Le projet est limité à " + std::to_string(MAX_EXERCISES) + " exercices."};
}

EditRefused question_limit() {
    return {LIMIT_REACHED, "Le projet est limité à " + std::to_string(MAX_TOTAL_QUESTIONS) +
                               " questions au total."};
}

// The whole number a count field holds, when it is one within [minimum, maximum].
int count_from_text(std::string_view text, int maximum, const std::string& what) {
    // The range is checked on the long long, before the narrowing to int: 4294967297 is refused by
    // the maximum instead of wrapping round to 1. The lower bound is fixed at 1.
    const std::optional<long long> value = parse_whole_number(text);
    if (!value || *value < 1 || *value > maximum)
        throw EditRefused(INVALID_NUMBER, "Le nombre " + what + " doit être compris entre 1 et " +
                                              std::to_string(maximum) + ".");
    return int(*value);
}

EditRefused competence_refused(const std::string& message) {
    return {"Compétence refusée", message};
}

// Refuses a competence list the project cannot keep: a code of the wrong form, a code twice, a
// list beyond the limit.
void check_competence_list(const std::vector<Competence>& competences) {
    // Codes must already be normalised, because the duplicate test compares them exactly. Callers
    // check a copy of the list, so a refusal leaves the project as it was.
    if (int(competences.size()) > MAX_COMPETENCES)
        throw EditRefused(LIMIT_REACHED, "Le projet est limité à " +
                                             std::to_string(MAX_COMPETENCES) + " compétences.");
    for (size_t i = 0; i < competences.size(); ++i) {
        const std::string& code = competences[i].code;
        if (!is_competence_code(code))
            throw competence_refused("Le code " + quote_for_message(code) +
                                     " doit compter 1 à 4 lettres majuscules ou chiffres.");
        // Comparing with the earlier entries only is enough to meet every pair once, and keeps a
        // code from being compared with itself.
        for (size_t j = 0; j < i; ++j) {
            if (competences[j].code == code)
                throw competence_refused("Le code " + quote_for_message(code) +
                                         " est déjà celui d'une autre compétence.");
        }
    }
}

// Applies `change` to the tags of every question.
template <class Change>
void change_every_tag(Project& project, Change change) {
    for (Exercise& exercise : project.exercises) {
        for (Question& question : exercise.questions)
            change(question.competences);
    }
}

// The codes in the order of the project's list, each once.
std::vector<std::string> in_list_order(const Project& project,
                                       const std::vector<std::string>& codes) {
    std::vector<std::string> ordered;
    // Walking the list rather than the codes gives the order, removes repeats and drops codes the
    // list does not hold. With the list A, B, C, the codes C, A, C, X become A, C; set_competences
    // relies on that dropping.
    for (const Competence& competence : project.competences) {
        if (std::find(codes.begin(), codes.end(), competence.code) != codes.end())
            ordered.push_back(competence.code);
    }
    return ordered;
}

}  // namespace

std::optional<int> exercise_of_key(std::string_view key) {
    // Finds which card a field error belongs to: "question-points-3-1" gives 3, as the number ends
    // at the dash. Keys of other fields, such as the title, give nothing.
    for (std::string_view prefix : {"question-label-", "question-points-"}) {
        if (!key.starts_with(prefix))
            continue;
        key.remove_prefix(prefix.size());
        int exercise = 0;
        const auto [end, failure] = std::from_chars(key.data(), key.data() + key.size(), exercise);
        if (failure == std::errc() && end != key.data())
            return exercise;
    }
    return std::nullopt;
}

// Both numbers are positions from 0, so a key goes stale as soon as exercises or questions shift.
// The prefix must match the ones exercise_of_key and clear_question_errors look for.
std::string question_label_key(int exercise, int question) {
    return "question-label-" + std::to_string(exercise) + "-" + std::to_string(question);
}

std::string question_points_key(int exercise, int question) {
    return "question-points-" + std::to_string(exercise) + "-" + std::to_string(question);
}

// The project is taken as given, without the renumbering that replace does, and becomes both the
// first history entry and the saved state.
ProjectDocument::ProjectDocument(DelayScheduler& scheduler, Project project)
    : scheduler_(scheduler), project_(std::move(project)) {
    reset_history();
}

// Listeners hear only of a real change of the mark, so callers may set it after every edit without
// comparing first.
void ProjectDocument::set_modified(bool modified) {
    if (modified == modified_)
        return;
    modified_ = modified;
    notify(&DocumentListener::modified_changed);
}

// The history never starts empty: its single entry is the present state, which is why undo needs
// at least two. Taking the same snapshot as the saved one makes the project count as unmodified.
void ProjectDocument::reset_history() {
    const Mapping snapshot = to_dict(project_);
    history_.assign(1, snapshot);
    redo_history_.clear();
    saved_snapshot_ = snapshot;
}

// Records nothing yet: the edit stays pending until commit_history runs. The mark is set without
// comparing with the saved snapshot; end_command and undo make that comparison.
void ProjectDocument::changed() {
    edit_pending_ = true;
    scheduler_.start(Delay::preview, PREVIEW_DELAY_MS);
    scheduler_.start(Delay::history, HISTORY_DELAY_MS);
    set_modified(true);
}

void ProjectDocument::commit_history() {
    // Stopped first, whichever caller commits, so that the delay does not fire later for an edit
    // already recorded.
    scheduler_.stop(Delay::history);
    edit_pending_ = false;
    Mapping snapshot = to_dict(project_);
    // An edit that ended where it began adds no entry and, just as important, leaves the redo list
    // alone.
    if (!history_.empty() && history_.back() == snapshot)
        return;
    history_.push_back(std::move(snapshot));
    // Drops the oldest entries so that the newest HISTORY_LIMIT remain; one entry too many makes
    // the range exactly the first element.
    if (history_.size() > HISTORY_LIMIT)
        history_.erase(history_.begin(), history_.end() - HISTORY_LIMIT);
    // A new state after an undo starts another branch, and the undone states no longer follow from
    // it.
    redo_history_.clear();
}

// Loading renumbers the standard labels, so a restored snapshot holding one typed out of order
// ("Q1" in the fourth row) comes back changed. The newest history entry and the modified mark
// follow the state shown; otherwise the next Undo would commit that difference as a new edit,
// step back onto the same state and empty the redo list.
void ProjectDocument::adopt_restored(Project restored) {
    // The former project is kept so that the two states can be compared once the restored one is
    // in place and renumbered. Callers must already have made the restored snapshot the newest
    // history entry, since that entry is overwritten below.
    Project before = std::exchange(project_, std::move(restored));
    // Undo deals with field errors before it gets here, so this matters for redo. A field in error
    // shows text the project does not hold, which a comparison of projects cannot see: the whole
    // structure is then shown again.
    const bool had_field_errors = !field_errors_.empty();
    field_errors_.clear();
    renumber_without_edit();
    history_.back() = to_dict(project_);
    set_modified(history_.back() != saved_snapshot_);
    if (had_field_errors || !notify_exercise_differences(before))
        notify(&DocumentListener::structure_changed);
}

// Returns false when the views must be told of the whole structure instead. `before` loses its
// exercises in the process, so the caller cannot use them afterwards.
bool ProjectDocument::notify_exercise_differences(Project& before) {
    // The exercises are set aside from both projects so that == compares all the rest. A title or
    // an option that differs too cannot be told exercise by exercise. The restored list is put
    // back before any notification.
    std::vector<Exercise> shown = std::exchange(before.exercises, {});
    std::vector<Exercise> restored = std::exchange(project_.exercises, {});
    const bool only_exercises_differ = before == project_;
    project_.exercises = std::move(restored);
    if (!only_exercises_differ)
        return false;
    const std::optional<ExerciseChange> change = exercise_change(shown, project_.exercises);
    if (!change)
        return false;
    scheduler_.start(Delay::preview, PREVIEW_DELAY_MS);
    bool told = change->kind != ExerciseChange::none;
    // The insertion, removal or move is told before the changed exercises, because the positions
    // collected below are those of the new list and suit the views only once they have followed
    // it.
    switch (change->kind) {
        case ExerciseChange::inserted:
            notify(&DocumentListener::exercise_inserted, change->from);
            break;
        case ExerciseChange::removed:
            notify(&DocumentListener::exercise_removed, change->from);
            break;
        case ExerciseChange::moved:
            notify(&DocumentListener::exercise_moved, change->from, change->to);
            break;
        case ExerciseChange::none:
            break;
    }
    // A folded card comes back unfolded, as every restored exercise.
    std::vector<int> changed;
    for (const auto& [now, then] : change->kept) {
        // Compared strictly here, unlike in same_exercise: an exercise that only took a new number
        // must be shown again too. After an insertion at 1, the former second exercise is now
        // third and its standard name has changed.
        if (!(project_.exercises[size_t(now)] == shown[size_t(then)]))
            changed.push_back(now);
    }
    // A move adds its own pair last, so the positions may be out of order until sorted.
    std::sort(changed.begin(), changed.end());
    show_again(changed);
    told = told || !changed.empty();
    // A state that shows as the former one still changes what Undo and Redo can do next: the
    // views hear of it as a whole.
    return told;
}

// Returns whether anything was reverted. With fields in error, the call only drops the errors and
// shows the project's own values; it takes another call to step back in the history.
bool ProjectDocument::undo() {
    if (!field_errors_.empty()) {
        // The fields in error never reached the project: showing it again reverts them. A
        // pending edit that changed nothing has no entry left to wait for.
        if (edit_pending_ && history_.back() == to_dict(project_)) {
            scheduler_.stop(Delay::history);
            edit_pending_ = false;
        }
        field_errors_.clear();
        renumber_without_edit();
        // Compared from the project itself, not from the newest entry, since a pending edit that
        // did change something has not been recorded yet.
        set_modified(to_dict(project_) != saved_snapshot_);
        notify(&DocumentListener::structure_changed);
        return true;
    }
    // Text still pending becomes an entry of its own, so that it is what this call undoes. With
    // history A and B just typed, the history becomes A, B; A is restored and B goes to the redo
    // list.
    commit_history();
    if (history_.size() <= 1)
        return false;
    std::optional<Project> restored;
    std::size_t target = history_.size() - 1;
    // The newest entry is the state shown, so the search begins one before it and goes back until
    // a snapshot can be read. If none can, both lists stay as they are.
    while (target > 0 && !restored)
        restored = restore(history_[--target]);
    if (!restored)
        return false;
    // The entries stepped over move too, in reverse order, which makes the end of the redo list
    // the nearest one to redo. From A, X, C with X unreadable, the redo list becomes C, X, and
    // redo puts back X and then C.
    while (history_.size() > target + 1) {
        redo_history_.push_back(std::move(history_.back()));
        history_.pop_back();
    }
    adopt_restored(std::move(*restored));
    return true;
}

// The mirror of undo: it reads the redo list from its end, steps past unreadable snapshots, and
// moves everything up to the restored one back to the history in its original order.
bool ProjectDocument::redo() {
    std::optional<Project> restored;
    std::size_t target = redo_history_.size();
    while (target > 0 && !restored)
        restored = restore(redo_history_[--target]);
    if (!restored)
        return false;
    while (redo_history_.size() > target) {
        history_.push_back(std::move(redo_history_.back()));
        redo_history_.pop_back();
    }
    adopt_restored(std::move(*restored));
    return true;
}

void ProjectDocument::replace(Project project, std::optional<std::filesystem::path> path) {
    // An edit of the previous project still waiting has nothing left to record.
    scheduler_.stop(Delay::history);
    edit_pending_ = false;
    project_ = std::move(project);
    // Renumbered before reset_history takes its snapshot, so the renumbering counts neither as an
    // edit to undo nor as a modification.
    project_.renumber_standard_labels();
    path_ = std::move(path);
    field_errors_.clear();
    reset_history();
    set_modified(false);
    // Sent once project, path, errors and history agree, so a listener that reads the document
    // back finds the new state throughout.
    notify(&DocumentListener::replaced);
    notify(&DocumentListener::path_changed);
    notify(&DocumentListener::structure_changed);
}

void ProjectDocument::mark_saved(const std::filesystem::path& path) {
    path_ = path;
    // Taken from the project rather than from the newest history entry, because typed text may
    // still be pending. A later undo to another state therefore marks the project as modified.
    saved_snapshot_ = to_dict(project_);
    set_modified(false);
    notify(&DocumentListener::path_changed);
}

// Renumbering normalises names and labels typed out of place ("EXERCICE 7" as the first
// exercise, "Q9" as its first question). When the renumbered state was the newest entry (and no
// edit waits for its own), that entry follows, so the next Undo does not take the renaming for
// an edit; when it was the saved state, an unmodified project stays unmodified (opening the file
// renumbers it the same way).
std::vector<int> ProjectDocument::renumber_without_edit() {
    // Compared as exercises first: the snapshots are only made when the renumbering changed
    // something, which is rare, while this runs on every rebuild of the cards.
    std::vector<Exercise> original = project_.exercises;
    project_.renumber_standard_labels();
    std::vector<int> renumbered;
    // Positions are compared one to one, which relies on renumbering keeping the number and order
    // of the exercises. The positions returned are the cards the caller has to show again.
    for (size_t e = 0; e < original.size(); ++e) {
        if (!(original[e] == project_.exercises[e]))
            renumbered.push_back(int(e));
    }
    if (renumbered.empty())
        return renumbered;
    // The original exercises are swapped in just long enough to take the snapshot from before the
    // renumbering, which saves copying the whole project. The second swap must follow before
    // anything else reads it.
    std::swap(project_.exercises, original);
    const Mapping before = to_dict(project_);
    std::swap(project_.exercises, original);
    const Mapping after = to_dict(project_);
    if (after == before)
        return renumbered;
    // With an edit pending, the newest entry is still the state before that edit and must stay so;
    // the renumbered labels are recorded along with the edit.
    if (!edit_pending_ && !history_.empty() && history_.back() == before)
        history_.back() = after;
    if (saved_snapshot_ == before)
        saved_snapshot_ = after;
    return renumbered;
}

// An empty message means the field is valid again and removes its entry. Listeners are told only
// when the stored message really changes, so this can be called at every keystroke.
void ProjectDocument::set_field_error(const std::string& key, const std::string& message) {
    auto entry = std::find_if(field_errors_.begin(), field_errors_.end(),
                              [&](const auto& item) { return item.first == key; });
    if (message.empty()) {
        if (entry == field_errors_.end())
            return;
        field_errors_.erase(entry);
    } else if (entry != field_errors_.end()) {
        if (entry->second == message)
            return;
        // Replacing the message in place keeps the field's rank, which is the order all_errors
        // lists the messages in.
        entry->second = message;
    } else {
        field_errors_.emplace_back(key, message);
    }
    notify(&DocumentListener::field_error_changed, key);
}

bool ProjectDocument::clear_field_errors(std::string_view prefix) {
    // The keys are copied because their entries are about to go, and listeners are told only after
    // the erasing is over: one that asks for field_error gets the new answer, and the list is not
    // being changed under the loop.
    std::vector<std::string> cleared;
    std::erase_if(field_errors_, [&](const auto& entry) {
        if (!std::string_view(entry.first).starts_with(prefix))
            return false;
        cleared.push_back(entry.first);
        return true;
    });
    for (const std::string& key : cleared)
        notify(&DocumentListener::field_error_changed, key);
    return !cleared.empty();
}

// An empty result means no error; it cannot be confused with a stored message, since
// set_field_error never keeps an empty one.
std::string ProjectDocument::field_error(std::string_view key) const {
    for (const auto& [known, message] : field_errors_) {
        if (known == key)
            return message;
    }
    return {};
}

// Errors of the fields come first, then those of the project itself. A text found in both, or in
// several fields, is listed once, at its first place.
std::vector<std::string> ProjectDocument::all_errors() const {
    std::vector<std::string> messages;
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& message) {
        if (seen.insert(message).second)
            messages.push_back(message);
    };
    for (const auto& [key, message] : field_errors_)
        add(message);
    for (const std::string& message : project_.errors())
        add(message);
    return messages;
}

// ---- how an edit is recorded -------------------------------------------------------------------

Project& ProjectDocument::begin_typing(const std::string& key) {
    // Must run before the project is changed, since commit_history records the project as it
    // stands. Successive keystrokes in one field share an entry while the edit is pending; moving
    // from the title to an exercise name first records the title.
    if (edit_pending_ && typing_key_ != key)
        commit_history();
    typing_key_ = key;
    return project_;
}

void ProjectDocument::end_typing() {
    changed();
}

// Text still pending gets its own entry before the command changes anything, so that one undo
// takes back the command and the next one the text.
Project& ProjectDocument::begin_command() {
    if (edit_pending_)
        commit_history();
    typing_key_.clear();
    return project_;
}

void ProjectDocument::end_command() {
    scheduler_.start(Delay::preview, PREVIEW_DELAY_MS);
    // Recorded at once, unlike typing. A command that changed nothing adds no entry, and in either
    // case the history has a newest entry for the comparison below.
    commit_history();
    // The newest entry is now the state shown.
    set_modified(history_.back() != saved_snapshot_);
}

// Ends a command that changed exercises or questions, and returns the other exercises to show
// again, in ascending order without repeats. Those from `first` up to but not including `last` are
// left out: the caller's own notification covers them.
std::vector<int> ProjectDocument::end_structure_command(int first, int last) {
    // Gathered before the errors are cleared, as their keys are the only trace of which cards
    // still show refused text.
    std::set<int> others;
    for (const auto& [key, message] : field_errors_) {
        if (const std::optional<int> exercise = exercise_of_key(key))
            others.insert(*exercise);
    }
    clear_question_errors();
    // Copied after the caller's change, so the comparison finds only what the renumbering did.
    // Renumbering before end_command puts both in one history entry.
    const std::vector<Exercise> before = project_.exercises;
    project_.renumber_standard_labels();
    for (size_t e = 0; e < before.size(); ++e) {
        if (!(before[e] == project_.exercises[e]))
            others.insert(int(e));
    }
    end_command();
    std::vector<int> shown_again;
    for (int exercise : others) {
        // A position read from an error key dates from before the command and may no longer exist,
        // for instance after the exercise count was lowered.
        if ((exercise < first || exercise >= last) && has_exercise(exercise))
            shown_again.push_back(exercise);
    }
    return shown_again;
}

// The positions are those of the present list, so callers send their insertion, removal or move
// first. An empty list sends nothing.
void ProjectDocument::show_again(const std::vector<int>& exercises) const {
    if (exercises.size() == 1)
        notify(&DocumentListener::exercise_changed, exercises.front());
    else if (!exercises.empty())
        notify(&DocumentListener::exercises_changed, exercises);
}

void ProjectDocument::clear_question_errors(int exercise) {
    // A negative number stands for every exercise. The bare prefix takes labels and points
    // together.
    if (exercise < 0) {
        clear_field_errors("question-");
        return;
    }
    // The closing dash keeps exercise 1 from also clearing exercise 12, whose keys begin with
    // "question-label-12-".
    const std::string position = std::to_string(exercise) + "-";
    clear_field_errors("question-label-" + position);
    clear_field_errors("question-points-" + position);
}

// The sign is tested before the cast, which would turn a negative position into a huge one. The
// edits use this guard to ignore a position that does not exist.
bool ProjectDocument::has_exercise(int exercise) const {
    return exercise >= 0 && size_t(exercise) < project_.exercises.size();
}

bool ProjectDocument::has_question(int exercise, int question) const {
    return has_exercise(exercise) && question >= 0 &&
           size_t(question) < project_.exercises[size_t(exercise)].questions.size();
}

// ---- typed fields -------------------------------------------------------------------------------

void ProjectDocument::set_title(std::string title) {
    begin_typing("title").title = std::move(title);
    end_typing();
    notify(&DocumentListener::title_changed);
}

void ProjectDocument::set_palette(std::string palette_key) {
    if (palette_key == project_.palette)
        return;
    begin_command().palette = std::move(palette_key);
    end_command();
    notify(&DocumentListener::options_changed);
}

// The name is kept exactly as typed. A standard name that does not fit its place is put right
// later, when a structure command, folding or a restoration renumbers.
void ProjectDocument::set_exercise_name(int exercise, std::string name) {
    if (!has_exercise(exercise))
        return;
    begin_typing("exercise-name-" + std::to_string(exercise)).exercises[size_t(exercise)].name =
        std::move(name);
    end_typing();
    notify(&DocumentListener::exercise_renamed, exercise);
}

void ProjectDocument::set_question_label(int exercise, int question, std::string label) {
    if (!has_question(exercise, question))
        return;
    const std::string key = question_label_key(exercise, question);
    // Worked out before the label is moved away. A blank label is stored as well as reported,
    // whereas set_question_points keeps the former value.
    const bool blank = trim(label).empty();
    begin_typing(key).exercises[size_t(exercise)].questions[size_t(question)].label =
        std::move(label);
    set_field_error(key, blank ? "Libellé obligatoire" : "");
    end_typing();
    notify(&DocumentListener::question_changed, exercise, question, QuestionField::label);
}

void ProjectDocument::set_question_points(int exercise, int question, std::string_view text) {
    if (!has_question(exercise, question))
        return;
    const std::string key = question_points_key(exercise, question);
    Project& project = begin_typing(key);
    const std::optional<double> points = points_from_text(text);
    // Text that is not a valid number leaves the last valid points in the project, and only the
    // error tells of it. The edit still counts as pending although nothing changed, a case undo
    // allows for.
    if (points)
        project.exercises[size_t(exercise)].questions[size_t(question)].points = *points;
    set_field_error(key, points ? "" : INVALID_NUMBER);
    end_typing();
    notify(&DocumentListener::question_changed, exercise, question, QuestionField::points);
}

// ---- the structure ------------------------------------------------------------------------------

void ProjectDocument::add_exercise() {
    if (int(project_.exercises.size()) >= MAX_EXERCISES)
        throw exercise_limit();
    // The new exercise brings one question, so the total may be reached even where the number of
    // exercises is not.
    if (project_.question_count() + 1 > MAX_TOTAL_QUESTIONS)
        throw question_limit();
    Project& project = begin_command();
    project.exercises.push_back(new_exercise(int(project.exercises.size()) + 1, 1));
    // The new exercise is the last, and the first position left to the insertion notice below is
    // its own.
    const std::vector<int> others = end_structure_command(int(project_.exercises.size()) - 1);
    notify(&DocumentListener::exercise_inserted, int(project_.exercises.size()) - 1);
    show_again(others);
}

int ProjectDocument::exercise_count_from_text(std::string_view text) const {
    return count_from_text(text, MAX_EXERCISES, "d'exercices");
}

void ProjectDocument::set_exercise_count(int count) {
    const int current = int(project_.exercises.size());
    // Goes through the text version so that a number from a caller and one typed in the field are
    // refused with the same message.
    if (count < 1 || count > MAX_EXERCISES)
        exercise_count_from_text(std::to_string(count));  // throws its refusal
    if (count == current)
        return;
    // Each added exercise brings its questions at once: going from 3 to 5 adds 2 × 4 = 8 to the
    // total checked here.
    if (count > current &&
        project_.question_count() + QUESTIONS_OF_A_COUNTED_EXERCISE * (count - current) >
            MAX_TOTAL_QUESTIONS)
        throw question_limit();
    Project& project = begin_command();
    if (count < current) {
        project.exercises.resize(size_t(count));
    } else {
        for (int n = current + 1; n <= count; ++n)
            project.exercises.push_back(new_exercise(n, QUESTIONS_OF_A_COUNTED_EXERCISE));
    }
    const std::vector<int> others = end_structure_command(std::min(count, current));
    // Removals are told from the last down, so each position is still valid in views that follow
    // one notice at a time: from 5 to 3, they hear of 4 and then 3. Insertions go upwards for the
    // same reason.
    for (int index = current - 1; index >= count; --index)
        notify(&DocumentListener::exercise_removed, index);
    for (int index = current; index < count; ++index)
        notify(&DocumentListener::exercise_inserted, index);
    show_again(others);
}

void ProjectDocument::delete_exercise(int index) {
    if (!has_exercise(index))
        return;
    Project& project = begin_command();
    project.exercises.erase(project.exercises.begin() + index);
    const std::vector<int> others = end_structure_command(index);
    notify(&DocumentListener::exercise_removed, index);
    show_again(others);
}

void ProjectDocument::duplicate_exercise(int index) {
    if (!has_exercise(index))
        return;
    if (int(project_.exercises.size()) >= MAX_EXERCISES)
        throw exercise_limit();
    // A copy by value, not a reference: inserting into the same list may move its elements. It
    // also gives the number of questions to check before the command begins.
    Exercise copy = project_.exercises[size_t(index)];
    if (project_.question_count() + int(copy.questions.size()) > MAX_TOTAL_QUESTIONS)
        throw question_limit();
    copy.name += " (copie)";
    Project& project = begin_command();
    project.exercises.insert(project.exercises.begin() + index + 1, std::move(copy));
    const std::vector<int> others = end_structure_command(index + 1);
    notify(&DocumentListener::exercise_inserted, index + 1);
    show_again(others);
}

void ProjectDocument::move_exercise(int index, int offset) {
    const int destination = index + offset;
    if (!has_exercise(index) || !has_exercise(destination) || offset == 0)
        return;
    Project& project = begin_command();
    Exercise moved = std::move(project.exercises[size_t(index)]);
    project.exercises.erase(project.exercises.begin() + index);
    // The destination is the final position, in either direction, because the exercise has already
    // been taken out. Moving 0 by 2 in A B C leaves B C, and inserting at 2 gives B C A.
    project.exercises.insert(project.exercises.begin() + destination, std::move(moved));
    // Only the positions between the two ends shift, so this range covers every card the move
    // notice concerns; outside it, an error key still names the right exercise.
    const std::vector<int> others =
        end_structure_command(std::min(index, destination), std::max(index, destination) + 1);
    notify(&DocumentListener::exercise_moved, index, destination);
    show_again(others);
}

void ProjectDocument::add_question(int exercise) {
    if (!has_exercise(exercise))
        return;
    if (int(project_.exercises[size_t(exercise)].questions.size()) >= MAX_QUESTIONS_PER_EXERCISE ||
        project_.question_count() >= MAX_TOTAL_QUESTIONS)
        throw EditRefused(LIMIT_REACHED, "Limites : " + std::to_string(MAX_QUESTIONS_PER_EXERCISE) +
                                             " questions par exercice et " +
                                             std::to_string(MAX_TOTAL_QUESTIONS) + " au total.");
    std::vector<Question>& questions = begin_command().exercises[size_t(exercise)].questions;
    // The number comes from the size before the addition: a fifth question is labelled Q5.
    questions.push_back(new_question(int(questions.size()) + 1));
    const std::vector<int> others = end_structure_command(exercise, exercise + 1);
    notify(&DocumentListener::exercise_changed, exercise);
    show_again(others);
}

int ProjectDocument::question_count_from_text(std::string_view text) const {
    return count_from_text(text, MAX_QUESTIONS_PER_EXERCISE, "de questions");
}

void ProjectDocument::set_question_count(int exercise, int count) {
    if (!has_exercise(exercise))
        return;
    if (count < 1 || count > MAX_QUESTIONS_PER_EXERCISE)
        question_count_from_text(std::to_string(count));  // throws its refusal
    const int current = int(project_.exercises[size_t(exercise)].questions.size());
    // The present questions are taken out of the total before the new count goes in: with 30 in
    // the project, going from 4 to 10 here is checked as 30 - 4 + 10 = 36.
    if (project_.question_count() - current + count > MAX_TOTAL_QUESTIONS)
        throw question_limit();
    if (count == current)
        return;
    std::vector<Question>& questions = begin_command().exercises[size_t(exercise)].questions;
    if (count < current) {
        // Shrinking drops the last questions with their points and tags; growing leaves the
        // existing ones untouched.
        questions.resize(size_t(count));
    } else {
        for (int n = current + 1; n <= count; ++n)
            questions.push_back(new_question(n));
    }
    const std::vector<int> others = end_structure_command(exercise, exercise + 1);
    notify(&DocumentListener::exercise_changed, exercise);
    show_again(others);
}

void ProjectDocument::delete_question(int exercise, int question) {
    if (!has_question(exercise, question))
        return;
    if (project_.exercises[size_t(exercise)].questions.size() == 1)
        throw EditRefused("Suppression impossible",
                          "Un exercice doit conserver au moins une question.");
    std::vector<Question>& questions = begin_command().exercises[size_t(exercise)].questions;
    questions.erase(questions.begin() + question);
    const std::vector<int> others = end_structure_command(exercise, exercise + 1);
    notify(&DocumentListener::exercise_changed, exercise);
    show_again(others);
}

// Gives the most parts a question can be split into, or 0 when there is no such question. When
// there is no room for even two, it throws, so a result other than 0 is at least 2.
int ProjectDocument::split_limit(int exercise, int question) const {
    if (!has_question(exercise, question))
        return 0;
    const int in_exercise = int(project_.exercises[size_t(exercise)].questions.size());
    // The +1 counts the question being replaced.
    const int maximum = std::min(MAX_QUESTIONS_PER_EXERCISE - in_exercise + 1,
                                 MAX_TOTAL_QUESTIONS - project_.question_count() + 1);
    if (maximum < 2)
        throw EditRefused(LIMIT_REACHED, "Le projet est limité à " +
                                             std::to_string(MAX_TOTAL_QUESTIONS) + " questions.");
    return maximum;
}

void ProjectDocument::split_question(int exercise, int question, int parts) {
    // split_limit comes last because it can throw: a missing question or fewer than two parts is
    // ignored without a refusal.
    if (!has_question(exercise, question) || parts < 2 || parts > split_limit(exercise, question))
        return;
    std::vector<Question>& questions = begin_command().exercises[size_t(exercise)].questions;
    // Copied because the original is erased before the command ends. Every part takes its full
    // points and its tags, so a 2-point question split in 3 makes 6 points.
    const Question source = questions[size_t(question)];
    std::vector<Question> split;
    split.reserve(size_t(parts));
    for (int k = 0; k < parts; ++k)
        split.push_back({source.label + _alpha_suffix(k), source.points, true, source.competences});
    // erase returns the place of the question that followed, or the end, so the parts land where
    // the original stood: splitting Q2 in Q1, Q2, Q3 puts them between Q1 and Q3.
    auto at = questions.erase(questions.begin() + question);
    questions.insert(at, split.begin(), split.end());
    const std::vector<int> others = end_structure_command(exercise, exercise + 1);
    notify(&DocumentListener::exercise_changed, exercise);
    show_again(others);
}

void ProjectDocument::set_collapsed(int exercise, bool collapsed) {
    if (has_exercise(exercise))
        set_collapsed(std::vector<int>{exercise}, collapsed);
}

void ProjectDocument::set_all_collapsed(bool collapsed) {
    std::vector<int> changing;
    for (int index = 0; index < int(project_.exercises.size()); ++index) {
        // Cards already in the wanted state are left out; when none has to change, the call does
        // nothing, not even clear errors.
        if (project_.exercises[size_t(index)].collapsed != collapsed)
            changing.push_back(index);
    }
    if (!changing.empty())
        set_collapsed(changing, collapsed);
}

// Every card folded or unfolded at once is told in one notification: the views then order the
// Tab chain and lay the cards out once, not once per card.
void ProjectDocument::set_collapsed(const std::vector<int>& exercises, bool collapsed) {
    // The cards show their rows afresh, renumbered, and so do the cards whose labels the
    // renumbering changed or whose fields held an error: what those fields held goes.
    std::set<int> shown_again;
    // Folding goes through no command, so it makes no history entry. The positions are used
    // unchecked: both callers pass only existing ones.
    for (const int exercise : exercises) {
        project_.exercises[size_t(exercise)].collapsed = collapsed;
        shown_again.insert(exercise);
    }
    // Read before the errors are cleared, as in end_structure_command; the set merges these with
    // the folded cards and sorts them.
    for (const auto& [key, message] : field_errors_) {
        if (const std::optional<int> errored = exercise_of_key(key))
            shown_again.insert(*errored);
    }
    clear_question_errors();
    for (int renumbered : renumber_without_edit())
        shown_again.insert(renumbered);
    show_again(std::vector<int>(shown_again.begin(), shown_again.end()));
}

// ---- the students -------------------------------------------------------------------------------

void ProjectDocument::set_student_mode(std::string mode) {
    if (mode == project_.student_mode)
        return;
    begin_command().student_mode = std::move(mode);
    // Hidden, the head count no longer blocks anything.
    if (project_.student_mode == MODE_NAMED)
        set_field_error(STUDENT_COUNT_KEY, "");
    end_command();
    notify(&DocumentListener::students_changed);
}

void ProjectDocument::set_student_count(std::string_view text) {
    const std::optional<long long> count = parse_whole_number(text);
    // Checked on the long long before the cast to int below. An invalid count leaves the last
    // valid one in the project.
    const bool valid = count && *count >= 1 && *count <= MAX_STUDENTS;
    Project& project = begin_typing(STUDENT_COUNT_KEY);
    if (valid)
        project.anonymous_count = int(*count);
    set_field_error(STUDENT_COUNT_KEY, valid ? "" : "Entre 1 et " + std::to_string(MAX_STUDENTS));
    end_typing();
    notify(&DocumentListener::students_changed);
}

void ProjectDocument::set_students(std::vector<Student> students) {
    Project& project = begin_command();
    project.students = std::move(students);
    // Giving a list of names also switches the mode, which hides the head count; its error is
    // dropped as in set_student_mode.
    project.student_mode = MODE_NAMED;
    set_field_error(STUDENT_COUNT_KEY, "");
    end_command();
    notify(&DocumentListener::students_changed);
}

void ProjectDocument::add_student(Student student) {
    begin_command().students.push_back(std::move(student));
    end_command();
    notify(&DocumentListener::students_changed);
}

void ProjectDocument::replace_student(int row, Student student) {
    // A row that does not exist, or a student equal to the present one, makes no history entry and
    // no notice.
    if (row < 0 || size_t(row) >= project_.students.size() ||
        project_.students[size_t(row)] == student)
        return;
    begin_command().students[size_t(row)] = std::move(student);
    end_command();
    notify(&DocumentListener::students_changed);
}

void ProjectDocument::remove_students(std::vector<int> rows) {
    const int count = int(project_.students.size());
    // Rows outside the list go first, so that a selection made only of them begins no command.
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    if (rows.empty())
        return;
    // Erasing from the highest row down keeps the lower ones valid, and sorting brings repeats
    // together for unique. With 5 students, rows 1, 3, 1, 9 become 3, 1. A repeated row would
    // otherwise remove the student who took its place.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<Student>& students = begin_command().students;
    for (int row : rows)
        students.erase(students.begin() + row);
    end_command();
    notify(&DocumentListener::students_changed);
}

void ProjectDocument::clear_students() {
    if (project_.students.empty())
        return;
    begin_command().students.clear();
    end_command();
    notify(&DocumentListener::students_changed);
}

// ---- the options --------------------------------------------------------------------------------

void ProjectDocument::set_mark_enabled(bool enabled, std::string_view typed) {
    Project& project = begin_command();
    // Turning the mark on uses the typed scale if it is valid and 20 otherwise. Either way the
    // field then agrees with the project, so its error is cleared.
    if (enabled)
        project.options.mark_out_of = mark_out_of_from_text(typed).value_or(USUAL_MARK_OUT_OF);
    else
        project.options.mark_out_of.reset();
    set_field_error(MARK_OUT_OF_KEY, "");
    end_command();
    notify(&DocumentListener::options_changed);
}

void ProjectDocument::set_mark_out_of(std::string_view text) {
    // With the mark turned off there is no scale to edit, and storing one here would turn the mark
    // back on.
    if (!project_.options.mark_out_of)
        return;
    const std::optional<double> value = mark_out_of_from_text(text);
    Project& project = begin_typing(MARK_OUT_OF_KEY);
    if (value)
        project.options.mark_out_of = *value;
    set_field_error(MARK_OUT_OF_KEY, value ? ""
                                           : "Note sur : entrez un nombre compris entre " +
                                                 format_g(MIN_MARK_OUT_OF) + " et " +
                                                 format_g(MAX_MARK_OUT_OF) + ".");
    end_typing();
    notify(&DocumentListener::options_changed);
}

void ProjectDocument::set_mark_step(double step) {
    if (project_.options.mark_step == step)
        return;
    begin_command().options.mark_step = step;
    end_command();
    notify(&DocumentListener::options_changed);
}

void ProjectDocument::set_skip_unmarked(bool skip) {
    // Needs no comparison first: commit_history adds no entry for an unchanged state. The
    // listeners are told in any case. The other on/off options below work the same way.
    begin_command().options.skip_unmarked = skip;
    end_command();
    notify(&DocumentListener::options_changed);
}

void ProjectDocument::set_statistics_sheet(bool enabled) {
    begin_command().options.statistics_sheet = enabled;
    end_command();
    notify(&DocumentListener::options_changed);
}

// ---- the competences ----------------------------------------------------------------------------

void ProjectDocument::add_competence(std::string code, std::string name) {
    // The addition is tried on a copy, so a refused code or a full list leaves the project and its
    // history alone.
    std::vector<Competence> competences = project_.competences;
    competences.push_back({normalized_competence_code(code), std::move(name)});
    check_competence_list(competences);
    begin_command().competences = std::move(competences);
    end_command();
    notify(&DocumentListener::competences_changed);
}

void ProjectDocument::rename_competence(int index, std::string code, std::string name) {
    if (index < 0 || size_t(index) >= project_.competences.size())
        return;
    std::vector<Competence> competences = project_.competences;
    const std::string old_code = competences[size_t(index)].code;
    competences[size_t(index)] = {normalized_competence_code(code), std::move(name)};
    // Compared after normalising, so a code typed in another form that comes to the same one is no
    // edit.
    if (competences == project_.competences)
        return;
    check_competence_list(competences);
    // Read before the list is moved into the project just below.
    const std::string new_code = competences[size_t(index)].code;
    Project& project = begin_command();
    project.competences = std::move(competences);
    change_every_tag(project, [&](std::vector<std::string>& tags) {
        // The tags follow the new code in the same history entry. Their order stays right because
        // the competence keeps its place, and no tag can appear twice since the new code was
        // checked to be unique.
        std::replace(tags.begin(), tags.end(), old_code, new_code);
    });
    end_command();
    notify(&DocumentListener::competences_changed);
}

void ProjectDocument::move_competence(int index, int offset) {
    const int count = int(project_.competences.size());
    const int destination = index + offset;
    if (index < 0 || index >= count || destination < 0 || destination >= count || offset == 0)
        return;
    Project& project = begin_command();
    Competence moved = std::move(project.competences[size_t(index)]);
    // As in move_exercise, the destination is the final position, counted with the competence
    // already taken out.
    project.competences.erase(project.competences.begin() + index);
    project.competences.insert(project.competences.begin() + destination, std::move(moved));
    // Tags follow the list's order, as set_question_competences keeps them.
    change_every_tag(project,
                     [&](std::vector<std::string>& tags) { tags = in_list_order(project, tags); });
    end_command();
    notify(&DocumentListener::competences_changed);
}

void ProjectDocument::delete_competence(int index) {
    if (index < 0 || size_t(index) >= project_.competences.size())
        return;
    Project& project = begin_command();
    // Copied because the entry is erased before the tags are searched. List and tags change in one
    // command, so one undo brings back both.
    const std::string code = project.competences[size_t(index)].code;
    project.competences.erase(project.competences.begin() + index);
    change_every_tag(project, [&](std::vector<std::string>& tags) { std::erase(tags, code); });
    end_command();
    notify(&DocumentListener::competences_changed);
}

void ProjectDocument::set_competences(std::vector<Competence> competences) {
    for (Competence& competence : competences)
        competence.code = normalized_competence_code(competence.code);
    check_competence_list(competences);
    if (competences == project_.competences)
        return;
    Project& project = begin_command();
    project.competences = std::move(competences);
    // Reorders the tags to the new list and drops those whose code is gone. A code changed this
    // way counts as removed, and its tags are lost; rename_competence is the one that carries them
    // over.
    change_every_tag(project,
                     [&](std::vector<std::string>& tags) { tags = in_list_order(project, tags); });
    end_command();
    notify(&DocumentListener::competences_changed);
}

void ProjectDocument::set_question_competences(int exercise, int question,
                                               std::vector<std::string> codes) {
    if (!has_question(exercise, question))
        return;
    // One unknown code refuses the whole set, before anything changes; without this check
    // in_list_order would drop it silently.
    for (const std::string& code : codes) {
        if (competence_index(project_, code) < 0)
            throw competence_refused("La compétence " + quote_for_message(code) +
                                     " n'est pas dans la liste des compétences.");
    }
    std::vector<std::string> ordered = in_list_order(project_, codes);
    // Compared once ordered, so the same codes given in another order or repeated make no edit.
    if (ordered == project_.exercises[size_t(exercise)].questions[size_t(question)].competences)
        return;
    begin_command().exercises[size_t(exercise)].questions[size_t(question)].competences =
        std::move(ordered);
    end_command();
    notify(&DocumentListener::question_competences_changed, exercise, question);
}

void ProjectDocument::set_question_competence(int exercise, int question, const std::string& code,
                                              bool on) {
    if (!has_question(exercise, question))
        return;
    std::vector<std::string> codes =
        project_.exercises[size_t(exercise)].questions[size_t(question)].competences;
    // Removed in both cases, then added back when wanted, so the code is never there twice. Its
    // place at the end does not matter, as set_question_competences puts the codes in list order.
    std::erase(codes, code);
    if (on)
        codes.push_back(code);
    set_question_competences(exercise, question, std::move(codes));
}

void ProjectDocument::set_competence_thresholds(const CompetenceThresholds& thresholds) {
    // Checked before the comparison and the command, so thresholds that do not hold together are
    // refused with their own message and never reach the history.
    if (!are_competence_thresholds(thresholds))
        throw EditRefused(INVALID_NUMBER, competence_thresholds_error(thresholds));
    if (thresholds == project_.options.competence_thresholds)
        return;
    begin_command().options.competence_thresholds = thresholds;
    end_command();
    notify(&DocumentListener::options_changed);
}

void ProjectDocument::set_not_set_questions(bool enabled) {
    begin_command().options.not_set_questions = enabled;
    end_command();
    notify(&DocumentListener::options_changed);
}

void ProjectDocument::set_bonus_points(bool enabled) {
    begin_command().options.bonus_points = enabled;
    end_command();
    notify(&DocumentListener::options_changed);
}

}  // namespace notagrille
