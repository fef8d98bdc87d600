#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "core/error.h"
#include "core/excel_export.h"
#include "core/export_formats.h"
#include "core/storage.h"
#include "core/student_import.h"

namespace notagrille::cli {

namespace {

const char* EXPORT_USAGE =
    "notagrille-cli export PROJET SORTIE [--format xlsx|csv|numbers] [--students LISTE]";

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool is_known_format(const std::string& format) {
    return format == "xlsx" || format == "csv" || format == "numbers";
}

// The format named by the option, else by the output's extension; nullopt when neither names
// a known one.
std::optional<std::string> chosen_format(const std::optional<std::string>& option,
                                         const std::filesystem::path& output) {
    if (option) {
        const std::string format = ascii_lower(*option);
        if (is_known_format(format))
            return format;
        return std::nullopt;
    }
    std::string extension = ascii_lower(output.extension().string());
    if (!extension.empty())
        extension.erase(0, 1);
    if (is_known_format(extension))
        return extension;
    return std::nullopt;
}

}  // namespace

int cmd_export(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::optional<std::string> format_option;
    std::optional<std::string> students_option;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--format" || word == "--students") {
            if (i + 1 >= args.size()) {
                std::cerr << "L'option " << word << " attend une valeur.\n";
                return usage_error(EXPORT_USAGE);
            }
            (word == "--format" ? format_option : students_option) = args[++i];
        } else if (word.size() > 1 && word.front() == '-') {
            std::cerr << "Option inconnue : " << word << "\n";
            return usage_error(EXPORT_USAGE);
        } else {
            positional.push_back(word);
        }
    }
    if (positional.size() != 2)
        return usage_error(EXPORT_USAGE);
    const std::filesystem::path project_path = positional[0];
    const std::filesystem::path output = positional[1];

    const std::optional<std::string> format = chosen_format(format_option, output);
    if (!format) {
        if (format_option) {
            std::cerr << "Format inconnu : « " << *format_option << " ».";
        } else {
            std::cerr << "Impossible de déduire le format de « " << output.string() << " ».";
        }
        std::cerr << " Formats acceptés : xlsx, csv et numbers.\n";
        return usage_error(EXPORT_USAGE);
    }

    try {
        Project project = load_project(project_path);
        if (students_option) {
            ImportResult imported = import_students(*students_option);
            if (imported.students.empty())
                throw Error("Aucun élève valide n'a été trouvé.");
            project.student_mode = MODE_NAMED;
            project.students = std::move(imported.students);
        }
        if (*format == "xlsx") {
            export_project(project, output);
        } else if (*format == "csv") {
            export_csv(project, output);
        } else {
            export_numbers(project, output);
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace notagrille::cli
