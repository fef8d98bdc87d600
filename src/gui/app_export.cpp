/*
 * Keeps the status line, the error list and the export buttons in step with the project's errors,
 * and writes the project in the format chosen. A refresh collects the errors and the student count
 * once and passes them to the status, which opens the export button only when there are no errors.
 * An export checks the errors again, asks for a path, runs the format's writer and ends with a
 * full refresh, whether the writer succeeded or threw. That refresh is what gives the export
 * button back.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>

#include "common/qt_strings.h"
#include "core/base/error.h"
#include "core/base/text.h"
#include "core/grid/excel_export.h"
#include "core/grid/export_formats.h"
#include "gui/accessible_text.h"
#include "gui/announcer.h"
#include "gui/app.h"
#include "gui/competence_editor.h"
#include "gui/delay_timers.h"
#include "gui/dialogs.h"
#include "gui/panels/project_tabs.h"
#include "gui/preview.h"
#include "gui/theme.h"

namespace notagrille::gui {

namespace {

// Errors past this number are left out of the dialog; the status line still counts them all.
constexpr int MAX_LISTED_ERRORS = 20;

QString short_number(double value) {
    return qt(format_g(value));
}

// The proposed file name without its extension, from the assessment title.
QString export_base_name(const std::string& title) {
    // stem() takes off the last extension, if the name has one, so that the caller can append that
    // of the chosen format.
    return text_of(path_of(qt(safe_filename(title))).stem());
}

// A field's message with the place of the field: "Exercice 2, Q3 : Nombre invalide". The
// messages of the project itself already name their place.
QString placed_message(const Project& project, const std::string& key, const std::string& message) {
    const QString text = qt(message);
    // A question's key has four parts, the last two being indexes from 0: "question-…-1-2" gives e
    // = 1 and q = 2, shown as "Exercice 2, question 3" when the question has no label.
    const QStringList parts = qt(key).split(QLatin1Char('-'));
    if (parts.size() == 4 && parts[0] == QLatin1String("question")) {
        const int e = parts[2].toInt();
        const int q = parts[3].toInt();
        QString question = QStringLiteral("question %1").arg(q + 1);
        // The indexes come from text, so they are checked against the project before use. Out of
        // range, or with a blank label, the question keeps its number.
        if (e >= 0 && size_t(e) < project.exercises.size() && q >= 0 &&
            size_t(q) < project.exercises[size_t(e)].questions.size()) {
            const std::string& label = project.exercises[size_t(e)].questions[size_t(q)].label;
            if (!trim(label).empty())
                question = qt(trim(label));
        }
        // The label and the message are filled in by one call, in a single pass. Chained calls
        // would take a "%3" typed in a label for a place to fill.
        return QStringLiteral("Exercice %1, %2 : %3").arg(e + 1).arg(question, text);
    }
    if (key == "student-count")
        return QStringLiteral("Nombre d'élèves : ") + text;
    return text;
}

}  // namespace

// The waiting refresh is cancelled first, since this call does its work. The errors are collected
// once for the whole refresh.
void NotagrilleApp::update_preview() {
    timers_->stop(Delay::preview);
    const std::vector<std::string> errors = all_errors();
    const int students = project().effective_student_count();
    preview_tab_->show_project();
    structure_tab_->show_project();
    update_status(errors, students);
}

void NotagrilleApp::update_status() {
    update_status(all_errors(), project().effective_student_count());
}

// The two branches must stay exact opposites: each sets both buttons, so neither keeps its state
// from the previous call.
void NotagrilleApp::update_status(const std::vector<std::string>& errors, int students) {
    QString text;
    if (!errors.empty()) {
        text = QStringLiteral("%1 erreur(s) à corriger avant l'export.").arg(errors.size());
        show_status(text, QStringLiteral("Status.TLabel"));
        error_button->setEnabled(true);
        export_button->setEnabled(false);
    } else {
        text = QStringLiteral("Prêt à exporter · %1 points · %2 élèves")
                   .arg(short_number(project().total()))
                   .arg(students);
        // Not an error: the teacher may tag the questions later, or keep the competence aside.
        if (const QString unused = unused_competences_note(project()); !unused.isEmpty())
            text += QStringLiteral(" · ") + unused;
        show_status(text, QStringLiteral("Success.TLabel"));
        error_button->setEnabled(false);
        export_button->setEnabled(true);
    }
    // Spoken when the errors come, change in number or go (the export then changes too); not
    // for each new total while the teacher types points.
    const QString state = errors.empty() ? QStringLiteral("ready") : text;
    // With errors, the state is the text itself, which holds only their number: going from 3 to 2
    // is spoken, one error replaced by another is not. When ready, the state is a fixed word, so a
    // new total or student count stays silent.
    if (state != announced_status_) {
        announced_status_ = state;
        announcer->announce(text);
    }
}

// Field errors come first, with their place, then the project's own. Duplicates are found on the
// final text, so the same message on two differently named questions keeps both lines; the set
// finds repeats while the vector keeps the order.
void NotagrilleApp::show_errors() {
    std::vector<std::string> placed;
    std::set<std::string> seen;
    auto add = [&](const std::string& message) {
        if (seen.insert(message).second)
            placed.push_back(message);
    };
    for (const auto& [key, message] : document().field_errors())
        add(placed_message(project(), key, message).toStdString());
    for (const std::string& message : project().errors())
        add(message);
    show_errors(placed);
}

// An empty list opens no dialog.
void NotagrilleApp::show_errors(const std::vector<std::string>& errors) {
    if (errors.empty())
        return;
    QStringList lines;
    for (std::size_t i = 0; i < errors.size() && i < MAX_LISTED_ERRORS; ++i) {
        lines << QStringLiteral("• ") + qt(errors[i]);
    }
    dialogs().error(root, QStringLiteral("Éléments à corriger"), lines.join(QLatin1Char('\n')));
}

// The selector's text is the lookup key, so its entries must match the labels in the format table.
// An unknown text falls back to the first format, which needs a table that is not empty.
const GridFormat& NotagrilleApp::selected_format() const {
    const GridFormat* format =
        grid_format_labelled(export_format_combo->currentText().toStdString());
    return format ? *format : grid_formats().front();
}

// The environment's writer replaces only that of a format that needs Numbers; other formats keep
// their own even when one is set.
std::function<void(const Project&, const std::filesystem::path&)> NotagrilleApp::writer_of(
    const GridFormat& format) const {
    if (format.needs_numbers && env.export_numbers)
        return env.export_numbers;
    return format.write;
}

// The errors are checked here and not left to the button's state, because export_excel arrives
// without looking at it.
void NotagrilleApp::export_current_format() {
    if (!all_errors().empty()) {
        show_errors();
        return;
    }
    const QString selected = export_format_combo->currentText();
    const GridFormat& format = selected_format();
    const QString extension = QString::fromUtf8(format.extension.data(), format.extension.size());
    // The extension includes its dot: ".xlsx" gives the filter "*.xlsx" and, without its first
    // character, the default suffix "xlsx".
    const FileFilter filter{QString::fromUtf8(format.filter_name.data(), format.filter_name.size()),
                            QStringLiteral("*") + extension};
    const QString chosen = dialogs().save_file(
        root, QString::fromUtf8(format.dialog_title.data(), format.dialog_title.size()),
        initial_folder(RememberedFolder::exports), export_base_name(project().title) + extension,
        extension.mid(1), {filter});
    if (chosen.isEmpty())
        return;
    // Asked before the status or the button changes, so a refusal can simply return with nothing
    // to restore.
    if (format.needs_numbers &&
        !dialogs().ask_ok_cancel(
            root, QStringLiteral("Conversion avec Numbers"),
            QStringLiteral("Numbers va s'ouvrir brièvement pour convertir le classeur. Lors du "
                           "premier export, macOS peut demander l'autorisation de contrôler "
                           "Numbers."))) {
        return;
    }

    set_status(QStringLiteral("Export %1 en cours…").arg(selected),
               QStringLiteral("Status.TLabel"));
    export_button->setEnabled(false);
    // A refresh due now would put the ready message back before the writer starts; the export
    // ends with a refresh anyway.
    timers_->stop(Delay::preview);
    // Lets the window paint the progress message, since the writer then holds this thread until it
    // returns. Clicks and keys are kept out, so no command can start or edit the project in
    // between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const auto writer = writer_of(format);
    const std::filesystem::path destination = path_of(chosen);
    try {
        writer(project(), destination);
    } catch (const std::exception& failure) {
        // The folder is not remembered after a failure. The refresh must run on this path too, or
        // the status would stay on the progress message with the export button disabled.
        dialogs().error(root, QStringLiteral("Export impossible"), qt(message_of_failure(failure)));
        update_preview();
        return;
    }
    remember_folder(RememberedFolder::exports, destination);  // writes the settings file
    // Comes before the message box, so the window behind it already shows its usual status.
    update_preview();
    dialogs().info(root, QStringLiteral("Export terminé"),
                   QStringLiteral("Le fichier a été créé :\n") + chosen);
}

void NotagrilleApp::export_excel() {
    const std::string_view label = grid_format_named("xlsx")->label;
    // The selector must change first: export_current_format takes its format from it. It stays on
    // this format afterwards, even if the export is cancelled.
    export_format_combo->setCurrentText(QString::fromUtf8(label.data(), label.size()));
    export_current_format();
}

}  // namespace notagrille::gui
