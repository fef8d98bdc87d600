// Competences in the project: the model's rules and levels, the project file's members and the
// document's edits.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/document/project_document.h"
#include "core/model/models.h"
#include "core/storage/storage.h"

using namespace notagrille;

namespace {

// Neither call does anything, so a delay that the document starts never runs out during a test,
// and no delayed work mixes with the edits being checked.
class ManualScheduler : public DelayScheduler {
  public:
    void start(Delay, int) override {}
    void stop(Delay) override {}
};

// Two exercises: Q1 (CH, RA), Q2a (RA), Q2b untagged; then Q1 (CA).
Project tagged_project() {
    // The tests below rely on the positions: CH is competence 0, RA is 1 and CA is 2. The options
    // keep their defaults.
    Project project;
    project.competences = {{"CH", "Chercher"}, {"RA", "Raisonner"}, {"CA", "Calculer"}};
    Exercise first;
    first.name = "EXERCICE 1";
    // The third value marks a subquestion. Q2b has an empty tag list on purpose: the file test and
    // the editing test both need an untagged question.
    first.questions = {
        {"Q1", 1.0, false, {"CH", "RA"}}, {"Q2a", 0.5, true, {"RA"}}, {"Q2b", 0.5, true, {}}};
    Exercise second;
    second.name = "EXERCICE 2";
    second.questions = {{"Q1", 2.0, false, {"CA"}}};
    project.exercises = {first, second};
    return project;
}

// The project that was read is thrown away, as the refusal is what counts. An exception of another
// type than Error passes through and fails the calling test.
std::string load_message(const std::string& text) {
    try {
        project_from_text(text);
    } catch (const Error& e) {
        return e.what();
    }
    // An empty text stands for an accepted file, so it can't be mistaken for one of the expected
    // messages.
    return "";
}

// Indexes start at 0 and are not checked: the exercise and the question must exist. The tags come
// back as a copy, which later edits of the document leave alone.
std::vector<std::string> tags(const ProjectDocument& document, int exercise, int question) {
    return document.project().exercises[size_t(exercise)].questions[size_t(question)].competences;
}

TEST(CompetenceModel, CodesAndThresholds) {
    // A code has one to four capital letters or digits, and digits alone are enough.
    for (const char* code : {"CH", "A", "TBM1", "42"})
        EXPECT_TRUE(is_competence_code(code)) << code;
    // The refusals cover no character at all, small letters, five characters, a space, an accented
    // capital and a hyphen.
    for (const char* code : {"", "ch", "ABCDE", "C H", "É", "C-1"})
        EXPECT_FALSE(is_competence_code(code)) << code;
    // Normalizing trims spaces and tabs at both ends and turns the letters into capitals. It comes
    // before the check, which would refuse "ra" as typed.
    EXPECT_EQ(normalized_competence_code("  ra\t"), "RA");

    EXPECT_TRUE(are_competence_thresholds({0.4, 0.6, 0.8}));
    // The upper bound is included: a last threshold of exactly 1.0 is allowed, whereas the first
    // must be above 0.
    EXPECT_TRUE(are_competence_thresholds({0.01, 0.5, 1.0}));
    // Each entry breaks one rule: a threshold at 0, two equal ones, two in falling order, one
    // above 1. The type named in the first entry lets the others be bare braces.
    for (CompetenceThresholds bad :
         {CompetenceThresholds{0, 0.6, 0.8}, {0.4, 0.4, 0.8}, {0.6, 0.4, 0.8}, {0.4, 0.6, 1.01}})
        EXPECT_FALSE(are_competence_thresholds(bad));
}

// Each threshold belongs to the level above it, also when the rate comes out of a weighted mean
// a hair below the decimal value.
TEST(CompetenceModel, LevelsCutAtEachThreshold) {
    // Both computed means are 0.4 on paper, (0.05 + 0.75) / 2 and (0.7 + 0.1) / 2, but the second
    // comes out as 0.39999999999999997 in doubles and must still reach level 2. Any tolerance has
    // to stay under 0.0001, because 0.3999 belongs to level 1.
    const struct {
        double rate;
        int level;
    } cases[] = {{0.0, 1},    {0.3999, 1},
                 {0.4, 2},    {(0.5 * 0.1 + 1.5 * 0.5) / 2.0, 2},
                 {0.5999, 2}, {0.6, 3},
                 {0.7999, 3}, {0.8, 4},
                 {1.0, 4},    {(0.7 + 0.1) / 2.0, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(competence_level(c.rate, DEFAULT_COMPETENCE_THRESHOLDS), c.level) << c.rate;
    // With thresholds other than the defaults, 0.5 has passed 0.25 and just reached the second
    // threshold, hence level 3. Levels count from 1.
    EXPECT_EQ(competence_level(0.5, {0.25, 0.5, 0.75}), 3);
    EXPECT_STREQ(competence_level_short_name(4), "TBM");
    EXPECT_STREQ(competence_level_name(2), "Maîtrise fragile");
}

TEST(CompetenceModel, ValidationReportsBrokenListsButNotUnusedCompetences) {
    Project project = tagged_project();
    EXPECT_TRUE(project.errors().empty());
    EXPECT_TRUE(has_tagged_question(project));
    // MO is tagged nowhere. That is worth a message to the teacher but is no error, so a project
    // in this state can still be exported.
    project.competences.push_back({"MO", "Modéliser"});
    EXPECT_TRUE(project.errors().empty());
    EXPECT_EQ(unused_competences(project), std::vector<std::string>{"MO"});
    EXPECT_EQ(unused_competences_message(project), "Compétence sans question : MO");
    project.competences.push_back({"RE", "Représenter"});
    project.competences.push_back({"CO", "Communiquer"});
    EXPECT_EQ(unused_competences_message(project), "Compétences sans question : MO, RE, CO");
    // Drops RE and CO again, leaving four entries, so that the next one added is number 5 in the
    // messages.
    project.competences.resize(4);

    // This entry breaks two rules at once, a code already taken and an empty name, and both are
    // reported.
    project.competences.push_back({"CH", ""});
    // Replacing the only CA tag also leaves CA unused, and the expected errors stay silent about
    // it as they do about MO.
    project.exercises[1].questions[0].competences = {"XX"};
    project.options.competence_thresholds = {0.8, 0.6, 0.4};
    const std::vector<std::string> errors = project.errors();
    const std::vector<std::string> expected = {
        "Compétence 5 : le code « CH » figure déjà dans la liste.",
        "Compétence 5 : le nom est obligatoire.",
        "Exercice 2, question « Q1 » : la compétence « XX » n'existe pas.",
        "Les seuils des niveaux de compétence doivent être croissants, au-dessus de 0 % et "
        "jusqu'à 100 %.",
    };
    // The whole list is compared, so the order counts too: first the competences, then the
    // questions, then the thresholds. Messages number from 1 where the indexes start at 0.
    EXPECT_EQ(errors, expected);
}

TEST(CompetenceFile, WrittenOnlyWhenPresentAndReadBack) {
    Project plain = Project::default_project();
    const std::string plain_text = project_to_text(plain);
    // This one search covers both members, "competences" and "competence_thresholds".
    EXPECT_EQ(plain_text.find("competence"), std::string::npos);
    plain.competences = {};
    // Thresholds equal to the defaults are left out of the file, so setting them by hand must give
    // the same text to the byte.
    plain.options.competence_thresholds = {0.4, 0.6, 0.8};
    EXPECT_EQ(project_to_text(plain), plain_text);

    Project project = tagged_project();
    // These differ from the defaults, otherwise the thresholds would not be written at all.
    project.options.competence_thresholds = {0.5, 0.7, 0.9};
    const std::string text = project_to_text(project);
    EXPECT_NE(text.find("      \"is_subquestion\": false,\n"
                        "          \"competences\": [\n"
                        "            \"CH\",\n"
                        "            \"RA\"\n"
                        "          ]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  \"competences\": [\n"
                        "    {\n"
                        "      \"code\": \"CH\",\n"
                        "      \"name\": \"Chercher\"\n"
                        "    },\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"competence_thresholds\": [\n      0.5,\n      0.7,\n      0.9\n    ]"),
              std::string::npos);
    // An untagged question keeps its three members.
    EXPECT_NE(text.find("\"label\": \"Q2b\",\n          \"points\": 0.5,\n"
                        "          \"is_subquestion\": true\n        }"),
              std::string::npos);

    const Project back = project_from_text(text);
    EXPECT_EQ(back.competences, project.competences);
    EXPECT_EQ(back.options, project.options);
    EXPECT_EQ(back.exercises, project.exercises);
    // Writing what was read gives the same text, so opening and saving a project leaves its file
    // unchanged.
    EXPECT_EQ(project_to_text(back), text);
}

TEST(CompetenceFile, ReaderRefusesWhatTheModelCannotHold) {
    // The text stops right where the value of the question's "competences" member belongs; each
    // case supplies that value.
    const std::string head =
        R"({"exercises": [{"name": "EXERCICE 1", "questions": [{"label": "Q1", "competences": )";
    // Tags and list are raw JSON, which lets the last two cases put a value of the wrong kind in
    // place of an array: a string for the tags, an object for the list.
    const struct {
        std::string tags;
        std::string list;
        std::string message;
    } cases[] = {
        {R"(["CH", "XX"])", R"([{"code": "CH", "name": "Chercher"}])",
         "La question « Q1 » de l'exercice « EXERCICE 1 » cite la compétence « XX », absente de la "
         "liste des "
         "compétences du projet."},
        {R"(["CH"])", R"([{"code": "CH", "name": "a"}, {"code": "CH", "name": "b"}])",
         "La compétence « CH » figure deux fois dans la liste des compétences."},
        {R"(["CH"])", R"([{"code": "ch", "name": "a"}])",
         "Le code de compétence « ch » est invalide : il compte 1 à 4 lettres majuscules ou "
         "chiffres."},
        {R"(["CH", "CH"])", R"([{"code": "CH", "name": "a"}])",
         "La question « Q1 » cite deux fois la compétence « CH »."},
        {R"("CH")", R"([])", "Les compétences de la question « Q1 » sont invalides."},
        {R"([])", R"({"code": "CH"})", "La liste des compétences du projet est invalide."},
    };
    for (const auto& c : cases) {
        // The brackets close the question, the questions, the exercise and the exercises, which
        // puts the project's own list after the tags that refer to it.
        const std::string text = head + c.tags + "}]}], \"competences\": " + c.list + "}";
        EXPECT_EQ(load_message(text), c.message) << text;
    }
    // Two values instead of three, a falling order and a text among the numbers all give the same
    // message.
    for (const char* thresholds : {"[0.4, 0.6]", "[0.6, 0.4, 0.8]", "[\"0.4\", 0.6, 0.8]"}) {
        EXPECT_EQ(load_message(std::string(R"({"options": {"competence_thresholds": )") +
                               thresholds + "}}"),
                  "Les seuils des niveaux de compétence du projet sont invalides : il faut trois "
                  "taux croissants, au-dessus de 0 et jusqu'à 1, par exemple [0.4, 0.6, 0.8].");
    }
}

TEST(CompetenceDocument, ListEditsFollowIntoTheQuestionsAsOneEditEach) {
    ManualScheduler scheduler;
    ProjectDocument document(scheduler, tagged_project());
    std::vector<std::string> heard;
    // The listener notes the notices in order. The callbacks not named here stay unset.
    document.add_listener({
        .options_changed = [&] { heard.push_back("options"); },
        .competences_changed = [&] { heard.push_back("list"); },
        .question_competences_changed =
            [&](int e, int q) {
                heard.push_back("tags " + std::to_string(e) + " " + std::to_string(q));
            },
    });

    document.add_competence(" mo ", "Modéliser");
    EXPECT_EQ(document.project().competences.back(), (Competence{"MO", "Modéliser"}));
    // The list is now CH, RA, CA, MO. Renaming entry 1 must also rewrite the tag RA wherever a
    // question carries it.
    document.rename_competence(1, "RS", "Raisonner");
    EXPECT_EQ(tags(document, 0, 0), (std::vector<std::string>{"CH", "RS"}));
    EXPECT_EQ(tags(document, 0, 1), (std::vector<std::string>{"RS"}));
    document.move_competence(1, -1);  // RS before CH: the tags follow the list's order
    EXPECT_EQ(tags(document, 0, 0), (std::vector<std::string>{"RS", "CH"}));
    // RS is first after the move, so this deletes RS and takes its tag off the questions: Q1 keeps
    // CH and Q2a is left with none.
    document.delete_competence(0);
    EXPECT_EQ(tags(document, 0, 0), (std::vector<std::string>{"CH"}));
    EXPECT_TRUE(tags(document, 0, 1).empty());
    // MO is set before CH, yet the tags read CH, MO: they are kept in the list's order, not in the
    // order of the clicks.
    document.set_question_competence(0, 2, "MO", true);
    document.set_question_competence(0, 2, "CH", true);
    EXPECT_EQ(tags(document, 0, 2), (std::vector<std::string>{"CH", "MO"}));
    document.set_question_competence(0, 2, "CH", false);
    document.set_competence_thresholds({0.5, 0.7, 0.9});
    // A list edit that also changes tags sends the list notice alone, so whoever hears it must
    // refresh the questions' tags too. This is compared before the undos, whose notices would add
    // to it.
    EXPECT_EQ(heard, (std::vector<std::string>{"list", "list", "list", "list", "tags 0 2",
                                               "tags 0 2", "tags 0 2", "options"}));

    // Every edit is one step of the history: undoing them all gives the project back.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(document.undo());
    // Four list edits, three tag edits and one threshold edit make eight steps, so a ninth undo
    // finds nothing.
    EXPECT_FALSE(document.undo());
    EXPECT_EQ(to_dict(document.project()), to_dict(tagged_project()));
    EXPECT_FALSE(document.is_modified());
}

TEST(CompetenceDocument, RefusedEditsChangeNothing) {
    ManualScheduler scheduler;
    ProjectDocument document(scheduler, tagged_project());
    const Mapping before = to_dict(document.project());
    // Runs an edit that must throw EditRefused with this message, then compares the whole project
    // with its first state. ADD_FAILURE does not return, so the comparison also runs after an edit
    // that was wrongly accepted.
    const auto refused = [&](auto edit, const std::string& message) {
        try {
            edit();
            ADD_FAILURE() << "accepted: " << message;
        } catch (const EditRefused& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_EQ(to_dict(document.project()), before);
    };
    // The message shows "RA" for a typed "ra": the code is normalized before it is compared with
    // the others.
    refused([&] { document.add_competence("ra", "Encore"); },
            "Le code « RA » est déjà celui d'une autre compétence.");
    refused([&] { document.add_competence("ABCDE", "Trop long"); },
            "Le code « ABCDE » doit compter 1 à 4 lettres majuscules ou chiffres.");
    refused([&] { document.rename_competence(0, "CA", "Chercher"); },
            "Le code « CA » est déjà celui d'une autre compétence.");
    refused([&] { document.set_question_competences(0, 0, {"XX"}); },
            "La compétence « XX » n'est pas dans la liste des compétences.");
    refused(
        [&] {
            document.set_competence_thresholds({0.4, 0.4, 0.8});
        },
        "Les seuils des niveaux de compétence doivent être croissants, au-dessus de 0 % et "
        "jusqu'à 100 %.");
    std::vector<Competence> many;
    // The loop runs one past the limit and makes 31 entries, C0 to C30. The codes are valid and
    // distinct, so the count is the one rule broken.
    for (int i = 0; i <= MAX_COMPETENCES; ++i)
        many.push_back({"C" + std::to_string(i), "n"});
    refused([&] { document.set_competences(many); }, "Le projet est limité à 30 compétences.");
    // The starting state is the history's single entry, so no refused edit has left a step to
    // undo.
    EXPECT_EQ(document.history().size(), 1u);
}

// The ready list replaces the list; tags of codes that leave it go. Copies and splits keep the
// tags of their source.
TEST(CompetenceDocument, ReadyListDuplicateAndSplit) {
    ManualScheduler scheduler;
    ProjectDocument document(scheduler, tagged_project());
    // The ready list still holds CH, RA and CA, which is why the tags checked below survive the
    // replacement.
    document.set_competences(mathematics_competences());
    ASSERT_EQ(document.project().competences.size(), 6u);
    EXPECT_EQ(document.project().competences[1], (Competence{"MO", "Modéliser"}));
    EXPECT_EQ(tags(document, 0, 0), (std::vector<std::string>{"CH", "RA"}));
    EXPECT_EQ(tags(document, 1, 0), (std::vector<std::string>{"CA"}));

    // The copy lands right after its source, at index 2.
    document.duplicate_exercise(1);
    EXPECT_EQ(tags(document, 2, 0), (std::vector<std::string>{"CA"}));
    // Splitting Q1 in two gives both parts the full set of tags instead of sharing them out.
    document.split_question(0, 0, 2);
    EXPECT_EQ(document.project().exercises[0].questions[1].label, "Q1b");
    EXPECT_EQ(tags(document, 0, 0), (std::vector<std::string>{"CH", "RA"}));
    EXPECT_EQ(tags(document, 0, 1), (std::vector<std::string>{"CH", "RA"}));

    // An empty list leaves no code to refer to, so every question loses its tags.
    document.set_competences({});
    EXPECT_FALSE(has_tagged_question(document.project()));
}

}  // namespace
