/*
 * Runs the strip that reports the project's state and exports it as a grid file. The constructor
 * builds the widgets, and the other methods use them without a check. show_readiness turns the
 * error list into a status line and enables either the export button or the error button. An
 * export goes through export_current_format, which stops on errors, asks for a destination, then
 * runs the writer on the calling thread between export_started and export_ended. show_errors lists
 * what blocks an export.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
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
#include "core/storage/settings.h"
#include "gui/accessible_text.h"
#include "gui/announcer.h"
#include "gui/competence_editor.h"
#include "gui/dialogs.h"
#include "gui/elided_label.h"
#include "gui/panels/export_footer.h"
#include "gui/panels/panel_widgets.h"
#include "gui/remembered_folders.h"
#include "gui/theme.h"

namespace notagrille::gui {

namespace {

// Caps the lines of the error dialog: with 25 errors, the first 20 are listed.
constexpr int MAX_LISTED_ERRORS = 20;

QString short_number(double value) {
    return qt(format_g(value));
}

// The proposed file name without its extension, from the assessment title.
QString export_base_name(const std::string& title) {
    // stem() cuts at the last dot, and the caller appends the extension of the chosen format.
    return text_of(path_of(qt(safe_filename(title))).stem());
}

// A field's message with the place of the field: "Exercice 2, Q3 : Nombre invalide". The
// messages of the project itself already name their place.
QString placed_message(const Project& project, const std::string& key, const std::string& message) {
    const QString text = qt(message);
    // A question key has four parts, the last two being the zero-based exercise and question. With
    // an empty label, a key ending in "-1-2" gives "Exercice 2, question 3 : …". The second part
    // is not read here.
    const QStringList parts = qt(key).split(QLatin1Char('-'));
    if (parts.size() == 4 && parts[0] == QLatin1String("question")) {
        const int e = parts[2].toInt();
        const int q = parts[3].toInt();
        QString question = QStringLiteral("question %1").arg(q + 1);
        // A key may point at a row the project does not have; the message then keeps the place by
        // number alone.
        if (e >= 0 && size_t(e) < project.exercises.size() && q >= 0 &&
            size_t(q) < project.exercises[size_t(e)].questions.size()) {
            const std::string& label = project.exercises[size_t(e)].questions[size_t(q)].label;
            // A label made of spaces counts as empty, so the numbered form stays.
            if (!trim(label).empty())
                question = qt(trim(label));
        }
        // The last two texts go in with a single arg call, so a label that itself contains "%3" is
        // not taken for the place of the message.
        return QStringLiteral("Exercice %1, %2 : %3").arg(e + 1).arg(question, text);
    }
    if (key == "student-count")
        return QStringLiteral("Nombre d'élèves : ") + text;
    // Any other key leaves the message as it is, with no place added.
    return text;
}

// The selector's entries: every grid format this computer can write.
QStringList export_formats(bool with_numbers) {
    QStringList formats;
    for (const GridFormat& format : grid_formats()) {
        // Formats that need Numbers are left out when it is not available, so they cannot be
        // picked in the selector.
        if (!format.needs_numbers || with_numbers)
            formats << QString::fromUtf8(format.label.data(), format.label.size());
    }
    return formats;
}

}  // namespace

ExportFooter::ExportFooter(const ProjectDocument& document, Dialogs& dialogs,
                           RememberedFolders& folders, ExportEnvironment environment,
                           QWidget* parent)
    : QFrame(parent),
      document_(document),
      dialogs_(dialogs),
      folders_(folders),
      environment_(std::move(environment)) {
    setObjectName(QStringLiteral("footer"));
    // A check supplied by the environment replaces the built-in one. It is read from the member,
    // since the parameter has been moved from. The answer is taken once, when the selector is
    // filled.
    build(environment_.numbers_is_available ? environment_.numbers_is_available()
                                            : numbers_is_available());
}

void ExportFooter::build(bool with_numbers) {
    set_style(this, QStringLiteral("Footer.TFrame"));
    auto* footer_layout = new QHBoxLayout(this);
    footer_layout->setContentsMargins(10, 8, 10, 8);
    footer_layout->setSpacing(0);
    // A long file name in the status line is cut with "…"; its tool tip then shows all of it.
    status_label_ = new ElidedLabel;
    status_label_->setObjectName(QStringLiteral("status_label"));
    set_style(status_label_, QStringLiteral("Status.TLabel"));
    set_caption(status_label_, QStringLiteral("État"));
    // The stretch of 1 gives the spare width to the status line and keeps the export group at the
    // right edge.
    footer_layout->addWidget(status_label_, 1);
    announcer_ = new Announcer(this);
    announcer_->setObjectName(QStringLiteral("announcer"));
    footer_layout->addSpacing(10);
    auto* export_group = make_frame(QStringLiteral("Surface.TFrame"));
    auto* export_layout = new QHBoxLayout(export_group);
    export_layout->setContentsMargins(0, 0, 0, 0);
    export_layout->setSpacing(0);
    auto* format_caption = make_label(QStringLiteral("F&ormat :"), QStringLiteral("Status.TLabel"));
    export_layout->addWidget(format_caption);
    format_combo_ = make_combo(export_formats(with_numbers), 19, QStringLiteral("Format"));
    format_combo_->setObjectName(QStringLiteral("export_format_combo"));
    // A label takes no focus itself: the mnemonic in "F&ormat" goes to its buddy, which has to
    // exist by now.
    format_caption->setBuddy(format_combo_);
    export_layout->addLayout(padded(format_combo_, 5, 0, 8, 0));
    export_button_ =
        make_command_button(QStringLiteral("Exporter…"), QStringLiteral("Primary.TButton"));
    export_button_->setObjectName(QStringLiteral("export_button"));
    export_layout->addWidget(export_button_);
    error_button_ =
        make_command_button(QStringLiteral("Voir les erreurs"), QStringLiteral("Tool.TButton"));
    error_button_->setObjectName(QStringLiteral("error_button"));
    export_layout->addLayout(padded(error_button_, 8, 0, 0, 0));
    footer_layout->addWidget(export_group);
}

std::vector<QWidget*> ExportFooter::controls() const {
    return {format_combo_, export_button_, error_button_};
}

// False means the teacher cancelled, and the export stops before anything is written.
bool ExportFooter::numbers_may_open(const QString& what) {
    return dialogs_.ask_ok_cancel(
        window(), QStringLiteral("Conversion avec Numbers"),
        QStringLiteral("Numbers va s'ouvrir brièvement pour convertir %1. Lors du premier export, "
                       "macOS peut demander l'autorisation de contrôler Numbers.")
            .arg(what));
}

void ExportFooter::begin_export(const QString& status) {
    set_status(status, QStringLiteral("Status.TLabel"));
    // In this class only show_readiness enables the button again.
    export_button_->setEnabled(false);
    // A refresh due now would put the ready message back before the writer starts; the export
    // ends with a refresh anyway.
    emit export_started();
    // Lets the new status paint before the writer blocks the event loop. Clicks and keys stay
    // queued, so none can start a second export from here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Shows and speaks the text; show_status alone is silent, which lets show_readiness decide when to
// speak.
void ExportFooter::set_status(const QString& text, const QString& style_name) {
    show_status(text, style_name);
    announcer_->announce(text);
}

void ExportFooter::show_status(const QString& text, const QString& style_name) {
    set_informative_text(status_label_, text);
    set_style(status_label_, style_name);
}

void ExportFooter::announce(const QString& text) {
    announcer_->announce(text);
}

void ExportFooter::show_readiness(const std::vector<std::string>& errors, int students) {
    QString text;
    if (!errors.empty()) {
        text = QStringLiteral("%1 erreur(s) à corriger avant l'export.").arg(errors.size());
        show_status(text, QStringLiteral("Status.TLabel"));
        error_button_->setEnabled(true);
        export_button_->setEnabled(false);
    } else {
        text = QStringLiteral("Prêt à exporter · %1 points · %2 élèves")
                   .arg(short_number(project().total()))
                   .arg(students);
        // Not an error: the teacher may tag the questions later, or keep the competence aside.
        if (const std::string unused = unused_competences_message(project()); !unused.empty())
            text += QStringLiteral(" · ") + QString::fromStdString(unused);
        show_status(text, QStringLiteral("Success.TLabel"));
        error_button_->setEnabled(false);
        export_button_->setEnabled(true);
    }
    // Spoken when the errors come, change in number or go (the export then changes too); not
    // for each new total while the teacher types points.
    const QString state = errors.empty() ? QStringLiteral("ready") : text;
    // Going from 3 errors to 2 changes the state and is spoken. Going from 18 to 20 points leaves
    // it at "ready", so only the visible text changes.
    if (state != announced_status_) {
        announced_status_ = state;
        announcer_->announce(text);
    }
}

void ExportFooter::show_errors() {
    std::vector<std::string> placed;
    std::set<std::string> seen;
    auto add = [&](const std::string& message) {
        // The set only detects repeats, while the vector keeps the order of arrival: field errors
        // first, then the project's. Texts are compared with their place, so the same fault in two
        // questions is listed twice.
        if (seen.insert(message).second)
            placed.push_back(message);
    };
    for (const auto& [key, message] : document_.field_errors())
        add(placed_message(project(), key, message).toStdString());
    for (const std::string& message : project().errors())
        add(message);
    show_errors(placed);
}

void ExportFooter::show_errors(const std::vector<std::string>& errors) {
    // With nothing to list, no dialog opens.
    if (errors.empty())
        return;
    QStringList lines;
    for (std::size_t i = 0; i < errors.size() && i < MAX_LISTED_ERRORS; ++i) {
        lines << QStringLiteral("• ") + qt(errors[i]);
    }
    dialogs_.error(window(), QStringLiteral("Éléments à corriger"), lines.join(QLatin1Char('\n')));
}

const GridFormat& ExportFooter::selected_format() const {
    const GridFormat* format = grid_format_labelled(format_combo_->currentText().toStdString());
    // A label that matches no format falls back to the first one, which requires the list of
    // formats not to be empty.
    return format ? *format : grid_formats().front();
}

GridWriter ExportFooter::writer_of(const GridFormat& format) const {
    // The environment's writer replaces only the formats that need Numbers; the others keep their
    // own.
    if (format.needs_numbers && environment_.export_numbers)
        return environment_.export_numbers;
    return format.write;
}

void ExportFooter::export_current_format() {
    // Checked here as well as through the button's state, because export_excel arrives without
    // going through the button.
    if (!document_.all_errors().empty()) {
        show_errors();
        return;
    }
    const QString selected = format_combo_->currentText();
    const GridFormat& format = selected_format();
    // The extension carries its dot: ".xlsx" gives the filter "*.xlsx" and, through mid(1), the
    // suffix "xlsx".
    const QString extension = QString::fromUtf8(format.extension.data(), format.extension.size());
    const FileFilter filter{QString::fromUtf8(format.filter_name.data(), format.filter_name.size()),
                            QStringLiteral("*") + extension};
    const QString chosen = dialogs_.save_file(
        window(), QString::fromUtf8(format.dialog_title.data(), format.dialog_title.size()),
        folders_.initial(RememberedFolder::exports), export_base_name(project().title) + extension,
        extension.mid(1), {filter});
    // Cancelling here or at the Numbers question leaves the status line and the buttons untouched,
    // as begin_export has not run yet.
    if (chosen.isEmpty())
        return;
    if (format.needs_numbers && !numbers_may_open(QStringLiteral("le classeur")))
        return;

    // From here on, success and a caught failure must both emit export_ended, to match the
    // export_started sent by begin_export.
    begin_export(QStringLiteral("Export %1 en cours…").arg(selected));

    const auto writer = writer_of(format);
    const std::filesystem::path destination = path_of(chosen);
    try {
        writer(project(), destination);
    } catch (const std::exception& failure) {
        // After a failure the folder is not remembered, and export_ended follows the message.
        dialogs_.error(window(), QStringLiteral("Export impossible"),
                       qt(message_of_failure(failure)));
        emit export_ended();
        return;
    }
    // Writes the settings file.
    folders_.remember_file(RememberedFolder::exports, destination);
    // Sent before the success message, so that listeners need not wait for it to be closed.
    emit export_ended();
    dialogs_.info(window(), QStringLiteral("Export terminé"),
                  QStringLiteral("Le fichier a été créé :\n") + chosen);
}

void ExportFooter::export_excel() {
    const std::string_view label = grid_format_named("xlsx")->label;
    // export_current_format reads its format from the selector, so the selector itself is moved,
    // and it stays on this format after the export.
    format_combo_->setCurrentText(QString::fromUtf8(label.data(), label.size()));
    export_current_format();
}

}  // namespace notagrille::gui
