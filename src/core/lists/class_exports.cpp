#include "core/lists/class_exports.h"

#include <exception>
#include <set>
#include <system_error>

#include "core/base/error.h"
#include "core/grid/excel_export.h"
#include "core/lists/student_import.h"
#include "core/platform/system_error.h"

namespace fs = std::filesystem;

namespace notagrille {

namespace {

constexpr std::string_view XLSX_ENDING = ".xlsx";

// Imports the list and puts its students in a copy of the project.
Project project_for_class(const Project& project, const fs::path& list, int& student_count) {
    ImportResult imported = import_students(list);
    if (imported.students.empty())
        throw Error("Aucun élève valide n'a été trouvé dans cette liste.");
    student_count = static_cast<int>(imported.students.size());
    Project copy = project;
    copy.student_mode = MODE_NAMED;
    copy.students = std::move(imported.students);
    return copy;
}

}  // namespace

fs::path class_export_name(const std::string& title, const fs::path& list,
                           const std::string& extension) {
    std::string stem = safe_filename(title);
    stem.erase(stem.size() - XLSX_ENDING.size());
    return fs::path(stem + "_" + list.stem().string() + extension);
}

std::vector<ClassExport> export_for_classes(const Project& project,
                                            const std::vector<fs::path>& lists,
                                            const fs::path& folder, const std::string& extension,
                                            const GridFileWriter& writer) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw_system_error(error.value(), folder, FileAction::write);

    std::vector<ClassExport> results;
    std::set<fs::path> written;
    for (const fs::path& list : lists) {
        ClassExport result{list, folder / class_export_name(project.title, list, extension)};
        try {
            if (written.count(result.destination) > 0) {
                throw Error("Une liste précédente donne déjà le fichier « " +
                            result.destination.filename().string() +
                            " » : renommez l'une des deux listes.");
            }
            const Project copy = project_for_class(project, list, result.student_count);
            writer(copy, result.destination);
            written.insert(result.destination);
        } catch (const std::exception& failure) {
            result.failure = failure.what();
        }
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace notagrille
