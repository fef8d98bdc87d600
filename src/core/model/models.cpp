/*
 * Holds the rules of a grading project: parsing numbers typed as text, validating the data,
 * renumbering standard labels and working out competence levels. Validation gathers messages
 * instead of stopping at the first problem: Project::errors goes down through Exercise::errors and
 * Question::errors, which extend a prefix saying where the problem is, then adds the messages of
 * option_errors and competence_errors. refuse_invalid_export turns that list into one thrown
 * Error. Typed numbers go through parse_number, which throws, while points_from_text and
 * mark_out_of_from_text turn the throw into an empty optional for callers that only need to know
 * whether the value is usable.
 */
#include "core/model/models.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

#include "core/base/error.h"
#include "core/base/text.h"

namespace notagrille {

namespace {

// Shared by both parse_number overloads, so infinity, NaN and a literal too large for a double
// give the same message.
const char* NOT_FINITE = "le nombre doit être fini";

std::string quoted(std::string_view text) {
    return quote_for_message(text);
}

// The most characters a workbook cell holds.
constexpr std::size_t MAX_CELL_CHARACTERS = 32767;

// Whether a text of the teacher's is too long for its workbook cell, as the workbook writes it:
// trimmed, with a quote before a first character that would start a formula.
bool too_long_for_a_cell(std::string_view text) {
    // Cheap way out before trimming and counting: a text has no more characters than bytes, and
    // the added quote counts for one. The comparison must stay strict, since 32766 characters plus
    // a quote just fit, while 32767 plus a quote do not.
    if (text.size() < MAX_CELL_CHARACTERS)
        return false;
    const std::string written = trim(text);
    const bool quoted_formula = !written.empty() && std::string_view("=+-@").find(
                                                        written.front()) != std::string_view::npos;
    // The limit itself is accepted: a text of 32767 characters passes, but the same length
    // starting with "=" counts as 32768 and is too long.
    return character_count(written) + (quoted_formula ? 1 : 0) > MAX_CELL_CHARACTERS;
}

std::string too_long_message(const std::string& subject) {
    return subject +
           " dépasse 32 767 caractères, la limite d'une cellule de classeur : "
           "raccourcissez-le.";
}

// Only `a` is lowered, so `b` must be given in lower case. Letters outside A-Z are compared as
// they are.
bool ascii_iequals(std::u32string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char32_t c = a[i];
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != static_cast<char32_t>(b[i]))
            return false;
    }
    return true;
}

bool is_digit(char32_t c) {
    return decimal_digit_value(c) >= 0;
}

// Replaces digits of every script by ASCII digits and checks the shape of a decimal literal:
// sign? (digits ('.' digits?)? | '.' digits) (('e'|'E') sign? digits)?, where single
// underscores may stand between two digits. Returns the ASCII literal without underscores.
std::optional<std::string> decimal_literal(std::u32string_view s) {
    std::string out;
    size_t i = 0;
    // Copies one run of digits to `out` and moves `i` past it. Returns false with nothing consumed
    // when no digit stands at `i`, which lets the caller tell "5." and ".5" from a lone ".".
    auto digits = [&]() {
        if (i >= s.size() || !is_digit(s[i]))
            return false;
        while (i < s.size()) {
            if (is_digit(s[i])) {
                out.push_back(char('0' + decimal_digit_value(s[i])));
                ++i;
            } else if (s[i] == '_' && i + 1 < s.size() && is_digit(s[i + 1])) {
                // The underscore is dropped only when a digit follows. In "1__2" the first
                // underscore ends the run, and the leftover characters make the whole text fail at
                // the final length check.
                ++i;
            } else {
                break;
            }
        }
        return true;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        out.push_back(char(s[i++]));
    const bool integer_part = digits();
    bool fraction_part = false;
    if (i < s.size() && s[i] == '.') {
        out.push_back('.');
        ++i;
        fraction_part = digits();
    }
    // One side of the point is enough: "5." and ".5" pass, while "", "+" and "." stop here.
    if (!integer_part && !fraction_part)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        out.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            out.push_back(char(s[i++]));
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused rather than read
        // as 1.
        if (!digits())
            return std::nullopt;
    }
    // Anything left over, such as the second point of "1.2.3", makes the text invalid; no prefix
    // is accepted as a number.
    if (i != s.size())
        return std::nullopt;
    return out;
}

// Recognises the words for non-finite values after at most one sign, so that parse_number can
// answer that the number must be finite instead of calling the text invalid.
bool is_special_word(std::u32string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
        s.remove_prefix(1);
    return ascii_iequals(s, "inf") || ascii_iequals(s, "infinity") || ascii_iequals(s, "nan");
}

// "Q" in any case followed by one or more decimal digits, then (when `letters`) one or more
// letters a to z in any case.
bool is_standard_label(std::u32string_view s, bool letters) {
    // With `letters` false "Q12" matches and "Q1a" does not; with `letters` true "q3ab" matches
    // and "Q3" does not. No label satisfies both forms.
    if (s.empty() || (s[0] != 'Q' && s[0] != 'q'))
        return false;
    size_t i = 1;
    const size_t digits_start = i;
    while (i < s.size() && is_digit(s[i]))
        ++i;
    if (i == digits_start)
        return false;
    if (!letters)
        return i == s.size();
    const size_t letters_start = i;
    while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z')))
        ++i;
    return i > letters_start && i == s.size();
}

// "EXERCICE" in any case, one or more white-space characters, one or more decimal digits.
bool is_standard_exercise_name(std::u32string_view s) {
    // Ten is the shortest match: eight letters, one space and one digit. The check also keeps
    // substr within the text.
    if (s.size() < 10 || !ascii_iequals(s.substr(0, 8), "exercice"))
        return false;
    size_t i = 8;
    const size_t spaces_start = i;
    while (i < s.size() && is_space(s[i]))
        ++i;
    if (i == spaces_start)
        return false;
    const size_t digits_start = i;
    while (i < s.size() && is_digit(s[i]))
        ++i;
    return i > digits_start && i == s.size();
}

// Messages of the options; none for the defaults.
std::vector<std::string> option_errors(const Project& project) {
    std::vector<std::string> messages;
    const ProjectOptions& options = project.options;
    if (options.mark_out_of) {
        const double out_of = *options.mark_out_of;
        if (!std::isfinite(out_of) || out_of < MIN_MARK_OUT_OF || out_of > MAX_MARK_OUT_OF) {
            messages.push_back("La note doit être sur un nombre compris entre " +
                               format_g(MIN_MARK_OUT_OF) + " et " + format_g(MAX_MARK_OUT_OF) +
                               ".");
        }
    }
    if (!is_mark_step(options.mark_step)) {
        messages.push_back("L'arrondi de la note doit être de 0,01 ; 0,1 ; 0,25 ; 0,5 ou 1 point.");
    }
    // A zero total matters only when marks are scaled to `mark_out_of`. A project without
    // exercises is left out because Project::errors already reports it.
    if (options.mark_out_of && !project.exercises.empty() && project.total() == 0) {
        messages.push_back(
            "Le barème total est nul : donnez des points aux questions ou "
            "décochez « Note sur ».");
    }
    return messages;
}

// Messages of the competences and of the questions' tags; none when there is no competence.
std::vector<std::string> competence_errors(const Project& project) {
    std::vector<std::string> messages;
    std::set<std::string> codes;
    for (size_t i = 0; i < project.competences.size(); ++i) {
        const Competence& competence = project.competences[i];
        const std::string head = "Compétence " + std::to_string(i + 1);
        // A code enters `codes` only if it is well formed, since the insertion stands in the
        // second branch. A question tagged with a malformed code therefore also gets the message
        // that the competence does not exist.
        if (!is_competence_code(competence.code))
            messages.push_back(head + " : le code " + quoted(competence.code) +
                               " doit compter 1 à 4 lettres majuscules ou chiffres.");
        else if (!codes.insert(competence.code).second)
            messages.push_back(head + " : le code " + quoted(competence.code) +
                               " figure déjà dans la liste.");
        if (trim(competence.name).empty())
            messages.push_back(head + " : le nom est obligatoire.");
        else if (too_long_for_a_cell(competence.name))
            messages.push_back(too_long_message(head + " : le nom"));
    }
    for (size_t e = 0; e < project.exercises.size(); ++e) {
        for (const Question& question : project.exercises[e].questions) {
            for (const std::string& code : question.competences) {
                if (codes.count(code) == 0)
                    messages.push_back("Exercice " + std::to_string(e + 1) + ", question " +
                                       quoted(question.label) + " : la compétence " + quoted(code) +
                                       " n'existe pas.");
            }
        }
    }
    if (std::string message = competence_thresholds_error(project.options.competence_thresholds);
        !message.empty())
        messages.push_back(std::move(message));
    return messages;
}

}  // namespace

// Levels count from 1, hence the index `level - 1`. A level out of range gives an empty string,
// not null. COMPETENCE_LEVEL_COUNT must not exceed the number of entries in NAMES, here and in the
// short names below, or the read would leave the array.
const char* competence_level_name(int level) {
    static const char* const NAMES[] = {"Maîtrise insuffisante", "Maîtrise fragile",
                                        "Maîtrise satisfaisante", "Très bonne maîtrise"};
    return level >= 1 && level <= COMPETENCE_LEVEL_COUNT ? NAMES[level - 1] : "";
}

const char* competence_level_short_name(int level) {
    static const char* const NAMES[] = {"MI", "MF", "MS", "TBM"};
    return level >= 1 && level <= COMPETENCE_LEVEL_COUNT ? NAMES[level - 1] : "";
}

bool is_competence_code(std::string_view code) {
    // The size is in bytes, which equals the number of characters for an accepted code because
    // only ASCII passes the test below.
    if (code.empty() || code.size() > MAX_COMPETENCE_CODE_LENGTH)
        return false;
    return std::all_of(code.begin(), code.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

std::string normalized_competence_code(std::string_view typed) {
    // Only a-z are raised, so " ch " becomes "CH" while an accented letter stays as typed and is
    // then refused by is_competence_code.
    std::string code = trim(typed);
    for (char& c : code) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return code;
}

bool are_competence_thresholds(const CompetenceThresholds& t) {
    // Thresholds are fractions of 1, not percentages: strictly increasing, the first above 0 and
    // the last at most 1. Equal neighbours are refused, as they would leave a level that no rate
    // can reach.
    return std::isfinite(t[0]) && std::isfinite(t[1]) && std::isfinite(t[2]) && t[0] > 0 &&
           t[0] < t[1] && t[1] < t[2] && t[2] <= 1;
}

std::string competence_thresholds_error(const CompetenceThresholds& thresholds) {
    if (are_competence_thresholds(thresholds))
        return {};
    return "Les seuils des niveaux de compétence doivent être croissants, au-dessus de 0 % et "
           "jusqu'à 100 %.";
}

double rate_for_level(double rate) {
    // Rounds to nine decimals so that floating-point noise does not cost a level: 0.1 + 0.7 gives
    // 0.7999999999999999, which becomes 0.8 and reaches a threshold of 0.8.
    return std::round(rate * 1e9) / 1e9;
}

int competence_level(double rate, const CompetenceThresholds& thresholds) {
    const double compared = rate_for_level(rate);
    // The level is 1 plus the number of thresholds reached, and equality counts as reached. With
    // thresholds 0.25, 0.5 and 0.75, a rate of 0.5 passes two of them and gives level 3.
    int level = 1;
    for (double threshold : thresholds) {
        if (compared >= threshold)
            ++level;
    }
    return level;
}

std::vector<Competence> mathematics_competences() {
    return {{"CH", "Chercher"},  {"MO", "Modéliser"}, {"RE", "Représenter"},
            {"RA", "Raisonner"}, {"CA", "Calculer"},  {"CO", "Communiquer"}};
}

// Position of the first competence with exactly this code, case included, or -1. A typed code has
// to go through normalized_competence_code first to match.
int competence_index(const Project& project, std::string_view code) {
    for (size_t i = 0; i < project.competences.size(); ++i) {
        if (project.competences[i].code == code)
            return int(i);
    }
    return -1;
}

bool has_tagged_question(const Project& project) {
    for (const Exercise& exercise : project.exercises) {
        for (const Question& question : exercise.questions) {
            if (!question.competences.empty())
                return true;
        }
    }
    return false;
}

std::vector<std::string> unused_competences(const Project& project) {
    // Collects the codes in use first, then walks the project's competences, so the result keeps
    // the project's order and not the sorted order of the set.
    std::set<std::string> used;
    for (const Exercise& exercise : project.exercises) {
        for (const Question& question : exercise.questions)
            used.insert(question.competences.begin(), question.competences.end());
    }
    std::vector<std::string> unused;
    for (const Competence& competence : project.competences) {
        if (used.count(competence.code) == 0)
            unused.push_back(competence.code);
    }
    return unused;
}

// Empty when each competence has a question, so the caller can test the text itself to know
// whether there is something to say.
std::string unused_competences_message(const Project& project) {
    const std::vector<std::string> unused = unused_competences(project);
    if (unused.empty())
        return {};
    std::string note =
        unused.size() == 1 ? "Compétence sans question : " : "Compétences sans question : ";
    for (std::size_t i = 0; i < unused.size(); ++i)
        note += (i > 0 ? ", " : "") + unused[i];
    return note;
}

int tags_lost_with(const Project& project, const std::vector<Competence>& kept) {
    int lost = 0;
    for (const Exercise& exercise : project.exercises) {
        for (const Question& question : exercise.questions) {
            for (const std::string& code : question.competences) {
                // Adds 1 for each tag whose code is not in `kept`. Tags are counted, not distinct
                // codes: dropping "CA" when three questions carry it gives 3.
                lost += std::none_of(kept.begin(), kept.end(),
                                     [&](const Competence& c) { return c.code == code; });
            }
        }
    }
    return lost;
}

double parse_number(double value) {
    if (!std::isfinite(value))
        throw Error(NOT_FINITE);
    return value;
}

double parse_number(std::string_view text) {
    std::string trimmed = trim(text);
    // Accepts the decimal comma: "12,5" is read as 12.5. A comma is no thousands separator, so
    // "1,234" is 1.234 and "1,2,3" is refused.
    for (char& c : trimmed) {
        if (c == ',')
            c = '.';
    }
    const std::u32string chars = to_u32(trimmed);
    // Must come before decimal_literal, which would reject "inf" or "nan" with the message for an
    // invalid number.
    if (is_special_word(chars))
        throw Error(NOT_FINITE);
    const std::optional<std::string> literal = decimal_literal(chars);
    if (!literal)
        throw Error(quoted(text) + " n'est pas un nombre valide");
    errno = 0;
    // The literal is plain ASCII with a point, whatever script or separator was typed. strtod
    // follows the C numeric locale, so this relies on the decimal point being "." there.
    const double value = std::strtod(literal->c_str(), nullptr);
    // A well-formed literal can still overflow: "1e999" becomes infinity and is refused here.
    if (!std::isfinite(value))
        throw Error(NOT_FINITE);
    return value;
}

std::optional<long long> parse_whole_number(std::string_view text) {
    // Accepts an optional sign, digits of any script and single underscores between digits, so
    // "1_000" gives 1000. A decimal point, an exponent or empty text gives nothing.
    const std::u32string chars = to_u32(trim(text));
    size_t i = 0;
    bool negative = false;
    if (i < chars.size() && (chars[i] == '+' || chars[i] == '-'))
        negative = chars[i++] == '-';
    if (i >= chars.size() || !is_digit(chars[i]))
        return std::nullopt;
    long long value = 0;
    while (i < chars.size()) {
        if (is_digit(chars[i])) {
            const int d = decimal_digit_value(chars[i]);
            // Tests before multiplying, because signed overflow is undefined. At
            // 922337203685477580 a further 7 still fits and a further 8 does not.
            if (value > (9223372036854775807LL - d) / 10)
                return std::nullopt;
            value = value * 10 + d;
            ++i;
        } else if (chars[i] == '_' && i + 1 < chars.size() && is_digit(chars[i + 1])) {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    // The magnitude never exceeds the largest long long, so the negation cannot overflow. In
    // return, the smallest long long, -9223372036854775808, is refused.
    return negative ? -value : value;
}

std::optional<double> points_from_text(std::string_view text) {
    try {
        const double points = parse_number(text);
        if (points < 0 || points > MAX_POINTS_PER_QUESTION)
            return std::nullopt;
        // "-0" passes the range test because -0.0 is not less than 0. Returning a plain 0.0 keeps
        // the minus sign out of later displays.
        return points == 0 ? 0.0 : points;  // no -0
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<double> mark_out_of_from_text(std::string_view text) {
    try {
        const double value = parse_number(text);
        // Both bounds are accepted, matching the range test in option_errors. NaN cannot get here,
        // as parse_number throws on it.
        if (value < MIN_MARK_OUT_OF || value > MAX_MARK_OUT_OF)
            return std::nullopt;
        return value;
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::vector<std::string> Question::errors(const std::string& prefix) const {
    std::vector<std::string> messages;
    if (trim(label).empty())
        messages.push_back(prefix + " : le libellé est vide.");
    else if (too_long_for_a_cell(label))
        messages.push_back(too_long_message(prefix + " : le libellé"));
    // Finiteness is tested first because both range comparisons are false for NaN, which would let
    // it through without a message.
    if (std::isfinite(points)) {
        if (points < 0 || points > MAX_POINTS_PER_QUESTION) {
            messages.push_back(prefix + " : le barème doit être compris entre 0 et " +
                               format_g(MAX_POINTS_PER_QUESTION) + ".");
        }
    } else {
        messages.push_back(prefix + " : le barème n'est pas un nombre valide.");
    }
    return messages;
}

double Exercise::total() const {
    double sum = 0;
    // Going through parse_number makes a non-finite value throw Error instead of spreading into
    // the sum. An exercise without questions totals 0.
    for (const Question& q : questions)
        sum += parse_number(q.points);
    return sum;
}

// `index` is the number shown to the user and counts from 1, as do the question numbers added to
// the prefix below.
std::vector<std::string> Exercise::errors(int index) const {
    const std::string head = "Exercice " + std::to_string(index);
    std::vector<std::string> messages;
    if (trim(name).empty())
        messages.push_back(head + " : le nom est vide.");
    else if (too_long_for_a_cell(name))
        messages.push_back(too_long_message(head + " : le nom"));
    if (questions.empty())
        messages.push_back(head + " : ajoutez au moins une question.");
    if (questions.size() > size_t(MAX_QUESTIONS_PER_EXERCISE)) {
        messages.push_back(head + " : " + std::to_string(MAX_QUESTIONS_PER_EXERCISE) +
                           " questions maximum.");
    }
    for (size_t q = 0; q < questions.size(); ++q) {
        for (std::string& m : questions[q].errors(head + ", question " + std::to_string(q + 1))) {
            messages.push_back(std::move(m));
        }
    }
    return messages;
}

void Exercise::renumber_standard_questions() {
    // `number` is the last question number given, `in_group` tells whether the previous question
    // was a subquestion, and `position` is the place within the current group. The labels "Q7",
    // then subquestions "Q9a" and "Q9b", then "Q2" become Q1, Q2a, Q2b and Q3.
    int number = 0;
    bool in_group = false;
    int position = 0;
    for (Question& question : questions) {
        const std::u32string label = to_u32(trim(question.label));
        if (!question.is_subquestion) {
            ++number;
            in_group = false;
            // A label of the teacher's own is kept but still uses up a number, so the next
            // standard label shows its true place.
            if (is_standard_label(label, false))
                question.label = "Q" + std::to_string(number);
            continue;
        }
        // The first subquestion of a run opens a new number of its own; it does not attach to the
        // main question before it.
        if (!in_group) {
            ++number;
            position = 0;
        }
        if (is_standard_label(label, true)) {
            question.label = "Q" + std::to_string(number) + _alpha_suffix(position);
        }
        // Advances for custom labels too: "Q1a", "Bonus", "Q1b" in one group become Q1a, Bonus,
        // Q1c.
        ++position;
        in_group = true;
    }
}

bool is_mark_step(double step) {
    for (const double allowed : MARK_STEPS) {
        // Exact comparison is intended: a step is valid only if it is the very double listed in
        // MARK_STEPS, not a value close to it.
        if (step == allowed)
            return true;
    }
    return false;
}

int mark_step_decimals(double step) {
    // Gives the decimals needed to write a multiple of the step: 0.25 needs two, 0.5 one. Other
    // values, 1 included, give 0, so a new fractional step in MARK_STEPS needs a case here as
    // well.
    if (step == 0.01 || step == 0.25)
        return 2;
    if (step == 0.1 || step == 0.5)
        return 1;
    return 0;
}

std::pair<std::string, std::string> Student::normalized_key() const {
    // Two students whose names differ only in case or in surrounding spaces get the same key.
    // Project::errors uses it to find duplicates; the names themselves stay unchanged.
    return {case_fold(trim(last_name_)), case_fold(trim(first_name_))};
}

Project Project::default_project() {
    Project project;
    // Four exercises of four questions at 0.5 point each: 16 questions and a total of 8 points.
    for (int e = 1; e <= 4; ++e) {
        Exercise exercise;
        exercise.name = "EXERCICE " + std::to_string(e);
        for (int q = 1; q <= 4; ++q)
            exercise.questions.push_back({"Q" + std::to_string(q), 0.5});
        project.exercises.push_back(std::move(exercise));
    }
    return project;
}

double Project::total() const {
    double sum = 0;
    for (const Exercise& exercise : exercises)
        sum += exercise.total();
    return sum;
}

int Project::question_count() const {
    size_t count = 0;
    for (const Exercise& exercise : exercises)
        count += exercise.questions.size();
    return int(count);
}

int Project::effective_student_count() const {
    if (student_mode == MODE_NAMED)
        return int(students.size());
    // A negative count becomes 0, which keeps the conversion to size_t in effective_students from
    // turning into a huge reservation.
    return anonymous_count > 0 ? anonymous_count : 0;
}

// Gives the rows to work with in either mode. Anonymous students get placeholder names numbered
// from 1, such as "NOM_1" and "Prénom_1"; the result is a new vector, so changing it leaves the
// project as it is.
std::vector<Student> Project::effective_students() const {
    if (student_mode == MODE_NAMED)
        return students;
    std::vector<Student> rows;
    const int count = effective_student_count();
    rows.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        rows.emplace_back("NOM_" + std::to_string(i), "Prénom_" + std::to_string(i));
    }
    return rows;
}

std::vector<std::string> Project::errors() const {
    // The order of the checks is the order of the messages, and refuse_invalid_export shows only
    // the first ones.
    std::vector<std::string> messages;
    if (trim(title).empty())
        messages.push_back("Le titre du devoir est vide.");
    else if (too_long_for_a_cell(title))
        messages.push_back(too_long_message("Le titre du devoir"));
    if (!is_palette_key(palette)) {
        messages.push_back("La palette de couleurs sélectionnée est invalide.");
    }
    if (exercises.empty())
        messages.push_back("Ajoutez au moins un exercice.");
    if (exercises.size() > size_t(MAX_EXERCISES)) {
        messages.push_back("Le projet est limité à " + std::to_string(MAX_EXERCISES) +
                           " exercices.");
    }
    if (question_count() > MAX_TOTAL_QUESTIONS) {
        messages.push_back("Le projet est limité à " + std::to_string(MAX_TOTAL_QUESTIONS) +
                           " questions au total.");
    }
    for (size_t e = 0; e < exercises.size(); ++e) {
        for (std::string& m : exercises[e].errors(int(e + 1)))
            messages.push_back(std::move(m));
    }
    // Only the data of the chosen mode is checked: a leftover student list does not block an
    // anonymous project, nor a bad count a named one.
    if (student_mode == MODE_ANONYMOUS) {
        if (anonymous_count < 1 || anonymous_count > MAX_STUDENTS) {
            messages.push_back("L'effectif doit être compris entre 1 et " +
                               std::to_string(MAX_STUDENTS) + ".");
        }
    } else if (student_mode == MODE_NAMED) {
        if (students.empty())
            messages.push_back("Importez ou ajoutez au moins un élève.");
        if (students.size() > size_t(MAX_STUDENTS)) {
            messages.push_back("La liste est limitée à " + std::to_string(MAX_STUDENTS) +
                               " élèves.");
        }
        std::set<std::pair<std::string, std::string>> seen;
        for (size_t i = 0; i < students.size(); ++i) {
            const Student& s = students[i];
            const std::string head = "Élève " + std::to_string(i + 1);
            if (trim(s.last_name()).empty() || trim(s.first_name()).empty()) {
                messages.push_back(head + " : le nom et le prénom sont obligatoires.");
            }
            if (too_long_for_a_cell(s.last_name()))
                messages.push_back(too_long_message(head + " : le nom"));
            if (too_long_for_a_cell(s.first_name()))
                messages.push_back(too_long_message(head + " : le prénom"));
            // The key is inserted even when a name is blank, so a second entirely blank student
            // gets both the message about required names and the duplicate message.
            if (!seen.insert(s.normalized_key()).second) {
                messages.push_back(head + " : cet élève figure déjà dans la liste.");
            }
        }
    } else {
        messages.push_back("Le mode de gestion des élèves est invalide.");
    }
    // The loop keeps the returned vector alive until it ends, so its strings can be moved out
    // rather than copied.
    for (std::string& m : option_errors(*this))
        messages.push_back(std::move(m));
    for (std::string& m : competence_errors(*this))
        messages.push_back(std::move(m));
    return messages;
}

bool Exercise::has_standard_name() const {
    return is_standard_exercise_name(to_u32(trim(name)));
}

void Project::renumber_standard_labels() {
    for (size_t e = 0; e < exercises.size(); ++e) {
        Exercise& exercise = exercises[e];
        // The number comes from the position in the project, so an exercise with a custom name
        // still counts: "EXERCICE 1", "Bonus", "EXERCICE 2" ends with "EXERCICE 3". Questions are
        // renumbered under custom names too, starting again from 1 in each exercise.
        if (exercise.has_standard_name()) {
            exercise.name = "EXERCICE " + std::to_string(e + 1);
        }
        exercise.renumber_standard_questions();
    }
}

std::string _alpha_suffix(int k) {
    std::string suffix;
    // Widened before adding 1 so that the largest int does not overflow. A negative `k` gives an
    // empty suffix.
    long long v = static_cast<long long>(k) + 1;
    while (v > 0) {
        // Letters work as digits from 1 to 26 with no zero, hence the `v - 1`: 0 gives "a", 25
        // gives "z" and 26 gives "aa". For 27, v is 28: the remainder 1 gives "b", then v is 1 and
        // puts "a" in front, making "ab".
        const long long r = (v - 1) % 26;
        suffix.insert(suffix.begin(), char('a' + r));
        v = (v - 1) / 26;
    }
    return suffix;
}

// Gate to call before an export: it returns quietly for a valid project and otherwise throws one
// Error.
void refuse_invalid_export(const Project& project) {
    constexpr std::size_t listed = 10;
    const std::vector<std::string> errors = project.errors();
    if (errors.empty())
        return;
    std::string message = "Export impossible :";
    // Messages beyond the tenth are left out without a mention, which keeps the text readable when
    // a long list repeats the same mistake.
    for (std::size_t i = 0; i < errors.size() && i < listed; ++i)
        message += "\n- " + errors[i];
    throw Error(message);
}

}  // namespace notagrille
