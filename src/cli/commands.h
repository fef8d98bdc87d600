#pragma once

#include <string>
#include <vector>

// Each command takes the words after its name and returns the exit status:
// 0 success, 1 refused or failed operation, 2 usage error. Messages go to standard error.
namespace notagrille::cli {

int cmd_validate(const std::vector<std::string>& args);
int cmd_resave(const std::vector<std::string>& args);
int cmd_export(const std::vector<std::string>& args);
int cmd_import_students(const std::vector<std::string>& args);
int cmd_results(const std::vector<std::string>& args);

// Prints "Usage : …" for the command on standard error and returns 2.
int usage_error(const std::string& usage);

}  // namespace notagrille::cli
