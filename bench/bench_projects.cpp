/*
 * Builds the inputs the benchmarks share and the environment they run in. The projects are
 * computed from loop indices alone, so every call gives the same content and timings from separate
 * runs compare. The competences variant and project_for both start from largest_project, so a
 * change there shifts the figures of every benchmark built on it.
 */
#include "bench_projects.h"

#include <algorithm>

#include <QApplication>
#include <cstdlib>
#include <string>

namespace notagrille::bench {

Project largest_project() {
    Project project;
    project.title = "Évaluation commune de fin d'année — mathématiques";
    for (int e = 0; e < MAX_EXERCISES; ++e) {
        Exercise exercise;
        exercise.name = "EXERCICE " + std::to_string(e + 1);
        const int count = e < 10 ? 7 : 6;
        for (int q = 0; q < count; ++q) {
            Question question;
            // Values cycle through 0.5, 1, 1.5 and 2, so a seven-question exercise is worth 8
            // points and a six-question one 6.5.
            question.points = 0.5 * (1 + q % 4);
            question.is_subquestion = q == 2 || q == 3;
            question.label = question.is_subquestion ? "Q1a" : "Q1";
            exercise.questions.push_back(question);
        }
        project.exercises.push_back(exercise);
    }
    // Has to follow the loop, which gives every question one of the same two labels.
    project.renumber_standard_labels();
    project.student_mode = MODE_NAMED;
    for (int s = 1; s <= MAX_STUDENTS; ++s) {
        project.students.emplace_back("LEFÈVRE-DUPRÉ " + std::to_string(s),
                                      "Éléonore-Anaïs " + std::to_string(s));
    }
    return project;
}

Project largest_project_with_competences() {
    Project project = largest_project();
    project.competences = mathematics_competences();
    // Runs on across exercises instead of restarting, which spreads the pairs evenly over the six
    // competences.
    std::size_t n = 0;
    for (Exercise& exercise : project.exercises) {
        for (Question& question : exercise.questions) {
            const std::size_t first = n % 6;
            const std::size_t second = (n + 1) % 6;
            // Ordering the two indices keeps the codes in the project's list order: n = 5 gives 5
            // and 0, stored as 0 then 5.
            question.competences = {project.competences[std::min(first, second)].code,
                                    project.competences[std::max(first, second)].code};
            ++n;
        }
    }
    return project;
}

Project project_for(int size) {
    return size == 0 ? Project::default_project() : largest_project();
}

std::filesystem::path bench_folder(const char* name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    return folder;
}

QApplication& application() {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "notagrille_bench";
    static char* argv[] = {name, nullptr};
    // Qt chooses its platform when the application is constructed, so this must come before it.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

}  // namespace notagrille::bench
