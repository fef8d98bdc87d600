#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/model/models.h"

namespace notagrille {

// What became of one class list in an export for several classes.
struct ClassExport {
    std::filesystem::path list;         // the class-list file, as given
    std::filesystem::path destination;  // the grid's file, written or not
    int student_count = 0;              // students imported from the list
    std::string failure;                // why nothing was written; empty on success
};

// Writes one grid (a project and a destination path) and throws Error on failure.
using GridFileWriter = std::function<void(const Project&, const std::filesystem::path&)>;

// The file name of one class's grid: the title made safe as for the workbook, "_", the list's
// file name without its extension, then `extension` (".xlsx", ".csv").
std::filesystem::path class_export_name(const std::string& title, const std::filesystem::path& list,
                                        const std::string& extension);

// One grid per class list, for the same test. The folder is created when missing (a failure
// there is thrown: nothing was written). Then, list by list in order: the list is imported, its
// students become the named class of a copy of the project, and `writer` writes that copy to
// folder / class_export_name(…). A list that cannot be read, gives no student, makes the grid
// invalid, fails to be written, or would give the same file as an earlier list is reported in
// its entry and the next list goes on. The writers replace files whole, so each destination is
// either the complete new grid or what it was before. `project` itself is never changed.
std::vector<ClassExport> export_for_classes(const Project& project,
                                            const std::vector<std::filesystem::path>& lists,
                                            const std::filesystem::path& folder,
                                            const std::string& extension,
                                            const GridFileWriter& writer);

}  // namespace notagrille
