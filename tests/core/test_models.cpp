/*
 * Pins down the rules of the project model: reading numbers, totals, the list of students in
 * effect, validation, renumbering of labels and the colour palettes. Most tests put their cases in
 * a table and run one loop over it, while the validation tests change a default project and
 * compare the full list of French messages, so wording and order both count. The helpers at the
 * top build questions and turn a refusal into a text that can be compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/model/models.h"
#include "core/model/palettes.h"

using namespace notagrille;

namespace {

// `sub` comes before `points` here, the reverse of the order in Question, so that a test can ask
// for a sub-question without giving its points.
Question q(const std::string& label, bool sub = false, double points = 0.5) {
    return Question{label, points, sub};
}

std::vector<std::string> labels(const Exercise& e) {
    std::vector<std::string> out;
    for (const Question& question : e.questions)
        out.push_back(question.label);
    return out;
}

// Returns the message of the Error thrown for `text`, or an empty string when the text is
// accepted; the refusal tests therefore also require a message that is not empty. An exception of
// another type is not caught and fails the test.
std::string failure_of(const std::string& text) {
    try {
        parse_number(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// The decimal sign may be a comma or a point, and blanks around the number are dropped, no-break
// spaces included. An underscore may separate two digits, even in the exponent: "1e1_0" is 1e10.
// Digits of other scripts count as digits, and a number too small for a double, such as 1e-400,
// becomes 0.
TEST(ParseNumber, AcceptedTexts) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"2,5", 2.5},  {" 2.5 ", 2.5},   {"\u00a02,5\u00a0", 2.5},
        {"2,5e1", 25}, {"-0,25", -0.25}, {"1_000", 1000},
        {",5", 0.5},   {"5.", 5},        {"+3", 3},
        {"１２", 12},  {"1E-2", 0.01},   {"1e1_0", 1e10},
        {"\t7\n", 7},  {"٣", 3},         {"1e-400", 0},
        {"0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(parse_number(c.text), c.value) << c.text;
    }
    // A value that is already a number comes back as it is.
    EXPECT_DOUBLE_EQ(parse_number(2.5), 2.5);
}

TEST(ParseNumber, RefusedTexts) {
    // A number too large for a double gets the same message as a written infinity or NaN, unlike
    // one too small, which is accepted as 0.
    for (const char* text : {"inf", "NaN", "-Infinity", "+nan", "1e400", "-1e400"}) {
        EXPECT_EQ(failure_of(text), "le nombre doit être fini") << text;
    }
    // Faulty writing must get a message other than the one for infinite numbers, and it must quote
    // the text as typed. Blanks inside a number, a comma together with a point, and an underscore
    // that is not between two digits are all refused.
    for (const char* text :
         {"", "  ", "abc", "1 000", "1\u00a0000", "1,000.5", "0x10", "--1", "+-1", "1__000", "_1",
          "1_", "1_.5", "e5", ".", "1e", "1.2.3", "2,5 pt"}) {
        const std::string message = failure_of(text);
        EXPECT_FALSE(message.empty()) << text;
        EXPECT_NE(message, "le nombre doit être fini") << text;
        EXPECT_NE(message.find(text), std::string::npos) << "message names the text: " << text;
    }
    // The check for finite values also applies when the argument is a double and nothing has to be
    // parsed.
    EXPECT_THROW(parse_number(std::nan("")), Error);
    EXPECT_THROW(parse_number(INFINITY), Error);
}

// The result is an optional, so a refusal is an empty value and not an exception as in
// parse_number. Blanks, signs, underscores and digits of other scripts follow the same rules.
TEST(ParseWholeNumber, Cases) {
    EXPECT_EQ(parse_whole_number(" 35 "), 35);
    EXPECT_EQ(parse_whole_number("+3_5"), 35);
    EXPECT_EQ(parse_whole_number("-1"), -1);
    EXPECT_EQ(parse_whole_number("４"), 4);
    // A decimal sign is refused even when the value is whole, as in "35.0". The last text, twenty
    // nines, is beyond 64 bits and must be refused, not wrapped or cut down.
    for (const char* text :
         {"", "35.0", "3.", "abc", "3 5", "3__5", "_3", "99999999999999999999"}) {
        EXPECT_FALSE(parse_whole_number(text).has_value()) << text;
    }
}

TEST(Totals, ExercisesAndProject) {
    Exercise empty;
    EXPECT_EQ(empty.total(), 0);
    Project nothing;
    EXPECT_EQ(nothing.total(), 0);
    EXPECT_EQ(nothing.question_count(), 0);

    // Other tests build on these figures: 16 questions worth 8 points in all, in 4 exercises, and
    // 35 anonymous students.
    const Project project = Project::default_project();
    EXPECT_EQ(project.exercises.size(), 4u);
    EXPECT_EQ(project.question_count(), 16);
    EXPECT_DOUBLE_EQ(project.total(), 8);
    EXPECT_EQ(project.effective_students().size(), 35u);
    EXPECT_EQ(project.exercises[3].name, "EXERCICE 4");
    EXPECT_EQ(project.exercises[0].questions[3].label, "Q4");
}

// A new Project is in anonymous mode: DUPONT is ignored and three students are generated, numbered
// from 1.
TEST(EffectiveStudents, ByMode) {
    Project project;
    project.anonymous_count = 3;
    project.students = {Student("DUPONT", "Jean")};
    const auto rows = project.effective_students();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], Student("NOM_1", "Prénom_1"));
    EXPECT_EQ(rows[2], Student("NOM_3", "Prénom_3"));

    project.anonymous_count = 0;
    EXPECT_TRUE(project.effective_students().empty());
    // A negative head count gives an empty list, like zero, and must not be turned into a huge
    // size.
    project.anonymous_count = -4;
    EXPECT_TRUE(project.effective_students().empty());

    project.student_mode = MODE_NAMED;
    EXPECT_EQ(project.effective_students(), project.students);
    project.students.clear();
    EXPECT_TRUE(project.effective_students().empty());
}

// Two students are the same person when their keys are equal. The comparison folds case fully, so
// that "ß" equals "SS", and trims the ends, but inner spaces and accents still tell names apart.
TEST(NormalizedKey, FoldsCaseAndTrims) {
    EXPECT_EQ(Student(" Dupont ", "Élise").normalized_key(),
              Student("DUPONT", "élise").normalized_key());
    EXPECT_EQ(Student("Straße", "A").normalized_key(), Student("STRASSE", "a").normalized_key());
    EXPECT_NE(Student("X", "Jean Pierre").normalized_key(),
              Student("X", "Jean  Pierre").normalized_key());
    EXPECT_NE(Student("X", "Élise").normalized_key(), Student("X", "Elise").normalized_key());
}

TEST(Validation, DefaultProjectIsReady) {
    EXPECT_TRUE(Project::default_project().errors().empty());
}

TEST(Validation, MessagesInOrder) {
    // A bare Project has no exercises, so three messages come out, in the order title, exercises,
    // head count. A title of blanks counts as empty.
    Project project;
    project.title = "  ";
    project.anonymous_count = 0;
    EXPECT_EQ(project.errors(), (std::vector<std::string>{
                                    "Le titre du devoir est vide.",
                                    "Ajoutez au moins un exercice.",
                                    "L'effectif doit être compris entre 1 et 500.",
                                }));

    project = Project::default_project();
    // "Vert" is the label of a palette; the key is "vert", and validation accepts keys only.
    project.palette = "Vert";
    project.exercises[1].name = "";
    // Indexes start at 0 and messages at 1, so questions[2] of exercises[1] is "Exercice 2,
    // question 3". A lone no-break space counts as an empty label, and the same question can
    // receive several messages.
    project.exercises[1].questions[2].label = "\u00a0";
    project.exercises[1].questions[2].points = 1000.5;
    // NaN has a message of its own, and the range message must not be added to it.
    project.exercises[1].questions[3].points = NAN;
    project.exercises[2].questions.clear();
    // With an unknown mode only the mode is reported, although the list of students is empty too.
    project.student_mode = "mixte";
    EXPECT_EQ(project.errors(),
              (std::vector<std::string>{
                  "La palette de couleurs sélectionnée est invalide.",
                  "Exercice 2 : le nom est vide.",
                  "Exercice 2, question 3 : le libellé est vide.",
                  "Exercice 2, question 3 : le barème doit être compris entre 0 et 1000.",
                  "Exercice 2, question 4 : le barème n'est pas un nombre valide.",
                  "Exercice 3 : ajoutez au moins une question.",
                  "Le mode de gestion des élèves est invalide.",
              }));
}

TEST(Validation, BoundsAndLimits) {
    Project project = Project::default_project();
    // The limits themselves are allowed: 0 and 1000 points, and 500 students. One student more
    // gives exactly one message.
    project.exercises[0].questions[0].points = 0;
    project.exercises[0].questions[1].points = 1000;
    project.anonymous_count = 500;
    EXPECT_TRUE(project.errors().empty());
    project.anonymous_count = 501;
    EXPECT_EQ(project.errors().size(), 1u);

    Project big = Project::default_project();
    // The 41 exercises share one name and one label, yet only their number is reported: repeated
    // names are no error.
    big.exercises.assign(41, Exercise{"EXERCICE 1", {q("Q1")}});
    EXPECT_EQ(big.errors(), std::vector<std::string>{"Le projet est limité à 40 exercices."});
    // Three exercises of 101 questions make 303, which breaks the project limit of 250 and each
    // exercise's limit of 100. The message for the project comes first.
    big.exercises.assign(3, Exercise{"EXERCICE 1", std::vector<Question>(101, q("Q1"))});
    EXPECT_EQ(big.errors(), (std::vector<std::string>{
                                "Le projet est limité à 250 questions au total.",
                                "Exercice 1 : 100 questions maximum.",
                                "Exercice 2 : 100 questions maximum.",
                                "Exercice 3 : 100 questions maximum.",
                            }));
}

// A text longer than a workbook cell holds is refused by validation, before any export: counted
// in characters, as written (trimmed, a quote added before "=").
TEST(Validation, TextsLongerThanAWorkbookCell) {
    const std::string longest(32767, 'x');
    const std::string one_more = longest + "x";
    // "é" takes two bytes in UTF-8, so this text has 65,534 bytes but only 32,767 characters. A
    // limit counted in bytes would refuse it.
    const std::string accented_longest = [] {
        std::string text;
        for (int i = 0; i < 32767; ++i)
            text += "é";
        return text;
    }();
    const std::string limit =
        " dépasse 32 767 caractères, la limite d'une cellule de classeur : "
        "raccourcissez-le.";
    // Each entry says how to put a text into one field and how the message names that field, so
    // that a single loop checks the same limit everywhere.
    const struct {
        const char* what;
        std::function<void(Project&, const std::string&)> set;
        std::string subject;
    } fields[] = {
        {"title", [](Project& p, const std::string& t) { p.title = t; }, "Le titre du devoir"},
        {"exercise", [](Project& p, const std::string& t) { p.exercises[0].name = t; },
         "Exercice 1 : le nom"},
        {"label", [](Project& p, const std::string& t) { p.exercises[1].questions[2].label = t; },
         "Exercice 2, question 3 : le libellé"},
        {"last name",
         [](Project& p, const std::string& t) {
             // The mode must change too: the list is not examined in anonymous mode, and a name
             // that is too long would go unreported.
             p.student_mode = MODE_NAMED;
             p.students = {Student(t, "Jean")};
         },
         "Élève 1 : le nom"},
        {"first name",
         [](Project& p, const std::string& t) {
             p.student_mode = MODE_NAMED;
             p.students = {Student("DUPONT", t)};
         },
         "Élève 1 : le prénom"},
    };
    for (const auto& field : fields) {
        SCOPED_TRACE(field.what);
        // The third text is longer than the limit only by its outer blanks, which are trimmed
        // before the count.
        for (const std::string& fits : {longest, accented_longest, "  " + longest + "  "}) {
            Project project = Project::default_project();
            field.set(project, fits);
            EXPECT_TRUE(project.errors().empty());
        }
        for (const std::string& too_long : {one_more, "=" + longest.substr(1) + "x"}) {
            // A fresh project for each text keeps an earlier one from adding messages.
            Project project = Project::default_project();
            field.set(project, too_long);
            EXPECT_EQ(project.errors(), std::vector<std::string>{field.subject + limit});
        }
    }
}

TEST(Validation, NamedList) {
    Project project = Project::default_project();
    project.student_mode = MODE_NAMED;
    EXPECT_EQ(project.errors(), std::vector<std::string>{"Importez ou ajoutez au moins un élève."});

    // Names that differ only in case are duplicates. The first occurrence is never reported, each
    // later one is, with its position counted from 1.
    project.students = {Student("Dupont", "Jean"), Student("DUPONT", "jean"),
                        Student("dupont", "JEAN")};
    EXPECT_EQ(project.errors(), (std::vector<std::string>{
                                    "Élève 2 : cet élève figure déjà dans la liste.",
                                    "Élève 3 : cet élève figure déjà dans la liste.",
                                }));

    // After trimming, both students are empty and so have equal keys: the second is reported as
    // incomplete and then as a duplicate.
    project.students = {Student("", ""), Student(" ", "")};
    EXPECT_EQ(project.errors(), (std::vector<std::string>{
                                    "Élève 1 : le nom et le prénom sont obligatoires.",
                                    "Élève 2 : le nom et le prénom sont obligatoires.",
                                    "Élève 2 : cet élève figure déjà dans la liste.",
                                }));

    // Only the first message is compared, because 501 copies of one student are duplicates as
    // well.
    project.students.assign(501, Student("A", "B"));
    EXPECT_EQ(project.errors()[0], "La liste est limitée à 500 élèves.");

    // The named list is not examined in anonymous mode, nor the head count in named mode.
    project.student_mode = MODE_ANONYMOUS;
    EXPECT_TRUE(project.errors().empty());
    project.student_mode = MODE_NAMED;
    project.students = {Student("A", "B")};
    project.anonymous_count = 0;
    EXPECT_TRUE(project.errors().empty());
}

// Only labels in standard form are rewritten: Q and digits for an ordinary question, with letters
// added for a sub-question, in either case and with blanks around. Every question counts, even one
// whose label is kept: after "Bonus", "Q5" becomes "Q2". Consecutive sub-questions form one group
// with a shared number, and each takes the letter of its place, so "Q1c" stays "Q1c" after
// "Intro", which holds the place of b.
TEST(Renumbering, QuestionLabels) {
    const struct {
        std::vector<Question> before;
        std::vector<std::string> after;
    } cases[] = {
        // Q1 deleted from [Q1, Q2a, Q2b, Q2c, Q3]
        {{q("Q2a", true), q("Q2b", true), q("Q2c", true), q("Q3")}, {"Q1a", "Q1b", "Q1c", "Q2"}},
        {{q("Bonus"), q("Q5")}, {"Bonus", "Q2"}},
        {{q("Q1a", true), q("Q1b", true), q("Q2a", true), q("Q2b", true)},
         {"Q1a", "Q1b", "Q1c", "Q1d"}},
        {{q("Q1a", true), q("Intro", true), q("Q1c", true)}, {"Q1a", "Intro", "Q1c"}},
        {{q("q3")}, {"Q1"}},
        {{q("Q2B", true)}, {"Q1a"}},
        {{q("Q01")}, {"Q1"}},
        // wrong form for the kind: untouched
        {{q("Q7a"), q("Q3", true)}, {"Q7a", "Q3"}},
        // only an ordinary question ends a group
        {{q("Q1"), q("Q9a", true), q("Q9b", true), q("Q4"), q("Q4a", true)},
         {"Q1", "Q2a", "Q2b", "Q3", "Q4a"}},
        {{q(" Q5 ")}, {"Q1"}},
        {{q("Q")}, {"Q"}},
    };
    for (const auto& c : cases) {
        Exercise exercise{"E", c.before};
        exercise.renumber_standard_questions();
        EXPECT_EQ(labels(exercise), c.after);
    }

    // One hundred sub-questions in a row form a single group, so the letters run past z: index 26
    // gives "aa" and index 99 gives "cv".
    Exercise long_group;
    for (int i = 0; i < 100; ++i)
        long_group.questions.push_back(q("Q1a", true));
    long_group.renumber_standard_questions();
    EXPECT_EQ(long_group.questions[26].label, "Q1aa");
    EXPECT_EQ(long_group.questions[99].label, "Q1cv");
}

// A name is rewritten, in capitals, when it is the word in any case, then blanks, then digits of
// any script. The number is the position in the project, so the fifth exercise becomes "EXERCICE
// 5" although the two before it keep their names.
TEST(Renumbering, ExerciseNames) {
    Project project;
    for (const char* name :
         {"Exercice 7", "EXERCICE   9", "EXERCICE 2 bis", "Exercice", "exercice\t３"}) {
        project.exercises.push_back(Exercise{name, {q("Q1")}});
    }
    project.renumber_standard_labels();
    std::vector<std::string> names;
    for (const Exercise& e : project.exercises)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"EXERCICE 1", "EXERCICE 2", "EXERCICE 2 bis",
                                               "Exercice", "EXERCICE 5"}));
}

// The suffix has no zero digit, unlike ordinary base 26, so "aa" directly follows "z". For 52, 52
// + 1 = 2 × 26 + 1 gives "b" then "a". One and two letters cover 26 + 676 = 702 values, 0 to 701,
// which is why 702 is the first with three.
TEST(AlphaSuffix, BijectiveBase26) {
    const std::pair<int, const char*> cases[] = {{0, "a"},    {1, "b"},    {25, "z"},  {26, "aa"},
                                                 {27, "ab"},  {51, "az"},  {52, "ba"}, {99, "cv"},
                                                 {701, "zz"}, {702, "aaa"}};
    for (const auto& [k, suffix] : cases)
        EXPECT_EQ(_alpha_suffix(k), suffix) << k;
}

TEST(Palettes, LookupAndLabels) {
    EXPECT_EQ(get_palette("vert").label, "Vert");
    EXPECT_EQ(get_palette("vert").header, "2E7D58");
    // Keys are matched exactly, and an unknown one, a label included, falls back to the classic
    // blue without an error.
    for (const char* other : {"Vert", "", "inconnue"}) {
        EXPECT_EQ(get_palette(other).label, "Bleu classique") << other;
    }
    EXPECT_EQ(palette_key_from_label("Bleu clair"), "bleu_clair");
    // Labels are case-sensitive too: "bleu clair" matches none and gives the default key "bleu",
    // not "bleu_clair".
    EXPECT_EQ(palette_key_from_label("bleu clair"), "bleu");
    EXPECT_EQ(palette_labels(), (std::vector<std::string>{"Bleu classique", "Bleu clair", "Vert",
                                                          "Orange", "Rouge", "Violet"}));
    for (const auto& [key, palette] : EXPORT_PALETTES()) {
        EXPECT_EQ(palette.white, "FFFFFF") << key;
        EXPECT_EQ(palette.black, "17212B") << key;
        // Colours are six hexadecimal digits in capitals, without a leading "#". The loop goes
        // over pointers so that a braced list can name the fields without copying the strings.
        for (const std::string* colour : {&palette.header, &palette.rubric, &palette.exercise_total,
                                          &palette.grand_total, &palette.stripe, &palette.border}) {
            EXPECT_EQ(colour->size(), 6u);
            EXPECT_EQ(colour->find_first_not_of("0123456789ABCDEF"), std::string::npos);
        }
    }
}
