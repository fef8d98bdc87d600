#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "cli/commands.h"
#include "core/base/error.h"
#include "core/grid/grid_formats.h"
#include "core/lists/class_exports.h"
#include "core/lists/student_import.h"
#include "core/storage/storage.h"

namespace notagrille::cli {

namespace {

const char* EXPORT_USAGE =
    "notagrille-cli export PROJET SORTIE [--format xlsx|csv|numbers] [--students LISTE]...";

// libxlsxwriter prints its own English "[ERROR]" lines on standard error when a write fails; the
// teacher reads the command's French message instead. While one of these exists, the stream
// goes nowhere: the command writes nothing there meanwhile.
class LibraryDiagnosticsDiscarded {
  public:
    LibraryDiagnosticsDiscarded() {
        const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd < 0)
            return;
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0)
            ::dup2(null_fd, STDERR_FILENO);
        ::close(null_fd);
    }
    ~LibraryDiagnosticsDiscarded() {
        if (saved_ < 0)
            return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    LibraryDiagnosticsDiscarded(const LibraryDiagnosticsDiscarded&) = delete;
    LibraryDiagnosticsDiscarded& operator=(const LibraryDiagnosticsDiscarded&) = delete;

  private:
    int saved_ = -1;
};

// The format named by the option, else by the output's extension; nullptr when neither names
// a known one.
const GridFormat* chosen_format(const std::optional<std::string>& option,
                                const std::filesystem::path& output) {
    if (option)
        return grid_format_named(*option);
    std::string extension = output.extension().string();
    if (extension.empty())
        return nullptr;
    return grid_format_named(std::string_view(extension).substr(1));
}

// One grid per class list into `folder`: each written file on standard output, each failed list
// with its reason on standard error; status 1 when any list failed.
int export_classes(const std::filesystem::path& project_path, const std::vector<std::string>& lists,
                   const std::filesystem::path& folder, const GridFormat& format) {
    const Project project = load_project(project_path);
    const std::vector<std::filesystem::path> list_paths(lists.begin(), lists.end());
    const std::vector<ClassExport> results = [&] {
        const LibraryDiagnosticsDiscarded quiet;
        return export_for_classes(project, list_paths, folder, std::string(format.extension),
                                  format.write);
    }();
    int status = 0;
    for (const ClassExport& result : results) {
        if (result.failure.empty()) {
            std::cout << result.destination.string() << "\n";
        } else {
            std::cerr << result.list.string() << " : " << result.failure << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace

int cmd_export(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::optional<std::string> format_option;
    std::vector<std::string> student_lists;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--format" || word == "--students") {
            if (i + 1 >= args.size()) {
                std::cerr << "L'option " << word << " attend une valeur.\n";
                return usage_error(EXPORT_USAGE);
            }
            if (word == "--format")
                format_option = args[++i];
            else
                student_lists.push_back(args[++i]);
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

    // Several lists, or one list and an existing folder: one grid per list in that folder.
    std::error_code ignored;
    const bool into_folder =
        student_lists.size() > 1 ||
        (student_lists.size() == 1 && std::filesystem::is_directory(output, ignored));
    const GridFormat* format = into_folder && !format_option ? grid_format_named("xlsx")
                                                             : chosen_format(format_option, output);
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
        if (into_folder)
            return export_classes(project_path, student_lists, output, *format);
        Project project = load_project(project_path);
        if (!student_lists.empty()) {
            ImportResult imported = import_students(student_lists.front());
            if (imported.students.empty())
                throw Error("Aucun élève valide n'a été trouvé.");
            project.student_mode = MODE_NAMED;
            project.students = std::move(imported.students);
        }
        const LibraryDiagnosticsDiscarded quiet;
        format->write(project, output);
    } catch (const std::exception& e) {
        std::cerr << message_of_failure(e) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace notagrille::cli
