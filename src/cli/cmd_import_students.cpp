#include <iostream>

#include "cli/commands.h"

namespace notagrille::cli {

int cmd_import_students(const std::vector<std::string>&) {
    std::cerr << "Commande pas encore disponible.\n";
    return 1;
}

}  // namespace notagrille::cli
