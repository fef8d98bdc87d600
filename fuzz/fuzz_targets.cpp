#include "fuzz_targets.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/class_report.h"
#include "core/models.h"
#include "core/results.h"
#include "core/storage.h"
#include "core/student_import.h"

namespace notagrille::fuzz {

namespace {

std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The importers read files by path: each input goes to a private temporary file.
int import_as_file(const uint8_t* data, size_t size, const char* extension) {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("notagrille_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    const std::filesystem::path file = folder / (std::string("input") + extension);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        const ImportResult result = import_students(file);
        if (result.students.size() > size_t(MAX_STUDENTS)) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}

}  // namespace

int fuzz_load_project(const uint8_t* data, size_t size) {
    try {
        const Project project = project_from_text(std::string(as_text(data, size)));
        // Whatever loads must survive the other paths of a loaded project.
        project.errors();
        const std::string text = project_to_text(project);
        if (to_dict(project_from_text(text)) != to_dict(project)) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}

int fuzz_parse_number(const uint8_t* data, size_t size) {
    try {
        parse_number(as_text(data, size));
    } catch (const std::exception&) {
    }
    parse_whole_number(as_text(data, size));
    return 0;
}

int fuzz_import_csv(const uint8_t* data, size_t size) { return import_as_file(data, size, ".csv"); }

int fuzz_xlsx(const uint8_t* data, size_t size) { return import_as_file(data, size, ".xlsx"); }

int fuzz_results(const uint8_t* data, size_t size) {
    static const Project project = [] {
        Project p;
        p.exercises = {{"EXERCICE 1", {{"Q1", 1}, {"Q2", 1.5}}}, {"EXERCICE 2", {{"Q1", 2}}}};
        p.anonymous_count = 4;
        return p;
    }();
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("notagrille_fuzz_results_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    const bool ods = size > 0 && data[0] == 'o';
    const std::filesystem::path file = folder / (ods ? "input.ods" : "input.xlsx");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (size > 0)
            out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    try {
        const ClassResults results = read_results(project, file);
        if (results.students.size() > size_t(MAX_STUDENTS)) __builtin_trap();
        for (const StudentResult& student : results.students) {
            if (student.total && !(*student.total >= 0)) __builtin_trap();
        }
        marks_csv(results);
        class_report(results);
    } catch (const std::exception&) {
    }
    return 0;
}

Target target_named(const std::string& name) {
    if (name == "load_project") return fuzz_load_project;
    if (name == "parse_number") return fuzz_parse_number;
    if (name == "import_csv") return fuzz_import_csv;
    if (name == "xlsx") return fuzz_xlsx;
    if (name == "results") return fuzz_results;
    return nullptr;
}

}  // namespace notagrille::fuzz
