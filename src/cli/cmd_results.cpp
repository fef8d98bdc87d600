/*
 * Turns a project and its filled-in table into a JSON account of the class, with CSV files and PDF
 * sheets on request. cmd_results parses the words, loads the project, reads the table against it,
 * computes the class report, writes the requested files and prints the JSON last. The JSON
 * builders walk ClassResults and ClassReport side by side, so both must list exercises, questions
 * and competences in the same order. In a build without NOTAGRILLE_CLI_WRITES_PDF, a --pdf request
 * replaces this process by another program before the project or the table is read.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/commands.h"
#include "core/base/error.h"
#include "core/results/class_report.h"
#include "core/results/results.h"
#include "core/storage/storage.h"
#include "report/feedback_pdf.h"

#ifdef NOTAGRILLE_CLI_WRITES_PDF
#include <QGuiApplication>
#endif

namespace notagrille::cli {

namespace {

using Json = nlohmann::ordered_json;

const char* RESULTS_USAGE =
    "notagrille-cli results PROJET TABLEAU_REMPLI [--pdf FICHIER] [--marks FICHIER] "
    "[--competences FICHIER] [--two-per-page] [--absent-pages] [--force]";

// An empty optional becomes null, so the key stays in the output and a reader can tell an unknown
// value from zero.
template <class T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Without statistics the whole object is null, rather than an object with null fields.
Json statistics_json(const std::optional<Statistics>& s) {
    if (!s)
        return nullptr;
    return {{"count", s->count},     {"mean", s->mean},
            {"median", s->median},   {"minimum", s->minimum},
            {"maximum", s->maximum}, {"standard_deviation", s->standard_deviation}};
}

// These words are part of the JSON that scripts read. The unmarked case shares the final return,
// and with no default label a compiler can still warn about a new status left out of the switch.
const char* status_text(StudentStatus status) {
    switch (status) {
        case StudentStatus::marked:
            return "marked";
        case StudentStatus::absent:
            return "absent";
        case StudentStatus::unmarked:
            break;
    }
    return "unmarked";
}

// The competences, for a project that has some: the class's figures, and each student's levels
// beside his other results. Without competences the output is as it always was.
void add_competences_json(Json& out, const ClassResults& results, const ClassReport& report) {
    if (results.competences.empty())
        return;
    Json competences = Json::array();
    // Index k pairs a competence of the results with its figures, so report.competences needs an
    // entry for each one.
    for (std::size_t k = 0; k < results.competences.size(); ++k) {
        const CompetenceReport& figures = report.competences[k];
        competences.push_back({{"code", results.competences[k].code},
                               {"name", results.competences[k].name},
                               {"assessed", figures.assessed},
                               {"mean_rate", optional_json(figures.mean_rate)},
                               {"mean_level", figures.mean_level},
                               {"level_counts", figures.level_counts}});
    }
    out["competences"] = {{"thresholds", results.competence_thresholds},
                          {"list", std::move(competences)}};
    // out["results"] must already hold one entry per student in this same order, which is why
    // report_json stores it before calling here. On a shorter array the non-const operator[] would
    // add entries instead of failing.
    for (std::size_t s = 0; s < results.students.size(); ++s) {
        Json levels = Json::object();
        const StudentResult& student = results.students[s];
        for (std::size_t k = 0; k < student.competences.size(); ++k) {
            // Levels are keyed by code, so codes must differ: a repeated one would replace the
            // earlier level.
            levels[results.competences[k].code] = {
                {"rate", optional_json(student.competences[k].rate)},
                {"level", student.competences[k].level}};
        }
        out["results"][s]["competences"] = std::move(levels);
    }
}

Json report_json(const ClassResults& results, const ClassReport& report) {
    Json out;
    out["title"] = results.title;
    out["students"] = {
        {"marked", report.marked}, {"absent", report.absent}, {"unmarked", report.unmarked}};
    out["maximum_total"] = results.max_total;
    out["total"] = statistics_json(report.total);
    // Without a mark scale the whole object is null, so a step never appears without its out_of.
    out["mark"] = results.options.mark_out_of ? Json{{"out_of", *results.options.mark_out_of},
                                                     {"step", results.options.mark_step},
                                                     {"statistics", statistics_json(report.mark)}}
                                              : Json(nullptr);
    Json exercises = Json::array();
    // q runs on from one exercise to the next because report.questions is a flat list: with
    // exercises of 3 and 2 questions, the second exercise takes entries 3 and 4. Skipping a
    // question without advancing q would shift the figures of those after it.
    std::size_t q = 0;
    for (std::size_t e = 0; e < results.exercises.size(); ++e) {
        const ResultExercise& exercise = results.exercises[e];
        Json questions = Json::array();
        for (const ResultQuestion& question : exercise.questions) {
            const QuestionReport& stats = report.questions[q++];
            questions.push_back(
                {{"label", question.label},
                 {"points", question.points},
                 {"marked", stats.marked},
                 {"success_rate", optional_json(stats.success_rate)},
                 {"share_at_least_half", optional_json(stats.share_at_least_half)}});
        }
        exercises.push_back({{"name", exercise.name},
                             {"points", exercise.points},
                             {"average_points", optional_json(report.exercises[e].average_points)},
                             {"questions", std::move(questions)}});
    }
    out["exercises"] = std::move(exercises);
    Json bins = Json::array();
    for (const MarkBin& bin : report.distribution)
        bins.push_back({{"from", bin.from}, {"to", bin.to}, {"count", bin.count}});
    // Names the unit of the bin limits. The mark flag is tested first, then the share; the plain
    // total is what remains when neither is set.
    out["distribution"] = {{"of", report.scale_is_mark    ? "mark"
                                  : report.scale_is_share ? "total_share"
                                                          : "total"},
                           {"bins", std::move(bins)}};
    Json students = Json::array();
    for (const StudentResult& student : results.students) {
        // A missing value gives null instead of being skipped, so the later ones keep their
        // positions.
        Json points = Json::array();
        for (const auto& value : student.exercise_points)
            points.push_back(optional_json(value));
        Json entry = {{"last_name", student.last_name},
                      {"first_name", student.first_name},
                      {"row", student.row},
                      {"status", status_text(student.status)},
                      {"exercise_points", std::move(points)},
                      {"total", optional_json(student.total)},
                      {"mark", optional_json(student.mark)}};
        // Only with the options, so that the output of a project without them stays as it was.
        if (results.options.not_set_questions)
            entry["maximum"] = student.maximum;
        if (results.options.bonus_points)
            entry["bonus"] = optional_json(student.bonus);
        students.push_back(std::move(entry));
    }
    out["results"] = std::move(students);
    add_competences_json(out, results, report);
    Json notes = Json::array();
    for (const ResultNote& note : results.notes)
        notes.push_back({{"cell", note.cell}, {"message", note.message}});
    out["notes"] = std::move(notes);
    return out;
}

#ifdef NOTAGRILLE_CLI_WRITES_PDF

// The sheets are drawn with QtGui, which needs a QGuiApplication: one lives while they are
// written, on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
void write_sheets(const ClassResults& results, const ClassReport& report,
                  const std::filesystem::path& destination,
                  const report::FeedbackOptions& options) {
    // Must come before the QGuiApplication below, which chooses its platform when constructed. A
    // value already in the environment is kept, while an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own notices (a missing XDG_RUNTIME_DIR, …) are no business of a command's user.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Only critical and fatal messages get through. Qt ends the process after a fatal one, so
        // its text has to be printed here.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    // QGuiApplication keeps using argc and argv for its whole life, so they are declared before it
    // and destroyed after it. The command's own words are not passed on, as Qt would look for its
    // options among them.
    int argc = 1;
    char name[] = "notagrille-cli";
    char* argv[] = {name, nullptr};
    const QGuiApplication application(argc, argv);
    report::write_feedback_pdf(results, report, destination, options);
}

#else

// The sheets are written by the same command in a program that links QtGui, so that the other
// commands do not load it: this process becomes that program, with the same arguments. It sits
// beside notagrille-cli in the build folder, and in the package's private folder once installed.
int continue_in_pdf_program(const std::vector<std::string>& args) {
    std::error_code error;
    // The link gives the real location of the running program, whereas argv[0] may be a bare name
    // found through PATH.
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    std::filesystem::path program = folder / NOTAGRILLE_PDF_PROGRAM;
    if (!std::filesystem::exists(program, error))
        program = folder / NOTAGRILLE_PDF_PROGRAM_INSTALLED;
    // The new process gets the program's path as argv[0], then "results", then the words as they
    // were typed, --pdf included.
    std::vector<std::string> words{program.string(), "results"};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, so they are taken once that vector is complete:
    // a later insertion could move the strings. execv also needs the closing null pointer.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    // execv returns only when it fails. On success the other program has taken over the process,
    // and its exit status is the command's.
    std::cerr << "Les fiches ne peuvent pas être écrites : le programme « "
              << program.lexically_normal().string()
              << " » manque ou ne peut pas être lancé. Réinstallez Notagrille.\n";
    return 1;
}

#endif

}  // namespace

// Options may stand before, between or after the two paths, and when one that takes a value is
// repeated, the last value wins. Usage mistakes return 2 before any file is read; later failures
// return 1.
int cmd_results(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::optional<std::string> pdf;
    std::optional<std::string> marks;
    std::optional<std::string> competences;
    report::FeedbackOptions options;
    bool other_class_accepted = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--pdf" || word == "--marks" || word == "--competences") {
            // The next word is taken as the value whatever it looks like: "--pdf --force" asks for
            // a file named "--force".
            if (i + 1 >= args.size()) {
                std::cerr << "L'option " << word << " attend une valeur.\n";
                return usage_error(RESULTS_USAGE);
            }
            (word == "--pdf" ? pdf : word == "--marks" ? marks : competences) = args[++i];
        } else if (word == "--two-per-page") {
            options.two_per_page = true;
        } else if (word == "--absent-pages") {
            options.absent_pages = true;
        } else if (word == "--force") {
            other_class_accepted = true;
        } else if (word.size() > 1 && word.front() == '-') {
            std::cerr << "Option inconnue : " << word << "\n";
            return usage_error(RESULTS_USAGE);
        } else {
            // A lone "-" also lands here and counts as a path.
            positional.push_back(word);
        }
    }
    if (positional.size() != 2)
        return usage_error(RESULTS_USAGE);
#ifndef NOTAGRILLE_CLI_WRITES_PDF
    // The handover waits until the words are checked, so usage mistakes are reported by this
    // process. The other program parses the same words again from the start.
    if (pdf)
        return continue_in_pdf_program(args);
#endif

    try {
        const Project project = load_project(positional[0]);
        const ClassResults results = read_results(project, positional[1], other_class_accepted);
        const ClassReport report = class_report(results);
#ifdef NOTAGRILLE_CLI_WRITES_PDF
        if (pdf)
            write_sheets(results, report, *pdf, options);
#endif
        // The files are written in turn, and nothing here undoes the earlier ones: if the
        // competences file fails, the marks file stays.
        if (marks)
            write_marks_csv(results, *marks);
        if (competences)
            write_competences_csv(results, *competences);
        // dump() throws on text that is not valid UTF-8. The handler below then gives status 1,
        // with nothing printed on standard output.
        std::cout << report_json(results, report).dump() << "\n";
    } catch (const OtherClassError& e) {
        // Handlers are tried in order, so this narrower one stands before std::exception; it adds
        // the option that lets the reading go ahead.
        std::cerr << e.what() << " Ajoutez --force pour le lire quand même.\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << message_of_failure(e) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace notagrille::cli
