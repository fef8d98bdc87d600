// notagrille-cli: batch work and scripted checks on the same core as the desktop program.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/base/error.h"
#include "core/model/models.h"
#include "core/platform/file_replace.h"

namespace {

// Goes to standard output when asked for, and to standard error when the command is missing or
// unknown, so that captured output holds only what was requested. The list is kept by hand: a new
// command needs its lines here as well as a branch in main.
const char* HELP_TEXT =
    "Usage : notagrille-cli COMMANDE [ARGUMENTS]\n"
    "\n"
    "Commandes :\n"
    "  validate PROJET                 vérifie un projet et affiche ses erreurs, une par ligne\n"
    "  export PROJET SORTIE [--format xlsx|csv|numbers] [--students LISTE]...\n"
    "                                  exporte la grille (format déduit de l'extension de SORTIE\n"
    "                                  sans --format) ; --students importe d'abord une liste\n"
    "                                  d'élèves et l'utilise comme liste nominative ; avec\n"
    "                                  plusieurs --students (ou si SORTIE est un dossier),\n"
    "                                  écrit dans le dossier SORTIE une grille par liste,\n"
    "                                  nommée {titre}_{liste}.xlsx (xlsx sans --format)\n"
    "  import-students LISTE           affiche en JSON le résultat de l'import d'une liste\n"
    "  resave PROJET SORTIE            relit un projet et l'enregistre de nouveau\n"
    "  results PROJET TABLEAU_REMPLI [--pdf FICHIER] [--marks FICHIER] [--two-per-page]\n"
    "          [--absent-pages] [--competences FICHIER]\n"
    "                                  lit le tableau rempli et affiche en JSON le bilan de la\n"
    "                                  classe ; --pdf écrit les fiches des élèves (deux par\n"
    "                                  page avec --two-per-page, une page « Absent(e) » par\n"
    "                                  absent avec --absent-pages), --marks les notes en CSV,\n"
    "                                  --competences les niveaux de compétence en CSV (1 à 4)\n"
    "\n"
    "Options :\n"
    "  --help, -h                      affiche cette aide\n"
    "  --version                       affiche la version\n"
    "\n"
    "Code de sortie : 0 en cas de succès, 1 si l'opération est refusée ou échoue,\n"
    "2 en cas d'erreur d'utilisation.\n";

}  // namespace

namespace notagrille::cli {

// Returning the status lets a command refuse its words in a single return statement.
int usage_error(const std::string& usage) {
    std::cerr << "Usage : " << usage << "\n";
    return 2;
}

}  // namespace notagrille::cli

// The first word selects the command, the remaining ones are passed to it, and its return value
// becomes the exit status.
int main(int argc, char** argv) {
    using namespace notagrille::cli;
    // Leaves out the program's own name, so an empty list means that no command was typed.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << HELP_TEXT;
        return 2;
    }
    // This has to be a copy: the erase below moves the next word into the first slot. "resave A B"
    // gives the command "resave" and the arguments A and B.
    const std::string command = args.front();
    args.erase(args.begin());
    // Words after it are ignored, here and for --version: "--help export" prints the whole help.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << HELP_TEXT;
        return 0;
    }
    if (command == "--version") {
        std::cout << notagrille::VERSION_TEXT << "\n";
        return 0;
    }
    // Ctrl-C or a stop request in the middle of an export must not leave "SORTIE.tmp" behind.
    notagrille::remove_temporary_files_on_signals();
    // validate, resave and import-students have no handler of their own, so their failed loads and
    // writes become a message and status 1 here.
    try {
        if (command == "validate")
            return cmd_validate(args);
        if (command == "resave")
            return cmd_resave(args);
        if (command == "export")
            return cmd_export(args);
        if (command == "import-students")
            return cmd_import_students(args);
        if (command == "results")
            return cmd_results(args);
    } catch (const std::exception& e) {
        std::cerr << notagrille::message_of_failure(e) << "\n";
        return 1;
    }
    // Reached only when no name matched, since each branch above returns or throws. Names are
    // compared exactly, case included.
    std::cerr << "Commande inconnue : " << command << "\n\n" << HELP_TEXT;
    return 2;
}
