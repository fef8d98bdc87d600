/*
 * Imports one class list and prints the outcome as a single line of JSON on standard output,
 * leaving any exception to main's handler, which turns it into status 1.
 */
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "core/lists/student_import.h"

namespace notagrille::cli {

int cmd_import_students(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return usage_error("notagrille-cli import-students LISTE");
    const ImportResult result = import_students(args[0]);
    // Starts as an array so that a list without a valid student prints [] rather than null.
    nlohmann::ordered_json students = nlohmann::ordered_json::array();
    for (const Student& student : result.students) {
        students.push_back(
            {{"last_name", student.last_name()}, {"first_name", student.first_name()}});
    }
    nlohmann::ordered_json out;
    out["students"] = std::move(students);
    out["rejected_rows"] = result.rejected_rows;
    out["duplicates"] = result.duplicates;
    out["encoding"] = result.encoding ? nlohmann::ordered_json(*result.encoding) : nullptr;
    std::cout << out.dump() << "\n";
    return 0;
}

}  // namespace notagrille::cli
