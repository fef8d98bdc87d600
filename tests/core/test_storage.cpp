/*
 * Pins the written form of projects and settings byte for byte, and the outcome of reading good,
 * odd and damaged text. Projects built in memory, or JSON given as text, go through the writer or
 * the reader, and the result is compared with literal text, fields or a full French message, so
 * changing a message or a default breaks cases here. Tests that need files work in a TempDir of
 * their own, and several check what is left on disk, temporary file included. The last group runs
 * notagrille-cli as a separate process and checks its status, output and errors.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/platform/system_error.h"
#include "core/run_in_child.h"
#include "core/storage/settings.h"
#include "core/storage/storage.h"
#include "core/test_util.h"

namespace fs = std::filesystem;
using namespace notagrille;
using notagrille::test::read_file;
using notagrille::test::run_command;
using notagrille::test::TempDir;
using notagrille::test::write_file;

namespace {

// Expected text of sample_project(): two-space indent, an empty array on one line, points as reals
// (1.0, not 1) and one final line end. The stale-link and resave tests compare with it too, so a
// change of format shows up in all of them.
const char* SAMPLE_TEXT = R"({
  "format_version": 1,
  "title": "Tableau de correction",
  "palette": "bleu",
  "student_mode": "anonymous",
  "anonymous_count": 35,
  "students": [],
  "exercises": [
    {
      "name": "EXERCICE 1",
      "questions": [
        {
          "label": "Q1",
          "points": 0.5,
          "is_subquestion": false
        },
        {
          "label": "Q2",
          "points": 1.0,
          "is_subquestion": false
        }
      ]
    }
  ]
}
)";

// Sets the exercises alone; the title, palette, mode and count of 35 seen in SAMPLE_TEXT come from
// the defaults of Project. Changing one of those defaults makes the byte comparison fail even if
// the writer is untouched.
Project sample_project() {
    Project project;
    project.exercises = {Exercise{"EXERCICE 1", {Question{"Q1", 0.5}, Question{"Q2", 1.0}}}};
    return project;
}

// A project that uses every field, with reals that are easy to write wrongly.
Project full_project() {
    // The values aim at different steps of the writer: a title with a tab, quotes and a backslash
    // needs escapes, 1e-05 and 2.5e16 take an exponent, and 1000.0 keeps its fraction. An empty
    // label, negative points and an exercise without questions are there because a round trip must
    // keep them as they are.
    Project project;
    project.title = "Contrôle n°2 — « fractions »\t\"1/2\"\\";
    // Taken from the table rather than spelled out, so the project keeps a known palette key if
    // the table changes; the reader refuses a palette it does not know.
    project.palette = EXPORT_PALETTES().back().first;
    project.student_mode = MODE_NAMED;
    project.anonymous_count = 0;
    project.students = {Student("Müller", "Zoé"), Student("", "Jean-Édouard"),
                        Student("O'Brien", "Ægir 𝄞")};
    project.exercises = {
        Exercise{"EXERCICE 1",
                 {Question{"Q1", 1e-05}, Question{"Q2a", 0.1, true}, Question{"Q2b", 2.5e16, true},
                  Question{"Bonus ⧉", 1000.0}}},
        Exercise{"Partie B", {Question{"", -3.0}, Question{"Q1", 0.0}}, true},
        Exercise{"vide", {}},
    };
    return project;
}

// Deepest nesting the reader accepts, the project object counted as one level. The damaged-text
// cases put 511 arrays inside the object to reach 512, then add one more to be refused.
constexpr size_t MAX_DEPTH = 512;

std::string damaged_at(int line, int column) {
    return "Le fichier est endommagé ou n'est pas un projet Notagrille (erreur de syntaxe JSON "
           "ligne " +
           std::to_string(line) + ", colonne " + std::to_string(column) +
           "). Ouvrez un autre fichier ou une copie de sauvegarde.";
}

// Reduces a read to one string, so a table can mix refusals with texts that must load. Only Error
// is caught: another exception leaves the helper and fails the test.
std::string load_message(const std::string& text) {
    try {
        project_from_text(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "(loaded)";
}

// A JSON array of `count` copies of `element`.
std::string repeated(const std::string& element, int count) {
    // A count of 0 gives [], and the comma goes before each element but the first: repeated("{}",
    // 3) is [{},{},{}].
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + element;
    return out + "]";
}

// Exercises without a name whose questions are empty objects, so the counts alone matter and the
// defaults fill the rest: exercises_of(40, 7) holds 280 questions, exercises_of(41, 0) has 41
// exercises with empty lists.
std::string exercises_of(int exercises, int questions_each) {
    return repeated(R"({"questions": )" + repeated("{}", questions_each) + "}", exercises);
}

}  // namespace

// ---- the text form ------------------------------------------------------------------------

TEST(ProjectText, SampleIsWrittenByteForByte) {
    // The text function and the file writer are held to the same literal, which shows that saving
    // adds nothing around the text, neither a byte order mark nor a second line end.
    EXPECT_EQ(project_to_text(sample_project()), SAMPLE_TEXT);
    TempDir dir;
    save_project(sample_project(), dir / "devoir.ng.json");
    EXPECT_EQ(read_file(dir / "devoir.ng.json"), SAMPLE_TEXT);
}

// The cases sit on both sides of the switch to an exponent: 0.0001 and 9999999999999998.0 are
// written in full, 1e-05 and 1e+16 are not. The form without exponent keeps a fraction, so 100
// gives 100.0 and is still a real when read again. 5e-324 is the smallest positive double.
TEST(ProjectText, RealsTakeTheShortestFormThatReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {1.0, "1.0"},
        {12.25, "12.25"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-3.0, "-3.0"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {-2.5e-7, "-2.5e-07"},
        {5e-324, "5e-324"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {2.5e16, "2.5e+16"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {1e100, "1e+100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(real_to_text(c.value), c.text);
        // Checks the table itself: each expected text must read back as the very same double. This
        // comparison takes 0.0 and -0.0 as equal, so the sign of zero is held by the text
        // comparison above.
        EXPECT_EQ(std::strtod(c.text, nullptr), c.value) << c.text;
    }
}

TEST(ProjectText, StringsEscapeOnlyWhatJsonRequires) {
    Project project;
    project.title = "\"\\\n\r\t\b\f\x01\x1f\x7f/é⧉";
    const std::string text = project_to_text(project);
    // The raw literal holds the backslashes as they stand in the file; the ordinary literal after
    // it holds the DEL byte itself, then the closing quote, the comma and the line end.
    EXPECT_NE(text.find(R"("title": "\"\\\n\r\t\b\f\u0001\u001f)"
                        "\x7f/é⧉\",\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(project_from_text(text).title, project.title);
}

// Students take one member a line, last name first, while an empty exercise list stays on one
// line. The pattern runs to the last brace and its line end, so it also fixes that the exercises
// come after the students and close the text.
TEST(ProjectText, NamedStudentsAreObjectsOfTwoLines) {
    Project project;
    project.students = {Student("Dupont", "Élise")};
    const std::string text = project_to_text(project);
    EXPECT_NE(text.find("  \"students\": [\n"
                        "    {\n"
                        "      \"last_name\": \"Dupont\",\n"
                        "      \"first_name\": \"Élise\"\n"
                        "    }\n"
                        "  ],\n"
                        "  \"exercises\": []\n"
                        "}\n"),
              std::string::npos)
        << text;
}

// JSON has no way to write an infinity. The folder must be empty afterwards: the refusal leaves
// neither the project file nor a temporary one behind.
TEST(ProjectText, NonFinitePointsAreRefusedRatherThanWritten) {
    Project project = sample_project();
    project.exercises[0].questions[0].points = std::numeric_limits<double>::infinity();
    TempDir dir;
    EXPECT_THROW(save_project(project, dir / "p.ng.json"), Error);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ---- round trips --------------------------------------------------------------------------

TEST(ProjectFile, SavingThenLoadingGivesAnEqualMapping) {
    TempDir dir;
    // The same path serves the three projects, so the first save has to create the folder and the
    // next two replace an existing file. Mappings are compared because collapsed is not saved: it
    // comes back false whatever it was.
    for (const Project& project : {Project::default_project(), full_project(), Project{}}) {
        const fs::path path = dir / "sous-dossier" / "projet.ng.json";
        save_project(project, path);
        const Project loaded = load_project(path);
        EXPECT_EQ(to_dict(loaded), to_dict(project));
        for (const Exercise& exercise : loaded.exercises)
            EXPECT_FALSE(exercise.collapsed);
        EXPECT_FALSE(fs::exists(dir / "sous-dossier" / "projet.ng.json.tmp"));
    }
}

// Toggling collapsed must leave the mapping unchanged, or folding an exercise would alter the
// saved text. Both class forms stay in the mapping whatever the mode: here the head count is
// present as 0 beside the three named students.
TEST(ProjectFile, MappingLeavesOutCollapsedAndKeepsBothClassForms) {
    Project project = full_project();
    const Mapping data = to_dict(project);
    project.exercises[0].collapsed = !project.exercises[0].collapsed;
    EXPECT_EQ(to_dict(project), data);
    EXPECT_EQ(data["anonymous_count"], 0);
    EXPECT_EQ(data["students"].size(), 3u);
    EXPECT_TRUE(data["exercises"][0]["questions"][0]["points"].is_number_float());
    EXPECT_FALSE(data["exercises"][1].contains("collapsed"));
}

// ---- reading: checks and conversions ------------------------------------------------------

TEST(ProjectReader, ChecksRunInOrderWithTheirMessages) {
    // One student too many, used twice: with exercises of the wrong type the type message wins,
    // and with an exercise that is a string the limit message wins. That fixes the order: types of
    // the lists, their limits, then the structure inside.
    const std::string too_many_students = repeated("{}", 501);
    // Neither 40 exercises nor 7 questions in one exercise is refused, but the 280 questions in
    // total are. The case that uses it also has a head count of 501, which shows that the total is
    // checked before the head count.
    const std::string dense = exercises_of(40, 7);
    // Several cases hold two errors, and the message tells which check comes first: version before
    // mode, mode before palette, palette before the lists. Conversions go in order too: the head
    // count, then the points, then the students. A number such as 1e400 is stopped earlier, as a
    // syntax error, since no double holds it; in {"anonymous_count": 1e400} its last character is
    // at column 25.
    const struct {
        std::string json;
        std::string message;
    } cases[] = {
        {"[]", "Le fichier ne contient pas un projet valide."},
        {"\"projet\"", "Le fichier ne contient pas un projet valide."},
        {"null", "Le fichier ne contient pas un projet valide."},
        {R"({"format_version": 2, "student_mode": "x"})",
         "Cette version du fichier de projet n'est pas prise en charge."},
        {R"({"format_version": "1"})",
         "Cette version du fichier de projet n'est pas prise en charge."},
        {R"({"student_mode": "Named", "palette": "x"})",
         "Le mode de gestion des élèves est invalide."},
        {R"({"student_mode": null})", "Le mode de gestion des élèves est invalide."},
        {R"({"palette": "Bleu classique", "exercises": {}})",
         "La palette de couleurs du projet est invalide."},
        {R"({"palette": 5})", "La palette de couleurs du projet est invalide."},
        {R"({"exercises": {}, "students": )" + too_many_students + "}",
         "Le contenu du projet est invalide."},
        {R"({"students": "Dupont"})", "Le contenu du projet est invalide."},
        {R"({"exercises": )" + exercises_of(41, 0) + "}",
         "Le projet dépasse les limites prises en charge."},
        {R"({"students": )" + too_many_students + R"(, "exercises": ["x"]})",
         "Le projet dépasse les limites prises en charge."},
        {R"({"exercises": ["EXERCICE 1"]})",
         "La structure des exercices est invalide ou trop volumineuse."},
        {R"({"exercises": [{"questions": {}}]})",
         "La structure des exercices est invalide ou trop volumineuse."},
        {R"({"exercises": )" + exercises_of(1, 101) + "}",
         "La structure des exercices est invalide ou trop volumineuse."},
        {R"({"exercises": [{"questions": null}]})",
         "La structure des exercices est invalide ou trop volumineuse."},
        {R"({"anonymous_count": 501, "exercises": )" + dense + "}",
         "Le projet contient trop de questions."},
        {R"({"anonymous_count": 501})", "L'effectif du projet dépasse la limite prise en charge."},
        {R"({"anonymous_count": -1})", "L'effectif du projet dépasse la limite prise en charge."},
        {R"({"anonymous_count": 1e300})",
         "L'effectif du projet dépasse la limite prise en charge."},
        {R"({"anonymous_count": -1e300})",
         "L'effectif du projet dépasse la limite prise en charge."},
        {R"({"anonymous_count": 18446744073709551615})",
         "L'effectif du projet dépasse la limite prise en charge."},
        {R"({"anonymous_count": 99999999999999999999999})",
         "L'effectif du projet dépasse la limite prise en charge."},
        {R"({"anonymous_count": "35.0"})", "« 35.0 » n'est pas un nombre entier valide"},
        {R"({"anonymous_count": null})", "« null » n'est pas un nombre entier valide"},
        {R"({"anonymous_count": [35]})", "« [35] » n'est pas un nombre entier valide"},
        {R"({"anonymous_count": 1e400})", damaged_at(1, 25)},
        {R"({"anonymous_count": "", "exercises": [{"questions": [{"points": null}]}]})",
         "«  » n'est pas un nombre entier valide"},
        {R"({"exercises": [{"questions": [{"points": null}]}], "students": [1]})",
         "« null » n'est pas un nombre valide"},
        {R"({"exercises": [{"questions": [{"points": "2 5"}]}]})",
         "« 2 5 » n'est pas un nombre valide"},
        {R"({"exercises": [{"questions": [{"points": 1e400}]}]})", damaged_at(1, 46)},
        {R"({"exercises": [{"questions": [{"points": "-inf"}]}]})", "le nombre doit être fini"},
        {R"({"exercises": [{"questions": ["Q1"]}]})", "Le contenu du projet est invalide."},
        {R"({"students": [["Dupont", "Élise"]]})", "Le contenu du projet est invalide."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_message(c.json), c.message) << c.json.substr(0, 120);
    }
}

// Companion of the refusals above: 500 students, a head count of 500, 40 exercises and 240
// questions pass together, while 501, 41 and 280 are refused. A change of limit needs new numbers
// in both tests.
TEST(ProjectReader, LimitsThemselvesAreAccepted) {
    const std::string text = R"({"anonymous_count": 500, "students": )" + repeated("{}", 500) +
                             R"(, "exercises": )" + exercises_of(40, 6) + "}";
    const Project project = project_from_text(text);
    EXPECT_EQ(project.exercises.size(), 40u);
    EXPECT_EQ(project.question_count(), 240);
    EXPECT_EQ(project.students.size(), 500u);
    EXPECT_EQ(project.anonymous_count, 500);
}

// A missing member takes a default instead of being refused, so {} loads and yet is not ready:
// errors() then asks for an exercise. Reading and validating are separate steps, and a caller
// needs both.
TEST(ProjectReader, EmptyObjectGivesTheDefaultsOfEveryRecord) {
    const Project project = project_from_text("{}");
    EXPECT_EQ(project.title, "Tableau de correction");
    EXPECT_EQ(project.palette, "bleu");
    EXPECT_EQ(project.student_mode, "anonymous");
    EXPECT_EQ(project.anonymous_count, 35);
    EXPECT_TRUE(project.exercises.empty());
    EXPECT_TRUE(project.students.empty());
    EXPECT_EQ(project.errors(), std::vector<std::string>{"Ajoutez au moins un exercice."});

    // The defaults apply inside the lists as well: an empty object is accepted as a question or a
    // student, and a question without points is worth 0.5.
    const Project parts =
        project_from_text(R"({"exercises": [{"questions": [{}]}], "students": [{}]})");
    EXPECT_EQ(parts.exercises[0].name, "");
    EXPECT_EQ(parts.exercises[0].questions[0].label, "");
    EXPECT_EQ(parts.exercises[0].questions[0].points, 0.5);
    EXPECT_FALSE(parts.exercises[0].questions[0].is_subquestion);
    EXPECT_EQ(parts.students[0], Student("", ""));
}

// Numbers lose their fraction toward zero: 35.9 gives 35, and -0.5 gives 0, so it passes the lower
// bound that refuses -1. Strings must be whole numbers: spaces around, a sign, an underscore
// between digits and full-width digits are accepted, but "35.0" is refused in the table of checks.
// true and false count as 1 and 0.
TEST(ProjectReader, HeadCountConversions) {
    const struct {
        const char* json;
        int count;
    } cases[] = {
        {"35.9", 35},    {"-0.5", 0},   {"0", 0},       {"500.0", 500},
        {"true", 1},     {"false", 0},  {"\"35\"", 35}, {"\" 35 \"", 35},
        {"\"3_5\"", 35}, {"\"+7\"", 7}, {"\"-0\"", 0},  {"\"\u00a0１２\u00a0\"", 12},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"anonymous_count": )") + c.json + "}";
        EXPECT_EQ(project_from_text(text).anonymous_count, c.count) << c.json;
    }
}

// A value that is not a string is accepted where text is expected. A string keeps its content, the
// others take their JSON form: null becomes the word null, an array is written without spaces, and
// 1e-5 comes out as 1e-05, the form the writer gives to reals.
TEST(ProjectReader, TextConversions) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {"\"Devoir\"", "Devoir"},
        {"5", "5"},
        {"5.0", "5.0"},
        {"2.5", "2.5"},
        {"-7", "-7"},
        {"1e-5", "1e-05"},
        {"null", "null"},
        {"true", "true"},
        {"false", "false"},
        {"[1, \"a\"]", "[1,\"a\"]"},
        {"{}", "{}"},
        {"\" x \"", " x "},
    };
    for (const auto& c : cases) {
        // The same value goes into the five text fields at once, so the title, the names and the
        // label are held to one conversion.
        const Project project = project_from_text(
            std::string(R"({"title": )") + c.json + R"(, "exercises": [{"name": )" + c.json +
            R"(, "questions": [{"label": )" + c.json + R"(}]}], "students": [{"last_name": )" +
            c.json + R"(, "first_name": )" + c.json + "}]}");
        EXPECT_EQ(project.title, c.text) << c.json;
        EXPECT_EQ(project.exercises[0].name, c.text) << c.json;
        EXPECT_EQ(project.exercises[0].questions[0].label, c.text) << c.json;
        // Student names alone are trimmed.
        EXPECT_EQ(project.students[0], Student(trim(c.text), trim(c.text))) << c.json;
    }
}

// A string may use a decimal comma, so "2,5" is 2.5 and ",5" is 0.5; underscores and full-width
// digits pass as they do for the head count. The reader sets no range on points: -3 and 5000 load
// unchanged.
TEST(ProjectReader, PointsAndSubQuestionFlagConversions) {
    const struct {
        const char* json;
        double points;
    } points[] = {
        {"\"2,5\"", 2.5}, {"\" 2.5 \"", 2.5}, {"\"1_000\"", 1000.0}, {"-3", -3.0},
        {"2", 2.0},       {"\"１２\"", 12.0}, {"5000", 5000.0},      {"\",5\"", 0.5},
    };
    for (const auto& c : points) {
        const Project project = project_from_text(
            std::string(R"({"exercises": [{"questions": [{"points": )") + c.json + "}]}]}");
        EXPECT_EQ(project.exercises[0].questions[0].points, c.points) << c.json;
    }
    // The flag is false for zero of either sign, false, null and an empty string, array or object,
    // and true for the rest. The content of a string is not looked at: "false" is not empty, so it
    // gives true, and [0] holds one element, so it does too.
    const struct {
        const char* json;
        bool flag;
    } flags[] = {
        {"true", true}, {"false", false},     {"\"false\"", true}, {"\"\"", false},
        {"0", false},   {"0.0", false},       {"-0.0", false},     {"2", true},
        {"0.1", true},  {"null", false},      {"[]", false},       {"[0]", true},
        {"{}", false},  {"{\"a\": 0}", true},
    };
    for (const auto& c : flags) {
        const Project project = project_from_text(
            std::string(R"({"exercises": [{"questions": [{"is_subquestion": )") + c.json + "}]}]}");
        EXPECT_EQ(project.exercises[0].questions[0].is_subquestion, c.flag) << c.json;
    }
}

// A version written 1.0 is accepted as 1, and a stored collapsed is dropped like an unknown
// member. The two students differ only by case and spaces and stay two: " élise " is trimmed to
// "élise", but names are neither merged nor recased.
TEST(ProjectReader, NothingIsNormalisedAndUnknownMembersAreIgnored) {
    const Project project = project_from_text(R"({
        "title": "  devoir  ", "title": "  Devoir final  ", "collapsed": true, "extra": [1],
        "format_version": 1.0, "student_mode": "named", "palette": "bleu",
        "exercises": [{"name": " exercice 9 ", "collapsed": true,
                       "questions": [{"label": "q7", "points": 5000, "is_subquestion": true}]}],
        "students": [{"last_name": "Dupont", "first_name": "Élise"},
                     {"last_name": "DUPONT", "first_name": " élise "}]})");
    EXPECT_EQ(project.title, "  Devoir final  ");  // the last of a repeated key
    EXPECT_EQ(project.exercises[0].name, " exercice 9 ");
    EXPECT_FALSE(project.exercises[0].collapsed);
    EXPECT_EQ(project.exercises[0].questions[0].label, "q7");
    EXPECT_EQ(project.students.size(), 2u);
    EXPECT_EQ(project.students[1], Student("DUPONT", "élise"));
}

TEST(ProjectReader, StandaloneExerciseRefusesAQuestionListThatIsNotAnArray) {
    // Calls the exercise reader directly, because for a whole project the structure check refuses
    // such a list first, with another message.
    try {
        exercise_from_dict(Mapping::parse(R"({"name": "A", "questions": 3})"));
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "La liste des questions est invalide.");
    }
}

// ---- reading: damaged files -----------------------------------------------------------------

// A syntax error tells where it is, in characters: "é" counts one.
TEST(ProjectReader, DamagedTextFailsCleanly) {
    // With the project object, 512 nested values: the deepest accepted.
    const std::string deep = std::string(MAX_DEPTH - 1, '[') + std::string(MAX_DEPTH - 1, ']');
    // A text that ends too soon is placed one past its last character, so { alone fails at column
    // 2. The surplus ] after the deepest accepted text stands at 10 + 2 x 511 + 1 + 1 = 1034,
    // which is 2 * MAX_DEPTH + 10. Brackets inside a string must not count as nesting, even after
    // an escaped quote, hence the title made of them.
    const struct {
        std::string bytes;
        std::string message;
    } cases[] = {
        {"\xEF\xBB\xBF{}",
         "Le fichier commence par une marque d'ordre des octets (BOM) UTF-8, qui n'est pas "
         "acceptée."},
        {"{\"title\": \"caf\xE9\"}", "Le fichier n'est pas un texte UTF-8 valide."},
        {"{\"title\": \"\xED\xA0\x80\"}", "Le fichier n'est pas un texte UTF-8 valide."},
        {"", damaged_at(1, 1)},
        {"{", damaged_at(1, 2)},
        {"{\"title\": \"a\",}", damaged_at(1, 15)},
        // The place is the last character of the unexpected token, a "é" counting as one.
        {"{\n  \"title\": \"Contrôle\"\n  \"palette\": \"bleu\"\n}", damaged_at(3, 11)},
        {"{\"exercises\": [{\"questions\": [{\"points\": NaN}]}]}", damaged_at(1, 42)},
        {"{} {}", damaged_at(1, 4)},
        // The parser would stop at a NUL byte as at the end of the text, and drop the rest.
        {std::string("{\"title\": \"a\"}\0{\"title\": 1}", 30), damaged_at(1, 15)},
        {std::string("{\"title\": \"a\0b\"}", 17), damaged_at(1, 13)},
        {"{\"title\": " + deep + "}", "(loaded)"},
        {"{\"title\": " + deep + "}" + "]", damaged_at(1, 2 * MAX_DEPTH + 10)},
        {"{\"title\": [" + deep + "]}",
         "Le fichier contient des valeurs imbriquées trop profondément."},
        {"{\"title\": \"[[[[\\\"[[[[\", \"palette\": \"bleu\"}", "(loaded)"},
        {"{\"title\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "Le fichier contient des valeurs imbriquées trop profondément."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_message(c.bytes), c.message) << c.bytes.substr(0, 40);
    }
}

// Spoils a good project text 3000 times and reads it. Loaded or refused with an Error, both are
// fine; another exception fails the test and a crash ends the run. The seed is fixed, so the same
// build meets the same texts each time.
TEST(ProjectReader, NoByteSequenceEscapesAsAnythingButError) {
    std::mt19937 random(20240617);
    const std::string sample = project_to_text(full_project());
    const char* tokens[] = {"null", "[]", "{}", "-1e400", "\"", ",", ":", "\xff", "1.5", "true"};
    for (int round = 0; round < 3000; ++round) {
        std::string text = sample;
        // One to four edits a round: most of the text stays as it was, so the reader often gets
        // well past the first characters before it meets an edit.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % text.size();
            if (random() % 2) {
                text[at] = static_cast<char>(random() % 256);
            } else {
                // Cuts 0 to 7 bytes and puts a token in their place; 0 makes it a plain insertion,
                // and a cut that runs past the end stops there. Four such edits cannot empty a
                // text of this length, so the modulo by its size keeps a non-zero divisor.
                text.replace(at, random() % 8, tokens[random() % std::size(tokens)]);
            }
        }
        try {
            project_from_text(text);
        } catch (const Error&) {
        }
    }
}

// Only regular files of a size a project can have are read: a device never ends, a pipe would
// block the reader, a huge file would take gigabytes. Every refusal names the file.
TEST(ProjectReader, ReadsOnlyRegularFilesOfAProjectsSize) {
    TempDir dir;
    const fs::path pipe = dir / "tube.ng.json";
    // Fatal on failure, since without the pipe its case would merely test an absent file. Nothing
    // writes to the pipe: a reader that opened it in the ordinary way would hang the test instead
    // of failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const fs::path huge = dir / "enorme.ng.json";
    write_file(huge, "{}");
    // One byte over the limit. resize_file extends the file with zero bytes, so nothing of that
    // size has to be built in memory. The next file is exactly at the limit: it must get past the
    // size check and fail in the parser at column 3, the first byte after {}.
    fs::resize_file(huge, 20 * 1024 * 1024 + 1);
    const fs::path largest = dir / "limite.ng.json";
    write_file(largest, "{}");
    fs::resize_file(largest, 20 * 1024 * 1024);  // zero bytes after the object: invalid JSON
    write_file(dir / "abime.ng.json", "{\n  \"title\": \n");

    const std::string special =
        " » n'est pas un fichier ordinaire (périphérique, tube ou socket). "
        "Choisissez un fichier de projet.";
    const struct {
        fs::path path;
        std::string message;
    } cases[] = {
        {dir / "absent.ng.json",
         system_error_message(ENOENT, dir / "absent.ng.json", FileAction::read)},
        {dir.path(), system_error_message(EISDIR, dir.path(), FileAction::read)},
        {"/dev/zero", "« /dev/zero" + special},
        {pipe, "« " + pipe.string() + special},
        {huge, "Le fichier « " + huge.string() +
                   " » dépasse 20 Mo : ce n'est pas un projet Notagrille. Vérifiez que vous avez "
                   "choisi le bon fichier."},
        {largest, "Le fichier « " + largest.string() +
                      " » est endommagé ou n'est pas un projet Notagrille (erreur de syntaxe JSON "
                      "ligne 1, colonne 3). Ouvrez un autre fichier ou une copie de sauvegarde."},
        {dir / "abime.ng.json",
         "Le fichier « " + (dir / "abime.ng.json").string() +
             " » est endommagé ou n'est pas un projet Notagrille (erreur de syntaxe JSON ligne 3, "
             "colonne 1). Ouvrez un autre fichier ou une copie de sauvegarde."},
    };
    for (const auto& c : cases) {
        std::string message = "(loaded)";
        try {
            load_project(c.path);
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
    }
}

// Reading costs time in proportion to the text: a megabyte of empty objects in an array (which
// took minutes when the parser checked the depth) or of distinct keys in one object (which the
// library's builder looks up one by one) is read at once.
// A text whose shape is not that of a project (not an object at the top, far more values or a far
// longer text than a project holds) is refused while it is read, before it is built in memory;
// a text a cell holds, and more, still loads.
TEST(ProjectReader, ShapesNoProjectHasAreRefusedWhileRead) {
    const std::string not_a_project = "Le fichier ne contient pas un projet valide.";
    const std::string over_limits = "Le projet dépasse les limites prises en charge.";
    const std::string two_megabytes(2 * 1024 * 1024, 'x');
    // An unknown member is ignored on loading but still counts toward the limits, as junk with its
    // 250000 arrays shows. A key or a head count of 2 MiB meets the same limit, before the
    // conversion that would have its own message.
    const struct {
        std::string json;
        std::string outcome;  // the message, or the title loaded
    } cases[] = {
        {repeated("[]", 100000), not_a_project},
        {repeated("\"\"", 100000), not_a_project},
        {R"({"junk": )" + repeated("[]", 250000) + "}", over_limits},
        {R"({"title": ")" + two_megabytes + R"("})", over_limits},
        {R"({")" + two_megabytes + R"(": 1})", over_limits},
        {R"({"anonymous_count": ")" + two_megabytes + R"("})", over_limits},
        {R"({"title": ")" + std::string(40000, 'x') + R"("})", std::string(40000, 'x')},
    };
    for (const auto& c : cases) {
        std::string outcome;
        try {
            outcome = project_from_text(c.json).title;
        } catch (const Error& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.json.substr(0, 60);
    }
}

TEST(ProjectReader, MegabyteOfObjectsOrOfKeysIsReadInLinearTime) {
    // An object takes 3 bytes with its comma, so a megabyte holds about 349,500 of them, more
    // values than the reader accepts: this text must be refused, and quickly.
    std::string many_objects = R"({"students": [)";
    while (many_objects.size() < 1024 * 1024)
        many_objects += "{},";
    many_objects += "{}]}";
    std::string many_keys = "{";
    // About 81,500 distinct keys, few enough to stay under the limit on values, so this text
    // loads. The repeated k1 and title at the end must then be matched against all the keys
    // already read.
    for (int i = 0; many_keys.size() < 1024 * 1024; ++i)
        many_keys += "\"k" + std::to_string(i) + "\": 0, ";
    many_keys += R"("title": "premier", "k1": 1, "title": "dernier"})";
    // The texts are held by reference and not copied; both are locals that outlive the table.
    const struct {
        const std::string& text;
        std::string outcome;
    } cases[] = {
        {many_objects, "Le projet dépasse les limites prises en charge."},
        {many_keys, "dernier"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        std::string outcome;
        try {
            outcome = project_from_text(c.text).title;
        } catch (const Error& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome);
        // A bound far above the real cost (a tenth of a second, a few seconds under the
        // sanitizers), far below that of a reader that is not linear (minutes): only such a
        // reader trips it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

// A key given twice keeps its last value at the place of its first, in objects at any depth.
TEST(ProjectReader, RepeatedKeyKeepsItsLastValueAtItsFirstPlace) {
    const Mapping settings_like =
        Mapping::parse(R"({"a": 1, "b": {"x": 1, "y": 2, "x": 3}, "a": 4})");
    TempDir dir;
    fs::create_directories(dir / ".notagrille");
    // Read through the settings because they keep members they do not know; a project would drop a
    // and b. The dumped text checks the order as well as the values.
    write_file(settings_file(dir.path()), R"({"a": 1, "b": {"x": 1, "y": 2, "x": 3}, "a": 4})");
    const Mapping read = load_settings(dir.path());
    EXPECT_EQ(read.dump(), R"({"a":4,"b":{"x":3,"y":2}})");
    EXPECT_EQ(read, settings_like);
}

// ---- writing faults -----------------------------------------------------------------------

TEST(ProjectWriter, FailedWriteLeavesTheFormerFileAndNoTemporary) {
    TempDir dir;
    const fs::path path = dir / "devoir.ng.json";
    write_file(path, "former");
    // 0: failed with an Error; 1: reported success.
    const int outcome = notagrille::test::run_in_child([&] {
        // Writing past the limit would otherwise kill the process with SIGXFSZ. With the signal
        // ignored, the write fails with an error code that the writer can turn into an Error.
        signal(SIGXFSZ, SIG_IGN);
        // 64 bytes is less than the text of the default project, so the write has to fail part
        // way. The limit holds for the whole process and, with the hard limit lowered too, cannot
        // be raised again without privilege, hence the child: later tests must still be able to
        // write.
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            save_project(Project::default_project(), path);
        } catch (const Error&) {
            return 0;
        }
        return 1;
    });
    EXPECT_EQ(outcome, 0);
    // The writer must not open the destination before the new text is complete, or the former
    // content would already be lost by the time the write fails.
    EXPECT_EQ(read_file(path), "former");
    EXPECT_FALSE(fs::exists(dir / "devoir.ng.json.tmp"));
}

// Two destinations that fail whatever the permissions: a folder with a file in it, then a path
// whose parent is a regular file. What stood there must be unchanged, and the first attempt must
// also take away its temporary file.
TEST(ProjectWriter, DestinationThatIsAFolderOrUnderAFileFails) {
    TempDir dir;
    fs::create_directory(dir / "devoir.ng.json");
    write_file(dir / "devoir.ng.json" / "inside", "kept");
    EXPECT_THROW(save_project(sample_project(), dir / "devoir.ng.json"), Error);
    EXPECT_EQ(read_file(dir / "devoir.ng.json" / "inside"), "kept");
    EXPECT_FALSE(fs::exists(dir / "devoir.ng.json.tmp"));

    write_file(dir / "fichier", "a file, not a folder");
    EXPECT_THROW(save_project(sample_project(), dir / "fichier" / "devoir.ng.json"), Error);
    EXPECT_EQ(read_file(dir / "fichier"), "a file, not a folder");
}

// A link already standing at the temporary name would lead a plain write into the file it points
// to. The writer has to replace the link, so other keeps its content and the project gets its own
// file.
TEST(ProjectWriter, StaleTemporaryLinkIsReplacedNotFollowed) {
    TempDir dir;
    write_file(dir / "other", "other");
    fs::create_symlink(dir / "other", dir / "devoir.ng.json.tmp");
    save_project(sample_project(), dir / "devoir.ng.json");
    EXPECT_EQ(read_file(dir / "devoir.ng.json"), SAMPLE_TEXT);
    EXPECT_EQ(read_file(dir / "other"), "other");
    // symlink_status looks at the name itself; exists on the path alone would follow a link and
    // judge its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "devoir.ng.json.tmp")));
}

// ---- settings -----------------------------------------------------------------------------

TEST(Settings, MissingFileIsEmptyAndFirstSaveWritesBracesAlone) {
    // A first start, with no folder and no file: load_settings answers with an empty object rather
    // than an error, and save_settings then has to create .notagrille itself.
    TempDir home;
    EXPECT_EQ(settings_file(home.path()), home / ".notagrille" / "settings.json");
    const Mapping settings = load_settings(home.path());
    EXPECT_TRUE(settings.is_object() && settings.empty());
    save_settings(settings, home.path());
    EXPECT_EQ(read_file(settings_file(home.path())), "{}");
}

// Top-level members keep the order in which they were added. A nested value stays on its member's
// line in compact form, as fenetre does. Unlike a project, the text ends at the brace, so a test
// that compares the file must not expect a line end.
TEST(Settings, TextFormHasOneMemberALineAndNoFinalLineEnd) {
    Mapping settings = Mapping::object();
    settings["last_project_directory"] = "/home/zoé/Devoirs \"2024\"";
    settings["last_export_directory"] = "C:\\Exports";
    settings["fenetre"] = {{"largeur", 1200}, {"plein_ecran", false}};
    EXPECT_EQ(settings_to_text(settings),
              "{\n"
              "  \"last_project_directory\": \"/home/zoé/Devoirs \\\"2024\\\"\",\n"
              "  \"last_export_directory\": \"C:\\\\Exports\",\n"
              "  \"fenetre\": {\"largeur\":1200,\"plein_ecran\":false}\n"
              "}");
    TempDir home;
    save_settings(settings, home.path());
    EXPECT_EQ(load_settings(home.path()), settings);
}

TEST(Settings, DamagedFileIsSetAsideAndTheNextSaveWritesAFreshOne) {
    // 300,001 zeros: valid JSON, but more values than the settings reader takes. The last case of
    // the list below is one string of 2 MiB, valid too but too long; both are handled like
    // unreadable text.
    std::string many_values = "{\"a\": [";
    for (int i = 0; i < 300000; ++i)
        many_values += "0,";
    many_values += "0]}";
    // Text that parses but is not an object, such as [1, 2] or null, counts as damaged just like a
    // cut file, an empty one, a byte order mark or a byte that is not UTF-8.
    const std::string damaged[] = {"[1, 2]",
                                   "{\"a\": ",
                                   "",
                                   "\"texte\"",
                                   "null",
                                   "\xEF\xBB\xBF{\"a\": 1}",
                                   "{\"a\": \"\xff\"}",
                                   many_values,
                                   "{\"a\": \"" + std::string(2 * 1024 * 1024, 'x') + "\"}"};
    for (const std::string& bytes : damaged) {
        TempDir home;
        fs::create_directories(home / ".notagrille");
        write_file(settings_file(home.path()), bytes);
        std::string note;
        Mapping settings = load_settings(home.path(), &note);
        EXPECT_TRUE(settings.is_object() && settings.empty()) << bytes;
        // Set aside under a dated name, said in a note; read no more.
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(home / ".notagrille"))
            aside.push_back(entry.path());
        // One entry means that settings.json itself is gone and only the set-aside file remains.
        // The check is fatal because aside[0] is read next.
        ASSERT_EQ(aside.size(), 1u);
        // The rest of the name depends on the clock, so only its fixed start is compared. The note
        // is then checked against the name found on disk.
        EXPECT_TRUE(aside[0].filename().string().starts_with("settings.json.illisible-20"));
        EXPECT_EQ(read_file(aside[0]), bytes);
        EXPECT_EQ(note, "Le fichier des réglages « " + settings_file(home.path()).string() +
                            " » était illisible : il a été mis de côté sous le nom « " +
                            aside[0].filename().string() +
                            " » et les réglages par défaut sont utilisés.");
        note.clear();
        // The second load finds no settings file, which is the ordinary first start: empty
        // settings and nothing to tell. Emptying note beforehand shows that this load wrote
        // nothing into it.
        EXPECT_TRUE(load_settings(home.path(), &note).empty());
        EXPECT_EQ(note, "");
        settings["last_import_directory"] = "/tmp";
        save_settings(settings, home.path());
        EXPECT_EQ(read_file(settings_file(home.path())),
                  "{\n  \"last_import_directory\": \"/tmp\"\n}");
    }
}

// A known member changes where it stands and a new one goes to the end. mine, which the program
// does not know, keeps its place and value; only its spacing is rewritten in compact form.
TEST(Settings, MembersAddedByHandSurviveLaterSaves) {
    TempDir home;
    fs::create_directories(home / ".notagrille");
    write_file(settings_file(home.path()),
               "{\"mine\": [1, {\"x\": \"é\"}], \"last_export_directory\": \"/a\"}");
    Mapping settings = load_settings(home.path());
    settings["last_export_directory"] = "/b";
    settings["last_project_directory"] = "/c";
    save_settings(settings, home.path());
    EXPECT_EQ(read_file(settings_file(home.path())),
              "{\n"
              "  \"mine\": [1,{\"x\":\"é\"}],\n"
              "  \"last_export_directory\": \"/b\",\n"
              "  \"last_project_directory\": \"/c\"\n"
              "}");
}

// The settings object: each change is in the file at once, in the same format, beside the members
// it does not know; a member of the wrong type reads as never chosen.
TEST(Settings, TypedAccessorsWriteAtOnceBesideUnknownMembers) {
    TempDir home;
    fs::create_directories(home / ".notagrille");
    write_file(settings_file(home.path()),
               "{\"mine\": 1, \"last_export_directory\": 7, \"results_full_width\": \"oui\"}");
    notagrille::Settings settings = notagrille::Settings::load(home.path());
    // Neither 7 nor "oui" has the right type, so both read as the default: an empty path for the
    // folder, true for the full width. A window width of 0 stands for no saved state.
    EXPECT_EQ(settings.folder(RememberedFolder::exports), fs::path());
    EXPECT_TRUE(settings.results_full_width());
    EXPECT_EQ(settings.window().width, 0);

    // No call to save follows these three changes, so the comparison passes only if each setter
    // writes the file. The wrongly typed members are replaced where they stood, and
    // last_project_directory joins at the end.
    settings.remember_folder(RememberedFolder::exports, "/b");
    settings.remember_folder(RememberedFolder::projects, "/c");
    // The opposite of the default, so that reading it back below cannot pass by chance.
    settings.set_results_full_width(false);
    EXPECT_EQ(read_file(settings_file(home.path())),
              "{\n"
              "  \"mine\": 1,\n"
              "  \"last_export_directory\": \"/b\",\n"
              "  \"results_full_width\": false,\n"
              "  \"last_project_directory\": \"/c\"\n"
              "}");
    WindowState state;
    state.width = 800;
    state.height = 600;
    settings.remember_window(state);
    const notagrille::Settings back = notagrille::Settings::load(home.path());
    EXPECT_EQ(back.folder(RememberedFolder::exports), "/b");
    EXPECT_EQ(back.folder(RememberedFolder::projects), "/c");
    EXPECT_EQ(back.folder(RememberedFolder::class_lists), fs::path());
    EXPECT_FALSE(back.results_full_width());
    EXPECT_EQ(back.window().width, 800);

    // Tied to no file, a change stays in memory.
    notagrille::Settings detached;
    detached.remember_folder(RememberedFolder::results, "/d");
    EXPECT_EQ(detached.folder(RememberedFolder::results), "/d");
    // A fresh load from home shows that the detached change did not reach this file either.
    EXPECT_EQ(notagrille::Settings::load(home.path()).folder(RememberedFolder::results),
              fs::path());
}

// Saving must not throw when it cannot write, and loading from the same place must give an empty
// object. First the home is a regular file, so .notagrille cannot be created in it; then the name
// settings.json is taken by a folder.
TEST(Settings, UnwritableHomeLosesTheSettingsSilently) {
    TempDir dir;
    Mapping settings = Mapping::object();
    settings["last_project_directory"] = "/a";

    write_file(dir / "home-file", "not a folder");  // root ignores permission bits
    EXPECT_NO_THROW(save_settings(settings, dir / "home-file"));
    EXPECT_EQ(read_file(dir / "home-file"), "not a folder");
    EXPECT_TRUE(load_settings(dir / "home-file").empty());

    fs::create_directories(settings_file(dir / "home2"));  // settings.json is a folder
    EXPECT_NO_THROW(save_settings(settings, dir / "home2"));
    EXPECT_TRUE(load_settings(dir / "home2").empty());
}

// The window's state goes in and out of the settings file beside the remembered folders; an
// older file without it, or a damaged member, leaves the program to choose.
TEST(Settings, WindowStateRoundTripsBesideTheOtherMembers) {
    TempDir home;
    fs::create_directories(home / ".notagrille");
    write_file(settings_file(home.path()), "{\"last_project_directory\": \"/a\"}");
    Mapping settings = load_settings(home.path());
    EXPECT_EQ(window_state_from_settings(settings).width, 0);  // a file from before

    WindowState state;
    state.width = 1280;
    state.height = 720;
    state.maximized = true;
    // A size of 0 and lists of different lengths must come back unchanged, so the reader may
    // neither drop zeros nor count on a fixed number of sizes.
    state.splitters = {{"body", {600, 500}}, {"results", {300, 0, 200}}};
    // store_window_state changes the mapping in memory, and the file changes only with
    // save_settings. The state goes into one window member added at the end, so the folder already
    // there keeps its place.
    store_window_state(settings, state);
    save_settings(settings, home.path());
    EXPECT_EQ(read_file(settings_file(home.path())),
              "{\n"
              "  \"last_project_directory\": \"/a\",\n"
              "  \"window\": {\"width\":1280,\"height\":720,\"maximized\":true,\"splitters\":"
              "{\"body\":[600,500],\"results\":[300,0,200]}}\n"
              "}");
    const WindowState back = window_state_from_settings(load_settings(home.path()));
    EXPECT_EQ(back.width, 1280);
    EXPECT_EQ(back.height, 720);
    EXPECT_TRUE(back.maximized);
    EXPECT_EQ(back.splitters, state.splitters);
}

// Width and height stand or fall together: a width that is text, negative or 1e9 gives 0 for both,
// although the height of 700 is fine. Splitters are judged one by one: of body, other and ok, the
// list with a string in it and the empty list are dropped, which leaves 1.
TEST(Settings, DamagedWindowMembersGiveTheDefaults) {
    struct Case {
        const char* window;
        int width, height;
        bool maximized;
        std::size_t splitters;
    };
    const Case cases[] = {
        {"[1, 2]", 0, 0, false, 0},
        {"{\"width\": \"1200\", \"height\": 700}", 0, 0, false, 0},
        {"{\"width\": -5, \"height\": 700}", 0, 0, false, 0},
        {"{\"width\": 1e9, \"height\": 700, \"maximized\": 1}", 0, 0, false, 0},
        {"{\"width\": 900, \"height\": 600, \"maximized\": true}", 900, 600, true, 0},
        {"{\"splitters\": {\"body\": [1, \"x\"], \"other\": [], \"ok\": [3, 4]}}", 0, 0, false, 1},
        {"{\"splitters\": [1, 2]}", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const Mapping settings = Mapping::parse(std::string("{\"window\": ") + c.window + "}");
        const WindowState state = window_state_from_settings(settings);
        EXPECT_EQ(state.width, c.width);
        EXPECT_EQ(state.height, c.height);
        EXPECT_EQ(state.maximized, c.maximized);
        EXPECT_EQ(state.splitters.size(), c.splitters);
    }
}

// ---- command line -------------------------------------------------------------------------

// Files just under the size limit, shaped to cost the most memory, read by notagrille-cli under
// a memory limit: each ends with one French line and status 1, the refusal of its shape or, when
// the limit leaves too little, the out-of-memory message; never an abort.
TEST(Cli, HostileProjectsUnderAMemoryLimitEndWithAFrenchMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
    if (!test::program_exists("prlimit"))
        GTEST_SKIP() << "prlimit is not installed";
    TempDir dir;
    // One MiB below the size at which load_project refuses a file for its size alone, so the
    // parser really gets these texts.
    const size_t size = 19 * 1024 * 1024;
    // Repeats element between head and tail while the whole stays under size. element must end
    // with a separator of one character, which pop_back takes off before the tail is added;
    // another ending would damage the JSON. With "[]," of 3 bytes this gives about 6.6 million
    // arrays.
    const auto many = [&](const std::string& head, const std::string& element,
                          const std::string& tail) {
        std::string text = head;
        while (text.size() + element.size() + tail.size() < size)
            text += element;
        text.pop_back();  // the last separator
        return text + tail;
    };
    // The keys file repeats the single key k about 3.3 million times. It would end up as one
    // member, yet it must be refused, so the limit has to count what is read and not what is kept.
    const struct {
        const char* name;
        std::string text;
        std::string refusal;
    } files[] = {
        {"arrays", many("[", "[],", "]"), "Le fichier ne contient pas un projet valide."},
        {"strings", many("[", "\"\",", "]"), "Le fichier ne contient pas un projet valide."},
        {"keys", many("{", "\"k\":0,", "}"), "Le projet dépasse les limites prises en charge."},
        {"title", R"({"title": ")" + std::string(size, 'x') + R"("})",
         "Le projet dépasse les limites prises en charge."},
        {"head count", R"({"anonymous_count": ")" + std::string(size, '9') + R"("})",
         "Le projet dépasse les limites prises en charge."},
    };
    for (const auto& file : files) {
        const fs::path path = dir / (std::string(file.name) + ".ng.json");
        write_file(path, file.text);
        // Bytes of address space, set by prlimit for the command it starts.
        for (const char* limit : {"--as=400000000", "--as=120000000"}) {
            SCOPED_TRACE(std::string(file.name) + " " + limit);
            const auto run = run_command({"prlimit", limit, NOTAGRILLE_CLI, "validate", path});
            EXPECT_EQ(run.status, 1);
            // Which message comes depends on how much memory the process needs for itself, so
            // either is accepted. The comparison covers the whole error text: a second line or a
            // trace from an abort fails it.
            EXPECT_TRUE(run.errors == file.refusal + "\n" ||
                        run.errors == std::string(OUT_OF_MEMORY_MESSAGE) + "\n")
                << run.errors.substr(0, 300);
        }
    }
}

// Status 1 covers two situations that differ by where the message goes: a project that loads but
// is not ready has its messages in the output, while a file that cannot be loaded has one in the
// errors and leaves the output empty. Wrong usage gives 2.
TEST(Cli, ValidatePrintsTheMessagesAndReportsThemInItsStatus) {
    TempDir dir;
    save_project(Project::default_project(), dir / "ok.ng.json");
    write_file(dir / "empty.ng.json", "{}");
    write_file(dir / "bad.ng.json", "[]");

    const auto ok = run_command({NOTAGRILLE_CLI, "validate", (dir / "ok.ng.json").string()});
    EXPECT_EQ(ok.status, 0) << ok.errors;
    EXPECT_EQ(ok.output, "");

    const auto empty = run_command({NOTAGRILLE_CLI, "validate", (dir / "empty.ng.json").string()});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.output, "Ajoutez au moins un exercice.\n");

    const auto bad = run_command({NOTAGRILLE_CLI, "validate", (dir / "bad.ng.json").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output, "");
    EXPECT_EQ(bad.errors, "Le fichier ne contient pas un projet valide.\n");

    const auto usage = run_command({NOTAGRILLE_CLI, "validate"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.errors, "Usage : notagrille-cli validate PROJET\n");
}

// The input needs work on the way: points as the text "0,5", a whole 1, a member to drop, and
// neither title nor palette. The result must still be the bytes of SAMPLE_TEXT, in a folder neuf
// that did not exist before.
TEST(Cli, ResaveWritesTheProjectWriterText) {
    TempDir dir;
    write_file(dir / "in.json", R"({"exercises": [{"name": "EXERCICE 1", "questions": [
        {"label": "Q1", "points": "0,5"}, {"label": "Q2", "points": 1}]}], "extra": 1})");
    const auto result = run_command({NOTAGRILLE_CLI, "resave", (dir / "in.json").string(),
                                     (dir / "neuf" / "out.ng.json").string()});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(read_file(dir / "neuf" / "out.ng.json"), SAMPLE_TEXT);

    // An input that cannot be read must leave no output file behind. A missing argument gives 2,
    // as it does for validate.
    const auto missing = run_command(
        {NOTAGRILLE_CLI, "resave", (dir / "absent.json").string(), (dir / "out2.json").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(fs::exists(dir / "out2.json"));
    EXPECT_EQ(run_command({NOTAGRILLE_CLI, "resave", "a"}).status, 2);
}
