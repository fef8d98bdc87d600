#include "core/storage/storage.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <ctime>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/model/palettes.h"
#include "core/platform/file_replace.h"
#include "core/platform/system_error.h"

namespace notagrille {

namespace {

const char* DEFAULT_TITLE = "Tableau de correction";
constexpr long long DEFAULT_ANONYMOUS_COUNT = 35;
constexpr double DEFAULT_POINTS = 0.5;
// Far deeper than any project; bounds the recursion of the code that walks a parsed value.
constexpr int MAX_NESTING = 512;
// Values (keys included) of a project or settings file: a project at every limit holds about
// 5,000; the bound keeps a hostile file of tiny values from taking hundreds of megabytes.
constexpr size_t MAX_JSON_VALUES = 200000;
// The longest text (or key) of a project or settings file: far above a cell's 32,767 characters
// in any script, far below what a text's later copies and conversions could not afford.
constexpr size_t MAX_JSON_STRING_BYTES = 1024 * 1024;

const char* NOT_A_PROJECT = "Le fichier ne contient pas un projet valide.";
const char* UNSUPPORTED_VERSION = "Cette version du fichier de projet n'est pas prise en charge.";
const char* INVALID_MODE = "Le mode de gestion des élèves est invalide.";
const char* INVALID_PALETTE = "La palette de couleurs du projet est invalide.";
const char* INVALID_CONTENT = "Le contenu du projet est invalide.";
const char* OVER_LIMITS = "Le projet dépasse les limites prises en charge.";
const char* INVALID_STRUCTURE = "La structure des exercices est invalide ou trop volumineuse.";
const char* TOO_MANY_QUESTIONS = "Le projet contient trop de questions.";
const char* COUNT_OUT_OF_RANGE = "L'effectif du projet dépasse la limite prise en charge.";
const char* INVALID_QUESTION_LIST = "La liste des questions est invalide.";
const char* INVALID_OPTIONS = "Les options du projet sont invalides.";
const char* INVALID_MARK_OUT_OF =
    "La note du projet doit être sur un nombre compris entre 1 et 1000.";
const char* INVALID_MARK_STEP =
    "L'arrondi de la note du projet doit être 0,01 ; 0,1 ; 0,25 ; 0,5 ou 1.";

std::string in_guillemets(std::string_view text) {
    return quote_for_message(text);
}

// Compact JSON text of any value; invalid UTF-8 is replaced rather than refused.
std::string compact_json(const Mapping& value) {
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// The member of an object, or nullptr when it is absent.
const Mapping* member(const Mapping& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Text fields: a string as it is, a number in the writer's number form, anything else as its
// JSON text.
std::string text_of(const Mapping* value, const std::string& absent) {
    if (value == nullptr)
        return absent;
    if (value->is_string())
        return value->get_ref<const std::string&>();
    if (value->is_number_float())
        return real_to_text(value->get<double>());
    return compact_json(*value);
}

// Python's truth of a value: null, false, zero and empty containers are false.
bool truth_of(const Mapping& value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value != 0;
    if (value.is_string())
        return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object())
        return !value.empty();
    return false;
}

double points_of(const Mapping* value) {
    if (value == nullptr)
        return DEFAULT_POINTS;
    if (value->is_string())
        return parse_number(value->get_ref<const std::string&>());
    if (value->is_number())
        return parse_number(value->get<double>());
    throw Error(in_guillemets(compact_json(*value)) + " n'est pas un nombre valide");
}

// The head count as a whole number. Values beyond the range of long long are clamped: any of
// them fails the range check that follows.
long long whole_number_of(const Mapping& value) {
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto n = value.get<unsigned long long>();
        return n > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                              : static_cast<long long>(n);
    }
    if (value.is_number_integer())
        return value.get<long long>();
    if (value.is_number_float()) {
        const double x = value.get<double>();
        if (!std::isfinite(x))
            throw Error(in_guillemets(real_to_text(x)) + " n'est pas un nombre entier valide");
        const double cut = std::trunc(x);
        if (cut >= 1e18)
            return LLONG_MAX;
        if (cut <= -1e18)
            return LLONG_MIN;
        return static_cast<long long>(cut);
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (const std::optional<long long> n = parse_whole_number(text))
            return *n;
        throw Error(in_guillemets(text) + " n'est pas un nombre entier valide");
    }
    throw Error(in_guillemets(compact_json(value)) + " n'est pas un nombre entier valide");
}

const Mapping& require_object(const Mapping& data) {
    if (!data.is_object())
        throw Error(INVALID_CONTENT);
    return data;
}

// ---- competences --------------------------------------------------------------------------

const char* INVALID_COMPETENCES = "La liste des compétences du projet est invalide.";
const char* INVALID_THRESHOLDS =
    "Les seuils des niveaux de compétence du projet sont invalides : il faut trois taux "
    "croissants, au-dessus de 0 et jusqu'à 1, par exemple [0.4, 0.6, 0.8].";

void append_competences(Mapping& data, const Project& project) {
    if (project.competences.empty())
        return;  // the file form of a project without competences is unchanged
    Mapping list = Mapping::array();
    for (const Competence& competence : project.competences) {
        Mapping item = Mapping::object();
        item["code"] = competence.code;
        item["name"] = competence.name;
        list.push_back(std::move(item));
    }
    data["competences"] = std::move(list);
}

void append_competence_thresholds(Mapping& data, const ProjectOptions& options) {
    if (options.competence_thresholds != DEFAULT_COMPETENCE_THRESHOLDS)
        data["competence_thresholds"] = options.competence_thresholds;
}

void read_competence_thresholds(const Mapping& data, ProjectOptions& options) {
    const Mapping* value = member(data, "competence_thresholds");
    if (value == nullptr)
        return;
    if (!value->is_array() || value->size() != options.competence_thresholds.size())
        throw Error(INVALID_THRESHOLDS);
    for (size_t i = 0; i < options.competence_thresholds.size(); ++i) {
        if (!(*value)[i].is_number())
            throw Error(INVALID_THRESHOLDS);
        options.competence_thresholds[i] = (*value)[i].get<double>();
    }
    if (!are_competence_thresholds(options.competence_thresholds))
        throw Error(INVALID_THRESHOLDS);
}

// The codes a question element lists; the project checks afterwards that they exist.
std::vector<std::string> question_competences_of(const Mapping& data, const std::string& label) {
    const Mapping* value = member(data, "competences");
    if (value == nullptr)
        return {};
    if (!value->is_array())
        throw Error("Les compétences de la question " + in_guillemets(label) + " sont invalides.");
    std::vector<std::string> codes;
    for (const Mapping& code : *value) {
        if (!code.is_string())
            throw Error("Les compétences de la question " + in_guillemets(label) +
                        " sont invalides.");
        const std::string& text = code.get_ref<const std::string&>();
        if (std::find(codes.begin(), codes.end(), text) != codes.end())
            throw Error("La question " + in_guillemets(label) + " cite deux fois la compétence " +
                        in_guillemets(text) + ".");
        codes.push_back(text);
    }
    return codes;
}

// The project's list, then the codes its questions cite: an unknown code is refused, naming the
// question and the code.
void read_competences(const Mapping& data, Project& project) {
    if (const Mapping* list = member(data, "competences")) {
        if (!list->is_array())
            throw Error(INVALID_COMPETENCES);
        if (list->size() > size_t(MAX_COMPETENCES))
            throw Error(OVER_LIMITS);
        for (const Mapping& item : *list) {
            if (!item.is_object())
                throw Error(INVALID_COMPETENCES);
            const Mapping* code = member(item, "code");
            const std::string text = code ? text_of(code, "") : "";
            if (code == nullptr || !code->is_string() || !is_competence_code(text))
                throw Error("Le code de compétence " + in_guillemets(text) +
                            " est invalide : il compte 1 à 4 lettres majuscules ou chiffres.");
            if (competence_index(project, text) >= 0)
                throw Error("La compétence " + in_guillemets(text) +
                            " figure deux fois dans la liste des compétences.");
            project.competences.push_back({text, text_of(member(item, "name"), "")});
        }
    }
    for (const Exercise& exercise : project.exercises) {
        for (const Question& question : exercise.questions) {
            for (const std::string& code : question.competences) {
                if (competence_index(project, code) < 0)
                    throw Error("La question " + in_guillemets(question.label) + " de l'exercice " +
                                in_guillemets(exercise.name) + " cite la compétence " +
                                in_guillemets(code) +
                                ", absente de la liste des compétences du projet.");
            }
        }
    }
}

// ---- checks of a project mapping, in the order the reader applies them -------------------

void check_format_version(const Mapping& data) {
    const Mapping* version = member(data, "format_version");
    if (version == nullptr)
        return;
    if (!version->is_number() || version->get<double>() != 1.0)
        throw Error(UNSUPPORTED_VERSION);
}

void check_student_mode(const Mapping& data) {
    const Mapping* mode = member(data, "student_mode");
    if (mode == nullptr)
        return;
    if (*mode != MODE_ANONYMOUS && *mode != MODE_NAMED)
        throw Error(INVALID_MODE);
}

void check_palette(const Mapping& data) {
    if (!is_palette_key(text_of(member(data, "palette"), DEFAULT_PALETTE)))
        throw Error(INVALID_PALETTE);
}

// Checks the lists' kinds and sizes before anything is built from them.
void check_lists(const Mapping& data) {
    const Mapping* exercises = member(data, "exercises");
    const Mapping* students = member(data, "students");
    if ((exercises && !exercises->is_array()) || (students && !students->is_array()))
        throw Error(INVALID_CONTENT);
    const size_t exercise_count = exercises ? exercises->size() : 0;
    const size_t student_count = students ? students->size() : 0;
    if (exercise_count > MAX_EXERCISES || student_count > MAX_STUDENTS)
        throw Error(OVER_LIMITS);
    if (exercises == nullptr)
        return;
    size_t question_total = 0;
    for (const Mapping& exercise : *exercises) {
        if (!exercise.is_object())
            throw Error(INVALID_STRUCTURE);
        const Mapping* questions = member(exercise, "questions");
        if (questions == nullptr)
            continue;
        if (!questions->is_array() || questions->size() > MAX_QUESTIONS_PER_EXERCISE)
            throw Error(INVALID_STRUCTURE);
        question_total += questions->size();
    }
    if (question_total > MAX_TOTAL_QUESTIONS)
        throw Error(TOO_MANY_QUESTIONS);
}

int anonymous_count_of(const Mapping& data) {
    const Mapping* count = member(data, "anonymous_count");
    const long long n = count ? whole_number_of(*count) : DEFAULT_ANONYMOUS_COUNT;
    if (n < 0 || n > MAX_STUDENTS)
        throw Error(COUNT_OUT_OF_RANGE);
    return static_cast<int>(n);
}

// ---- the text form ------------------------------------------------------------------------

void append_quoted(std::string& out, std::string_view text) {
    std::string valid;
    if (!is_valid_utf8(text)) {
        valid = to_utf8(to_u32(text));
        text = valid;
    }
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char* HEX = "0123456789abcdef";
                    out += "\\u00";
                    out += HEX[(c >> 4) & 0xF];
                    out += HEX[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void append_indent(std::string& out, int level) {
    out.append(static_cast<size_t>(level) * 2, ' ');
}

void append_value(std::string& out, const Mapping& value, int level);

template <typename Items, typename WriteItem>
void append_container(std::string& out, const Items& items, char open, char close, int level,
                      WriteItem write_item) {
    if (items.empty()) {
        out += open;
        out += close;
        return;
    }
    out += open;
    out += '\n';
    bool first = true;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!first)
            out += ",\n";
        first = false;
        append_indent(out, level + 1);
        write_item(it);
    }
    out += '\n';
    append_indent(out, level);
    out += close;
}

void append_value(std::string& out, const Mapping& value, int level) {
    switch (value.type()) {
        case Mapping::value_t::object:
            append_container(out, value, '{', '}', level, [&](auto it) {
                append_quoted(out, it.key());
                out += ": ";
                append_value(out, it.value(), level + 1);
            });
            break;
        case Mapping::value_t::array:
            append_container(out, value, '[', ']', level,
                             [&](auto it) { append_value(out, *it, level + 1); });
            break;
        case Mapping::value_t::string:
            append_quoted(out, value.get_ref<const std::string&>());
            break;
        case Mapping::value_t::number_float: {
            const double x = value.get<double>();
            out += real_to_text(parse_number(x));  // a non-finite value would not read back
            break;
        }
        default:
            out += compact_json(value);
    }
}

// ---- reading files --------------------------------------------------------------------------

// Far above any real project (500 students and 250 questions take about 70 KB) or settings file,
// and low enough that reading and parsing such a file stays quick and small.
constexpr std::uintmax_t MAX_FILE_BYTES = 20 * 1024 * 1024;

std::string not_a_regular_file(const std::filesystem::path& path) {
    return ("« " + path.string() +
            " » n'est pas un fichier ordinaire (périphérique, tube ou socket). Choisissez un "
            "fichier de projet.");
}

std::string too_large(const std::filesystem::path& path) {
    return ("Le fichier « " + path.string() +
            " » dépasse 20 Mo : ce n'est pas un projet Notagrille. Vérifiez que vous avez "
            "choisi le bon fichier.");
}

std::string read_bytes(const std::filesystem::path& path) {
    return read_whole_file(path, {MAX_FILE_BYTES, &not_a_regular_file, &too_large});
}

bool starts_with_bom(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF");
}

// A text that is not JSON, or nests deeper than MAX_NESTING. `position` is the 0-based offset
// of the byte where reading stopped.
struct JsonFailure {
    bool too_deep = false;
    size_t position = 0;
};

// One linear pass before the parser: the nesting depth (the parser's own depth hook costs time
// in proportion to the size of the enclosing array at every element, which made a 1 MB array of
// objects take minutes), and NUL bytes, at which the parser would stop as if the text ended
// there and silently drop the rest.
std::optional<JsonFailure> scan_json(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0')
            return JsonFailure{false, i};
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_NESTING)
                return JsonFailure{true, i};
        } else if (c == ']' || c == '}') {
            --depth;  // unbalanced text is the parser's to refuse
        }
    }
    return std::nullopt;
}

// The parser's events, built into a value as the library's own parse does: a key given twice
// keeps its last value, at the place of its first. The library's own builder looks each key up
// in the object's members one by one, which makes an object of many keys take quadratic time
// (minutes for a megabyte); here each open object keeps an index of its keys. The place of the
// first error is kept. A text that is not an object at the top, that holds more than
// MAX_JSON_VALUES values or a text longer than MAX_JSON_STRING_BYTES, is given up at once,
// before it is built in memory.
class ValueBuilder {
  public:
    explicit ValueBuilder(Mapping& result) : result_(result) {}
    // The refusal of a text whose shape is not one of these files, or nothing.
    const char* shape_refusal() const { return shape_refusal_; }
    bool null() { return scalar(Mapping(nullptr)); }
    bool boolean(bool value) { return scalar(Mapping(value)); }
    bool number_integer(Mapping::number_integer_t value) { return scalar(Mapping(value)); }
    bool number_unsigned(Mapping::number_unsigned_t value) { return scalar(Mapping(value)); }
    bool number_float(Mapping::number_float_t value, const Mapping::string_t&) {
        return scalar(Mapping(value));
    }
    bool string(Mapping::string_t& value) {
        if (value.size() > MAX_JSON_STRING_BYTES)
            return refuse_shape(OVER_LIMITS);
        return scalar(Mapping(std::move(value)));
    }
    bool binary(Mapping::binary_t&) { return false; }  // never in JSON text
    bool start_object(std::size_t) {
        if (!count_value(true))
            return false;
        open_.push_back({Mapping::object(), {}, {}});
        return true;
    }
    bool key(Mapping::string_t& value) {
        if (value.size() > MAX_JSON_STRING_BYTES)
            return refuse_shape(OVER_LIMITS);
        if (!count_value(false))
            return false;
        open_.back().key = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        if (!count_value(false))
            return false;
        open_.push_back({Mapping::array(), {}, {}});
        return true;
    }
    bool end_array() { return close(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception&) {
        // The library counts the bytes read, up to the last byte of the offending token.
        error_position_ = position > 0 ? position - 1 : 0;
        return false;
    }
    size_t error_position() const { return error_position_; }

  private:
    struct OpenValue {
        Mapping value;
        std::unordered_map<std::string, size_t> member_at;  // objects: key → member index
        std::string key;                                    // objects: the key just read
    };

    // Counts one more value; false, the shape refused, when it is one too many or when the top
    // value is not an object.
    bool count_value(bool is_object) {
        if (values_ == 0 && !is_object)
            return refuse_shape(NOT_A_PROJECT);
        if (++values_ > MAX_JSON_VALUES)
            return refuse_shape(OVER_LIMITS);
        return true;
    }

    bool refuse_shape(const char* refusal) {
        shape_refusal_ = refusal;
        return false;
    }

    bool scalar(Mapping&& value) { return count_value(false) && put(std::move(value)); }

    bool put(Mapping&& value) {
        if (open_.empty()) {
            result_ = std::move(value);
            return true;
        }
        OpenValue& parent = open_.back();
        if (parent.value.is_array()) {
            parent.value.get_ref<Mapping::array_t&>().push_back(std::move(value));
            return true;
        }
        auto& members = parent.value.get_ref<Mapping::object_t&>();
        const auto [at, fresh] = parent.member_at.try_emplace(parent.key, members.size());
        if (fresh)  // the key is known to be new: no search through the members
            members.Container::emplace_back(std::move(parent.key), std::move(value));
        else
            (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second = std::move(value);
        return true;
    }

    bool close() {
        Mapping value = std::move(open_.back().value);
        open_.pop_back();
        return put(std::move(value));
    }

    Mapping& result_;
    std::vector<OpenValue> open_;
    size_t error_position_ = 0;
    size_t values_ = 0;
    const char* shape_refusal_ = nullptr;
};

// "ligne 3, colonne 14" for a byte offset: columns count characters, not bytes.
std::string line_and_column(std::string_view text, size_t position) {
    position = std::min(position, text.size());
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < position; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    if (position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)
        --column;  // inside a character: count the character it belongs to
    return "ligne " + std::to_string(line) + ", colonne " + std::to_string(column);
}

// Parses JSON text; a key given twice keeps its last value. Nesting deeper than MAX_NESTING is
// refused so that no later walk over the value can exhaust the stack. `file` names the file in
// the message of a syntax error, when there is one.
Mapping parse_json(const std::string& text, const std::filesystem::path& file = {}) {
    std::optional<JsonFailure> failure = scan_json(text);
    if (failure && failure->too_deep)
        throw Error("Le fichier contient des valeurs imbriquées trop profondément.");
    Mapping result;
    if (!failure) {
        ValueBuilder builder(result);
        if (Mapping::sax_parse(text, &builder))
            return result;
        if (builder.shape_refusal())
            throw Error(builder.shape_refusal());
        failure = JsonFailure{false, builder.error_position()};
    }
    const std::string which = file.empty() ? "Le fichier" : "Le fichier « " + file.string() + " »";
    throw Error(which +
                " est endommagé ou n'est pas un projet Notagrille (erreur de syntaxe JSON " +
                line_and_column(text, failure->position) +
                "). Ouvrez un autre fichier ou une copie de sauvegarde.");
}

Project project_from_file_text(const std::string& text, const std::filesystem::path& file) {
    if (starts_with_bom(text))
        throw Error(
            "Le fichier commence par une marque d'ordre des octets (BOM) UTF-8, qui n'est pas "
            "acceptée.");
    if (!is_valid_utf8(text))
        throw Error("Le fichier n'est pas un texte UTF-8 valide.");
    const Mapping data = parse_json(text, file);
    if (!data.is_object())
        throw Error(NOT_A_PROJECT);
    return project_from_dict(data);
}

}  // namespace

std::string real_to_text(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);  // e.g. "-1.2345e+17", "5e-05", "0e+00"
    const size_t e_pos = scientific.find('e');
    const int exponent = std::stoi(scientific.substr(e_pos + 1));
    const bool negative = scientific[0] == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e_pos; ++i) {
        if (scientific[i] != '.')
            digits += scientific[i];
    }
    std::string out = negative ? "-" : "";
    if (value != 0.0 && (exponent < -4 || exponent >= 16)) {
        out += digits[0];
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        const int magnitude = exponent < 0 ? -exponent : exponent;
        out += exponent < 0 ? "e-" : "e+";
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else if (digits.size() <= static_cast<size_t>(exponent) + 1) {
        out += digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
               digits.substr(static_cast<size_t>(exponent) + 1);
    }
    return out;
}

Mapping to_dict(const Question& question) {
    Mapping data = Mapping::object();
    data["label"] = question.label;
    data["points"] = question.points;
    data["is_subquestion"] = question.is_subquestion;
    if (!question.competences.empty())
        data["competences"] = question.competences;
    return data;
}

Mapping to_dict(const Exercise& exercise) {
    Mapping data = Mapping::object();
    data["name"] = exercise.name;
    data["questions"] = Mapping::array();
    for (const Question& question : exercise.questions)
        data["questions"].push_back(to_dict(question));
    return data;
}

Mapping to_dict(const Student& student) {
    Mapping data = Mapping::object();
    data["last_name"] = student.last_name();
    data["first_name"] = student.first_name();
    return data;
}

Mapping to_dict(const ProjectOptions& options) {
    Mapping data = Mapping::object();
    data["mark_out_of"] = options.mark_out_of ? Mapping(*options.mark_out_of) : Mapping(nullptr);
    data["mark_step"] = options.mark_step;
    data["skip_unmarked"] = options.skip_unmarked;
    data["statistics_sheet"] = options.statistics_sheet;
    // Written only when on: a project that never used them keeps the form it had before them.
    if (options.not_set_questions)
        data["not_set_questions"] = true;
    if (options.bonus_points)
        data["bonus_points"] = true;
    append_competence_thresholds(data, options);
    return data;
}

Mapping to_dict(const Project& project) {
    Mapping data = Mapping::object();
    data["format_version"] = 1;
    data["title"] = project.title;
    data["palette"] = project.palette;
    data["student_mode"] = project.student_mode;
    data["anonymous_count"] = project.anonymous_count;
    data["students"] = Mapping::array();
    for (const Student& student : project.students)
        data["students"].push_back(to_dict(student));
    data["exercises"] = Mapping::array();
    for (const Exercise& exercise : project.exercises)
        data["exercises"].push_back(to_dict(exercise));
    append_competences(data, project);
    // A project with the default options keeps the file form it has always had.
    if (!project.options.is_default())
        data["options"] = to_dict(project.options);
    return data;
}

Question question_from_dict(const Mapping& data) {
    require_object(data);
    Question question;
    question.label = text_of(member(data, "label"), "");
    question.points = points_of(member(data, "points"));
    const Mapping* flag = member(data, "is_subquestion");
    question.is_subquestion = flag != nullptr && truth_of(*flag);
    question.competences = question_competences_of(data, question.label);
    return question;
}

Exercise exercise_from_dict(const Mapping& data) {
    require_object(data);
    Exercise exercise;
    exercise.name = text_of(member(data, "name"), "");
    exercise.questions.clear();
    if (const Mapping* questions = member(data, "questions")) {
        if (!questions->is_array())
            throw Error(INVALID_QUESTION_LIST);
        for (const Mapping& question : *questions)
            exercise.questions.push_back(question_from_dict(question));
    }
    return exercise;
}

Student student_from_dict(const Mapping& data) {
    require_object(data);
    return Student(trim(text_of(member(data, "last_name"), "")),
                   trim(text_of(member(data, "first_name"), "")));
}

ProjectOptions options_from_dict(const Mapping& data) {
    if (!data.is_object())
        throw Error(INVALID_OPTIONS);
    ProjectOptions options;
    if (const Mapping* out_of = member(data, "mark_out_of"); out_of && !out_of->is_null()) {
        if (!out_of->is_number())
            throw Error(INVALID_MARK_OUT_OF);
        const double value = out_of->get<double>();
        if (!(value >= MIN_MARK_OUT_OF && value <= MAX_MARK_OUT_OF))
            throw Error(INVALID_MARK_OUT_OF);
        options.mark_out_of = value;
    }
    if (const Mapping* step = member(data, "mark_step")) {
        if (!step->is_number() || !is_mark_step(step->get<double>()))
            throw Error(INVALID_MARK_STEP);
        options.mark_step = step->get<double>();
    }
    read_competence_thresholds(data, options);
    for (const auto& [key, flag] : {std::pair{"skip_unmarked", &options.skip_unmarked},
                                    std::pair{"statistics_sheet", &options.statistics_sheet},
                                    std::pair{"not_set_questions", &options.not_set_questions},
                                    std::pair{"bonus_points", &options.bonus_points}}) {
        if (const Mapping* value = member(data, key)) {
            if (!value->is_boolean())
                throw Error("L'option « " + std::string(key) +
                            " » du projet doit valoir true ou false.");
            *flag = value->get<bool>();
        }
    }
    return options;
}

Project project_from_dict(const Mapping& data) {
    if (!data.is_object())
        throw Error(NOT_A_PROJECT);
    check_format_version(data);
    check_student_mode(data);
    check_palette(data);
    check_lists(data);
    Project project;
    project.anonymous_count = anonymous_count_of(data);
    if (const Mapping* options = member(data, "options"))
        project.options = options_from_dict(*options);
    project.palette = text_of(member(data, "palette"), DEFAULT_PALETTE);
    project.student_mode = text_of(member(data, "student_mode"), MODE_ANONYMOUS);
    project.title = text_of(member(data, "title"), DEFAULT_TITLE);
    if (const Mapping* exercises = member(data, "exercises")) {
        for (const Mapping& exercise : *exercises)
            project.exercises.push_back(exercise_from_dict(exercise));
    }
    if (const Mapping* students = member(data, "students")) {
        for (const Mapping& student : *students)
            project.students.push_back(student_from_dict(student));
    }
    read_competences(data, project);
    return project;
}

std::string project_to_text(const Project& project) {
    std::string out;
    append_value(out, to_dict(project), 0);
    out += '\n';
    return out;
}

Project project_from_text(const std::string& text) {
    return project_from_file_text(text, {});
}

Project load_project(const std::filesystem::path& path) {
    return project_from_file_text(read_bytes(path), path);
}

void save_project(const Project& project, const std::filesystem::path& path) {
    const std::string text = project_to_text(project);
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error)
            throw_system_error(error.value(), path, FileAction::write);
    }
    replace_file_with_bytes(path, text);
}

std::filesystem::path settings_file(const std::filesystem::path& home) {
    return home / ".notagrille" / "settings.json";
}

namespace {

// "settings.json" becomes "settings.json.illisible-2026-12-18-021530" (local time).
std::filesystem::path set_aside_name(const std::filesystem::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::filesystem::path aside = file;
    aside += std::string(".illisible-") + stamp;
    return aside;
}

}  // namespace

nlohmann::ordered_json load_settings(const std::filesystem::path& home, std::string* note) {
    const std::filesystem::path file = settings_file(home);
    try {
        const std::string text = read_bytes(file);
        if (!starts_with_bom(text) && is_valid_utf8(text)) {
            Mapping data = parse_json(text);
            if (data.is_object())
                return data;
        }
    } catch (...) {
        // Below: a missing file is no fault, any other is set aside.
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
        return Mapping::object();  // missing, or something the program never wrote
    // Set aside rather than rewritten: the teacher may want what it held, and a damaged file is
    // not read again at every start.
    const std::filesystem::path aside = set_aside_name(file);
    std::filesystem::rename(file, aside, error);
    if (note) {
        *note = error ? "Le fichier des réglages « " + file.string() +
                            " » est illisible : les réglages par défaut sont utilisés."
                      : "Le fichier des réglages « " + file.string() +
                            " » était illisible : il a été mis de côté sous le nom « " +
                            aside.filename().string() +
                            " » et les réglages par défaut sont utilisés.";
    }
    return Mapping::object();
}

void save_settings(const nlohmann::ordered_json& settings, const std::filesystem::path& home) {
    try {
        const std::filesystem::path file = settings_file(home);
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error)
            return;
        replace_file_with_bytes(file, settings_to_text(settings));
    } catch (...) {
        // A failed save only loses the remembered folders; the former file stays whole.
    }
}

std::string settings_to_text(const nlohmann::ordered_json& settings) {
    if (!settings.is_object() || settings.empty())
        return "{}";
    std::string out = "{\n";
    bool first = true;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (!first)
            out += ",\n";
        first = false;
        out += "  ";
        append_quoted(out, it.key());
        out += ": ";
        if (it.value().is_string())
            append_quoted(out, it.value().get_ref<const std::string&>());
        else
            out += compact_json(it.value());
    }
    out += "\n}";
    return out;
}

namespace {

constexpr int MAX_REMEMBERED_SIZE = 100000;

// A remembered size in pixels, or 0 for a missing or unlikely value.
int remembered_size(const Mapping& window, const char* key) {
    const Mapping* value = member(window, key);
    if (value == nullptr || !value->is_number_integer())
        return 0;
    const long long size = value->get<long long>();
    return size > 0 && size <= MAX_REMEMBERED_SIZE ? static_cast<int>(size) : 0;
}

}  // namespace

WindowState window_state_from_settings(const Mapping& settings) {
    WindowState state;
    const Mapping* window = settings.is_object() ? member(settings, "window") : nullptr;
    if (window == nullptr || !window->is_object())
        return state;
    state.width = remembered_size(*window, "width");
    state.height = remembered_size(*window, "height");
    if (state.width == 0 || state.height == 0)
        state.width = state.height = 0;
    const Mapping* maximized = member(*window, "maximized");
    state.maximized = maximized != nullptr && maximized->is_boolean() && maximized->get<bool>();
    const Mapping* splitters = member(*window, "splitters");
    if (splitters == nullptr || !splitters->is_object())
        return state;
    for (const auto& [name, sizes] : splitters->items()) {
        if (!sizes.is_array() || sizes.empty())
            continue;
        std::vector<int> panes;
        for (const Mapping& size : sizes) {
            if (!size.is_number_integer() || size.get<long long>() < 0 ||
                size.get<long long>() > MAX_REMEMBERED_SIZE)
                break;
            panes.push_back(static_cast<int>(size.get<long long>()));
        }
        if (panes.size() == sizes.size())
            state.splitters[name] = std::move(panes);
    }
    return state;
}

void store_window_state(Mapping& settings, const WindowState& state) {
    if (!settings.is_object())
        settings = Mapping::object();
    Mapping window = Mapping::object();
    if (state.width > 0 && state.height > 0) {
        window["width"] = state.width;
        window["height"] = state.height;
    }
    window["maximized"] = state.maximized;
    Mapping splitters = Mapping::object();
    for (const auto& [name, sizes] : state.splitters)
        splitters[name] = sizes;
    window["splitters"] = std::move(splitters);
    settings["window"] = std::move(window);
}

}  // namespace notagrille
