/*
 * Answers the window's questions with modal Qt boxes and turns each result into a plain value: a
 * bool, an optional or a string. A dismissed prompt comes back as false, nullopt or an empty
 * string or list, so callers need no Qt dialog types. The file dialogs share one conversion of
 * their filters.
 */
#include "gui/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace notagrille::gui {

namespace {

// Builds Qt's filter syntax: the name "Tables" with the patterns "*.csv *.txt" gives "Tables
// (*.csv *.txt)", and several filters are joined by ";;". An empty list gives an empty string.
QString filter_text(const QList<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& f : filters)
        parts << QStringLiteral("%1 (%2)").arg(f.name, f.patterns);
    return parts.join(QStringLiteral(";;"));
}

}  // namespace

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::warning(parent, title, message);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::critical(parent, title, message);
}

void QtDialogs::info(QWidget* parent, const QString& title, const QString& message) {
    QMessageBox::information(parent, title, message);
}

bool QtDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& message) {
    // Yes is the default button, so Enter accepts; closing the box counts as No.
    return QMessageBox::question(parent, title, message, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<bool> QtDialogs::ask_yes_no_cancel(QWidget* parent, const QString& title,
                                                 const QString& message) {
    const auto answer = QMessageBox::question(
        parent, title, message, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return true;
    if (answer == QMessageBox::No)
        return false;
    // Cancel, which Escape or closing the box also yields, stays distinct from No.
    return std::nullopt;
}

bool QtDialogs::ask_ok_cancel(QWidget* parent, const QString& title, const QString& message) {
    return QMessageBox::question(parent, title, message, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

std::optional<int> QtDialogs::ask_integer(QWidget* parent, const QString& title,
                                          const QString& prompt, int minimum, int maximum,
                                          int initial) {
    // getInt gives back a number even when cancelled, so only ok tells a refusal from a real
    // answer.
    bool ok = false;
    // getInt takes the initial value before the bounds, unlike this method, which takes it last.
    const int value =
        QInputDialog::getInt(parent, title, prompt, initial, minimum, maximum, 1, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString QtDialogs::open_file(QWidget* parent, const QString& title, const QString& folder,
                             const QList<FileFilter>& filters) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter_text(filters));
}

QString QtDialogs::save_file(QWidget* parent, const QString& title, const QString& folder,
                             const QString& initial_name, const QString& default_suffix,
                             const QList<FileFilter>& filters) {
    // Built by hand because the static getSaveFileName has no parameter for a default suffix.
    QFileDialog dialog(parent, title, folder, filter_text(filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    dialog.selectFile(initial_name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QStringList QtDialogs::open_files(QWidget* parent, const QString& title, const QString& folder,
                                  const QList<FileFilter>& filters) {
    return QFileDialog::getOpenFileNames(parent, title, folder, filter_text(filters));
}

QString QtDialogs::choose_folder(QWidget* parent, const QString& title, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, title, folder);
}

}  // namespace notagrille::gui
