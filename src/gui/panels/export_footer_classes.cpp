#include <QComboBox>
#include <QCoreApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <vector>

#include "common/qt_strings.h"
#include "core/base/error.h"
#include "core/grid/excel_export.h"
#include "core/grid/export_formats.h"
#include "core/lists/class_exports.h"
#include "core/storage/settings.h"
#include "gui/dialogs.h"
#include "gui/panels/export_footer.h"
#include "gui/remembered_folders.h"

namespace notagrille::gui {

namespace {

const QList<FileFilter> CLASS_LIST_FILTERS = {
    {QStringLiteral("Listes d'élèves"), QStringLiteral("*.csv *.txt *.tsv *.xlsx *.ods")},
    {QStringLiteral("Tous les fichiers"), QStringLiteral("*.*")},
};

// The project's own messages once it has a class: what would block every list.
std::vector<std::string> errors_before_any_class(const ProjectDocument& document) {
    // The probe is a copy, so the document keeps its own students. One named student replaces
    // them, so errors() judges the grid and not the student list the project holds at the moment.
    Project probe = document.project();
    probe.student_mode = MODE_NAMED;
    probe.students = {Student("NOM", "Prénom")};
    std::vector<std::string> messages;
    for (const auto& [key, message] : document.field_errors())
        messages.push_back(message);
    for (std::string& message : probe.errors())
        messages.push_back(std::move(message));
    return messages;
}

// Sorts the results by their failure text, empty meaning written, and sets any_failure for the
// caller's choice of dialog. With one success and one failure the text has the folder line, one
// bullet, a blank line, the heading of the failed lists and one bullet; with no success it opens
// with "Aucun fichier n'a été créé."
QString summary_of(const std::vector<ClassExport>& results, const QString& folder,
                   bool& any_failure) {
    QStringList written;
    QStringList failed;
    for (const ClassExport& result : results) {
        if (result.failure.empty()) {
            written << QStringLiteral("• %1 (%2 élève(s))")
                           .arg(text_of(result.destination.filename()))
                           .arg(result.student_count);
        } else {
            failed << QStringLiteral("• %1 : %2")
                          .arg(text_of(result.list.filename()), qt(result.failure));
        }
    }
    any_failure = !failed.isEmpty();
    QStringList parts;
    if (written.isEmpty()) {
        parts << QStringLiteral("Aucun fichier n'a été créé.");
    } else {
        parts << QStringLiteral("Fichier(s) créé(s) dans %1 :").arg(folder) << written;
    }
    if (!failed.isEmpty()) {
        parts << QString() << QStringLiteral("Liste(s) non exportée(s) :") << failed;
    }
    return parts.join(QLatin1Char('\n'));
}

}  // namespace

void ExportFooter::export_for_several_classes() {
    const std::vector<std::string> errors = errors_before_any_class(document_);
    if (!errors.empty()) {
        show_errors(errors);
        return;
    }
    const QStringList lists =
        dialogs_.open_files(window(), QStringLiteral("Choisir les listes des classes"),
                            folders_.initial(RememberedFolder::class_lists), CLASS_LIST_FILTERS);
    if (lists.isEmpty())
        return;
    const QString folder =
        dialogs_.choose_folder(window(), QStringLiteral("Dossier où écrire les tableaux"),
                               folders_.initial(RememberedFolder::exports));
    if (folder.isEmpty())
        return;

    const GridFormat& format = selected_format();
    const std::string extension(format.extension);
    std::vector<std::filesystem::path> list_paths;
    QStringList existing;
    for (const QString& list : lists) {
        list_paths.push_back(path_of(list));
        const std::filesystem::path destination =
            path_of(folder) / class_export_name(project().title, list_paths.back(), extension);
        // With an error code, exists() returns false instead of throwing when the path can't be
        // examined, so such a file is simply not listed in the question.
        std::error_code ignored;
        if (std::filesystem::exists(destination, ignored))
            existing << QStringLiteral("• ") + text_of(destination.filename());
    }
    if (!existing.isEmpty() &&
        !dialogs_.ask_yes_no(window(), QStringLiteral("Fichiers existants"),
                             QStringLiteral("Ces fichiers existent déjà dans le dossier et seront "
                                            "remplacés :\n%1\n\nContinuer ?")
                                 .arg(existing.join(QLatin1Char('\n'))))) {
        return;
    }
    if (format.needs_numbers && !numbers_may_open(QStringLiteral("chaque classeur")))
        return;

    // Comes after the last question, because from here on export_ended has to follow.
    begin_export(QStringLiteral("Export de %1 classe(s) en cours…").arg(lists.size()));

    std::vector<ClassExport> results;
    try {
        // A list that fails by itself comes back as a result with its failure text; an exception
        // ends the whole run, without a summary and without remembering the folders.
        results = export_for_classes(project(), list_paths, path_of(folder), extension,
                                     writer_of(format));
    } catch (const std::exception& failure) {
        dialogs_.error(window(), QStringLiteral("Export impossible"),
                       qt(message_of_failure(failure)));
        emit export_ended();
        return;
    }
    // The early return on an empty choice guarantees a first path here. The folders are remembered
    // even when some lists failed.
    folders_.remember_file(RememberedFolder::class_lists, list_paths.front());
    folders_.remember_folder(RememberedFolder::exports, path_of(folder));
    emit export_ended();

    bool any_failure = false;
    const QString summary = summary_of(results, folder, any_failure);
    if (any_failure) {
        dialogs_.warning(window(), QStringLiteral("Export pour plusieurs classes"), summary);
    } else {
        dialogs_.info(window(), QStringLiteral("Export pour plusieurs classes"), summary);
    }
}

}  // namespace notagrille::gui
