#include <iostream>

#include "cli/commands.h"
#include "core/storage/storage.h"

namespace notagrille::cli {

// Prints the project's validation messages, one a line; a load failure reaches main's handler.
int cmd_validate(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return usage_error("notagrille-cli validate PROJET");
    const Project project = load_project(args[0]);
    const std::vector<std::string> messages = project.errors();
    for (const std::string& message : messages)
        std::cout << message << "\n";
    return messages.empty() ? 0 : 1;
}

}  // namespace notagrille::cli
