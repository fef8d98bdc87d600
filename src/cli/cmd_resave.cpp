#include "cli/commands.h"
#include "core/storage/storage.h"

namespace notagrille::cli {

// Reads a project file and writes it again with the project writer; failures reach main's
// handler.
int cmd_resave(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return usage_error("notagrille-cli resave PROJET SORTIE");
    save_project(load_project(args[0]), args[1]);
    return 0;
}

}  // namespace notagrille::cli
