/*
 * Dialog that edits the list of competences and the mastery thresholds of a project. Each change
 * goes to the document at once through run(), which turns a refusal into a message; there is no
 * pending copy, so closing has nothing to save. After a successful change to the list,
 * show_project() reads the document again and updates the rows, the thresholds, the buttons and
 * the fields. The showing_ flag and blocked signals keep that refresh from being taken for user
 * input. Two free functions open the dialog and write out a question's codes.
 */
#include "gui/competence_editor.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/qt_strings.h"
#include "core/base/text.h"
#include "gui/accessible_text.h"
#include "gui/app.h"
#include "gui/dialogs.h"
#include "gui/theme.h"

namespace notagrille::gui {

namespace {

// Without a given name, the accessible name is the caption minus its "…". Auto-default is off
// because Return in a dialog would otherwise click a button, while here the code and name fields
// handle Return themselves.
QPushButton* make_button(const QString& text, const QString& style, const QString& name = {}) {
    auto* button = new QPushButton(text);
    set_style(button, style);
    button->setAutoDefault(false);
    button->setAccessibleName(name.isEmpty() ? QString(text).remove(QStringLiteral("…")) : name);
    return button;
}

// The two-argument form of arg() fills both places in one pass, so a code that happens to contain
// "%2" is not replaced by the name.
QString item_text(const Competence& competence) {
    return QStringLiteral("%1 — %2").arg(qt(competence.code), qt(competence.name));
}

// Matched by index with threshold_spins, from the lowest level to the highest: there must be one
// caption for each spin box. The strings hold accented letters, hence fromUtf8 where they are
// read.
const char* const THRESHOLD_CAPTIONS[] = {"Maîtrise fragile à partir de",
                                          "Maîtrise satisfaisante à partir de",
                                          "Très bonne maîtrise à partir de"};

}  // namespace

CompetenceEditor::CompetenceEditor(QWidget* parent, ProjectDocument& document, Dialogs& dialogs)
    : QDialog(parent), document_(document), dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Compétences"));
    setAccessibleName(QStringLiteral("Compétences"));
    // Everything but « Fermer » scrolls: on a small scaled screen the editor is shorter than its
    // content, and every field stays within reach.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The body is made as wide as the view and its long labels wrap, so only the height ever needs
    // to scroll.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from field to field, each brought into view; the area itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* intro = new QLabel(QStringLiteral(
        "Les compétences que les questions évaluent : un code court (1 à 4 lettres ou chiffres) "
        "et un nom. Chaque question les coche dans sa ligne."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* starts = new QHBoxLayout;
    mathematics_button =
        make_button(QStringLiteral("Liste de mathématiques"), QStringLiteral("Secondary.TButton"),
                    QStringLiteral("Remplacer par la liste de mathématiques"));
    empty_button = make_button(QStringLiteral("Liste vide"), QStringLiteral("Secondary.TButton"),
                               QStringLiteral("Vider la liste des compétences"));
    starts->addWidget(mathematics_button);
    starts->addWidget(empty_button);
    starts->addStretch(1);
    layout->addLayout(starts);

    auto* middle = new QHBoxLayout;
    list = new QListWidget;
    list->setAccessibleName(QStringLiteral("Liste des compétences"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The ready list for mathematics shows whole.
    list->setMinimumHeight(list->fontMetrics().height() * 7);
    middle->addWidget(list, 1);
    auto* moves = new QVBoxLayout;
    up_button = make_button(QStringLiteral("↑  Monter"), QStringLiteral("Tool.TButton"),
                            QStringLiteral("Monter la compétence"));
    down_button = make_button(QStringLiteral("↓  Descendre"), QStringLiteral("Tool.TButton"),
                              QStringLiteral("Descendre la compétence"));
    delete_button = make_button(QStringLiteral("×  Supprimer"), QStringLiteral("Danger.TButton"),
                                QStringLiteral("Supprimer la compétence"));
    for (QPushButton* button : {up_button, down_button, delete_button})
        moves->addWidget(button);
    moves->addStretch(1);
    middle->addLayout(moves);
    layout->addLayout(middle, 1);

    auto* fields = new QGridLayout;
    auto* code_caption = new QLabel(QStringLiteral("&Code :"));
    code_entry = new QLineEdit;
    code_entry->setMaxLength(int(MAX_COMPETENCE_CODE_LENGTH) + 2);  // room for stray spaces
    code_entry->setAccessibleName(QStringLiteral("Code de la compétence"));
    code_caption->setBuddy(code_entry);
    auto* name_caption = new QLabel(QStringLiteral("&Nom :"));
    name_entry = new QLineEdit;
    name_entry->setAccessibleName(QStringLiteral("Nom de la compétence"));
    name_caption->setBuddy(name_entry);
    add_button = make_button(QStringLiteral("＋ Ajouter"), QStringLiteral("Primary.TButton"),
                             QStringLiteral("Ajouter la compétence"));
    rename_button = make_button(QStringLiteral("Modifier"), QStringLiteral("Secondary.TButton"),
                                QStringLiteral("Modifier la compétence sélectionnée"));
    fields->addWidget(code_caption, 0, 0);
    fields->addWidget(code_entry, 0, 1);
    fields->addWidget(name_caption, 1, 0);
    fields->addWidget(name_entry, 1, 1);
    auto* edits = new QHBoxLayout;
    edits->addWidget(add_button);
    edits->addWidget(rename_button);
    edits->addStretch(1);
    fields->addLayout(edits, 2, 1);
    layout->addLayout(fields);

    message_label = new QLabel;
    set_style(message_label, QStringLiteral("Error.TLabel"));
    message_label->setWordWrap(true);
    set_caption(message_label, QStringLiteral("Message"), EmptyText::silent);
    layout->addWidget(message_label);

    auto* levels = new QLabel(QStringLiteral("Niveaux de maîtrise (taux de réussite)"));
    set_style(levels, QStringLiteral("Section.TLabel"));
    layout->addWidget(levels);
    auto* thresholds = new QFormLayout;
    for (size_t i = 0; i < threshold_spins.size(); ++i) {
        auto* spin = new QSpinBox;
        // Whole percentages from 1 to 100; the document keeps them as fractions, from 0.01 to 1.
        spin->setRange(1, 100);
        spin->setSuffix(QStringLiteral(" %"));
        // One edit per value given (Return, the arrows, leaving the field), not per keystroke.
        spin->setKeyboardTracking(false);
        spin->setAccessibleName(QString::fromUtf8(THRESHOLD_CAPTIONS[i]));
        // Connected after setRange, which lifts the initial 0 to 1 and so emits valueChanged.
        // Connected earlier, the slot would read the other spin boxes before they are created.
        connect(spin, &QSpinBox::valueChanged, this, [this, spin] { thresholds_changed(spin); });
        threshold_spins[i] = spin;
        thresholds->addRow(QString::fromUtf8(THRESHOLD_CAPTIONS[i]) + QStringLiteral(" :"), spin);
    }
    layout->addLayout(thresholds);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    close_button = make_button(QStringLiteral("Fermer"), QStringLiteral("Secondary.TButton"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close_button);
    outer->addLayout(bottom);

    connect(list, &QListWidget::currentRowChanged, this, [this] { selection_changed(); });
    connect(add_button, &QPushButton::clicked, this, [this] { add_competence(); });
    connect(rename_button, &QPushButton::clicked, this, [this] { rename_competence(); });
    connect(up_button, &QPushButton::clicked, this, [this] { move_competence(-1); });
    connect(down_button, &QPushButton::clicked, this, [this] { move_competence(1); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_competence(); });
    connect(mathematics_button, &QPushButton::clicked, this, [this] { use_mathematics_list(); });
    connect(empty_button, &QPushButton::clicked, this, [this] { clear_list(); });
    // Accepting only closes the dialog. The edits are already in the document, and there is no
    // button that would discard them.
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    // Return in a field adds the competence typed, or renames the one selected after an edit.
    for (QLineEdit* entry : {code_entry, name_entry}) {
        connect(entry, &QLineEdit::returnPressed, this, [this] {
            if (selected() >= 0 && rename_button->isEnabled() && list->currentItem()->isSelected())
                rename_competence();
            else
                add_competence();
        });
    }
    // Starts on the first competence, or on no row when the project has none. This first call also
    // fills the rows and the thresholds and sets the state of the buttons.
    show_project(document_.project().competences.empty() ? -1 : 0);
    // Works out the height that shows everything at a width of 520: the body's height at the inner
    // width, one gap, the close button and the outer margins. With side margins of 9, the body is
    // measured at 502. fit_dialog_to_screen receives the result as the wanted size.
    const int width = 520;
    const QMargins margins = outer->contentsMargins();
    // Its words wrapped at that width: the body's own size hint wraps them narrower.
    int body_height = body->heightForWidth(width - margins.left() - margins.right());
    // heightForWidth gives -1 when the layout does not tie its height to its width; the plain size
    // hint then serves instead.
    if (body_height <= 0)
        body_height = body->sizeHint().height();
    fit_dialog_to_screen(this,
                         QSize(width, margins.top() + body_height + outer->spacing() +
                                          close_button->sizeHint().height() + margins.bottom()));
}

// The current row, or -1 when there is none or when the project has no competence at that
// position. Callers can index the project's list with any result that is not negative.
int CompetenceEditor::selected() const {
    const int row = list->currentRow();
    return row >= 0 && size_t(row) < document_.project().competences.size() ? row : -1;
}

// Brings the widgets in line with the document. Signals are held back meanwhile, and
// selection_changed() runs once at the end, after showing_ is lowered, so that it also fills the
// two fields. Any text typed there is replaced if a row is selected.
void CompetenceEditor::show_project(int selected_row) {
    showing_ = true;
    const Project& project = document_.project();
    {
        // The items change in place: a list emptied and filled again while a field has the focus
        // tells screen readers that its current item took the focus.
        const QSignalBlocker quiet(list);
        const int count = int(project.competences.size());
        // Surplus rows go from the end: with five rows for three competences, rows 4 and 3 are
        // removed. takeItem hands the item over to the caller, hence the delete.
        while (list->count() > count)
            delete list->takeItem(list->count() - 1);
        // Row by row, a missing one is appended and one whose text differs is rewritten. Deleting
        // the first of three competences therefore rewrites two rows after the last one was
        // dropped.
        for (int row = 0; row < count; ++row) {
            const QString text = item_text(project.competences[size_t(row)]);
            if (row == list->count())
                list->addItem(text);
            else if (list->item(row)->text() != text)
                list->item(row)->setText(text);
        }
        // A negative or too large row leaves the current one alone, and so does a row that is
        // already current.
        if (selected_row >= 0 && selected_row < count && list->currentRow() != selected_row)
            select_row(selected_row);
    }
    show_thresholds();
    showing_ = false;
    selection_changed();
}

// Qt tells screen readers that a view's new current item has the focus, even when the focus
// is elsewhere: after a move made by a button or an addition made from the fields, the row
// follows without a word, and the screen reader keeps the focus where it really is.
void CompetenceEditor::select_row(int row) {
    // When the list really has the focus, the usual signals are right: the screen reader should
    // announce the new row.
    if (list->hasFocus()) {
        list->setCurrentRow(row);
        return;
    }
    {
        // The selection model's signals are blocked, so the view does not learn of the change.
        // Scrolling to the row and repainting, which it would do by itself, are done by hand
        // below.
        const QSignalBlocker quiet(list->selectionModel());
        list->setCurrentRow(row);
    }
    list->scrollToItem(list->item(row));
    list->viewport()->update();
}

void CompetenceEditor::show_thresholds() {
    const CompetenceThresholds& thresholds = document_.project().options.competence_thresholds;
    for (size_t i = 0; i < threshold_spins.size(); ++i) {
        // Needed even though show_project() raises showing_: after a refusal this method is called
        // with the flag down, and setValue would start another edit.
        const QSignalBlocker quiet(threshold_spins[i]);
        // Rounds instead of cutting off: in doubles, 0.29 * 100 comes out just under 29, and a
        // plain conversion to int would show 28.
        threshold_spins[i]->setValue(int(std::lround(thresholds[i] * 100)));
    }
}

// Sets the buttons from the selected row and the length of the list, then copies the row into the
// fields. Of three rows, the first cannot go up, and the last cannot go down because 2 + 1 is not
// less than 3. Adding stops at MAX_COMPETENCES.
void CompetenceEditor::selection_changed() {
    const int row = selected();
    const int count = int(document_.project().competences.size());
    rename_button->setEnabled(row >= 0);
    delete_button->setEnabled(row >= 0);
    up_button->setEnabled(row > 0);
    down_button->setEnabled(row >= 0 && row + 1 < count);
    add_button->setEnabled(count < MAX_COMPETENCES);
    // Without a selected row the fields keep their text, so the methods that empty the list must
    // clear them.
    if (row >= 0 && !showing_) {
        const Competence& competence = document_.project().competences[size_t(row)];
        code_entry->setText(qt(competence.code));
        name_entry->setText(qt(competence.name));
    }
}

// Shows the message and ties it to the one field concerned. The other fields are reset on each
// call, so a mark never outlives its message, and an empty message clears them all. Spin boxes
// receive the description only, not the invalid style.
void CompetenceEditor::show_message(const QString& message, QWidget* field) {
    set_informative_text(message_label, message);
    for (QWidget* entry : {static_cast<QWidget*>(code_entry), static_cast<QWidget*>(name_entry)}) {
        const bool marked = entry == field && !message.isEmpty();
        set_style(entry, marked ? QStringLiteral("Invalid.TEntry") : QStringLiteral("TEntry"));
        describe_field(entry, marked ? message : QString());
    }
    for (QSpinBox* spin : threshold_spins)
        describe_field(spin, spin == field && !message.isEmpty() ? message : QString());
}

// Every edit of the document passes through here. An EditRefused becomes a message, with the focus
// on `field` if one is given, and the result is false so that callers skip their refresh. Other
// exceptions are not caught.
bool CompetenceEditor::run(const std::function<void()>& edit, QWidget* field) {
    try {
        edit();
    } catch (const EditRefused& refusal) {
        show_message(QString::fromStdString(refusal.what()), field);
        if (field)
            field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A success also wipes the message left by an earlier refusal.
    show_message(QString());
    return true;
}

void CompetenceEditor::add_competence() {
    // The name is checked here, before the document sees it, so that this error lands on the name
    // field. A refusal by the document is shown on the code field.
    const std::string name = trim(name_entry->text().toStdString());
    if (name.empty()) {
        show_message(QStringLiteral("Le nom de la compétence est obligatoire."), name_entry);
        name_entry->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (run([&] { document_.add_competence(code_entry->text().toStdString(), name); },
            code_entry)) {
        // The new competence is expected at the end of the list. The fields are cleared after this
        // call and not before, because it copies the selected row into them.
        show_project(int(document_.project().competences.size()) - 1);
        code_entry->clear();
        name_entry->clear();
        code_entry->setFocus(Qt::OtherFocusReason);
    }
}

void CompetenceEditor::rename_competence() {
    const int row = selected();
    if (row < 0)
        return;
    const std::string name = trim(name_entry->text().toStdString());
    if (name.empty()) {
        show_message(QStringLiteral("Le nom de la compétence est obligatoire."), name_entry);
        return;
    }
    // The code is sent as typed and the name trimmed. On success the row is shown again from the
    // document, so the fields display what was really stored.
    if (run([&] { document_.rename_competence(row, code_entry->text().toStdString(), name); },
            code_entry))
        show_project(row);
}

void CompetenceEditor::move_competence(int offset) {
    const int row = selected();
    if (row < 0 || !run([&] { document_.move_competence(row, offset); }))
        return;
    const int count = int(document_.project().competences.size());
    // From row 1 with offset 1, row 2 is selected, so the selection follows the competence. The
    // clamp keeps the row inside the list at either end. This call must come before the focus is
    // chosen, because it updates which buttons are enabled.
    show_project(std::clamp(row + offset, 0, count - 1));
    // The focus stays on the button, or goes to its twin when it is disabled at the list's end.
    QPushButton* pressed = offset < 0 ? up_button : down_button;
    // When the move reaches the end of the list and disables the button pressed, the focus goes to
    // the list.
    QWidget* focused = pressed->isEnabled() ? static_cast<QWidget*>(pressed) : list;
    focused->setFocus(Qt::OtherFocusReason);
}

// Asks for consent only when going over to the list `kept` would remove competences ticked in
// questions. With none to lose it returns true without a dialog, so callers can treat true as
// permission to go on.
bool CompetenceEditor::confirmed_loss(const std::vector<Competence>& kept, const QString& title,
                                      const QString& question) {
    const int lost = tags_lost_with(document_.project(), kept);
    if (lost == 0)
        return true;
    // arg() applies to the last sentence alone, before it is joined to the question: a competence
    // name containing "%1" stays as it is. With three ticks lost, that sentence begins " 3
    // coche(s)".
    return dialogs_.ask_yes_no(
        this, title,
        question + QStringLiteral(" %1 coche(s) seront retirées des questions ; « Annuler » du "
                                  "menu Édition les rétablit.")
                       .arg(lost));
}

void CompetenceEditor::delete_competence() {
    const int row = selected();
    if (row < 0)
        return;
    // A copy of the list without the selected row, used only to count the lost ticks. The
    // competence is copied out before the erase, since its name is still needed for the question.
    std::vector<Competence> kept = document_.project().competences;
    const Competence gone = kept[size_t(row)];
    kept.erase(kept.begin() + row);
    // The order matters: the document is touched only after consent. A "no" and a refusal both
    // leave the list as it was.
    if (!confirmed_loss(kept, QStringLiteral("Supprimer la compétence"),
                        QStringLiteral("Supprimer « %1 » ?").arg(item_text(gone))) ||
        !run([&] { document_.delete_competence(row); }))
        return;
    const int count = int(document_.project().competences.size());
    // The selection stays at the same position, now held by the next competence, or steps back at
    // the end: deleting row 2 of three selects row 1. Deleting the only one gives -1, no row.
    show_project(std::min(row, count - 1));
    // With no row left, selection_changed() does not touch the fields, and the deleted competence
    // would still be displayed in them.
    if (count == 0) {
        code_entry->clear();
        name_entry->clear();
    }
    // The delete button is disabled once the list is empty; the focus then goes to the code field,
    // where a new competence can be typed.
    QWidget* focused =
        delete_button->isEnabled() ? static_cast<QWidget*>(delete_button) : code_entry;
    focused->setFocus(Qt::OtherFocusReason);
}

// Replaces the whole list and selects its first row. The question is put only if ticks would be
// lost, so a project without ticks changes at once.
void CompetenceEditor::use_mathematics_list() {
    if (!confirmed_loss(mathematics_competences(), QStringLiteral("Liste de mathématiques"),
                        QStringLiteral("Remplacer la liste par celle de mathématiques ?")))
        return;
    if (run([&] { document_.set_competences(mathematics_competences()); }))
        show_project(0);
}

void CompetenceEditor::clear_list() {
    // The empty list stands for "nothing kept": all the ticks that would go are counted before the
    // question is asked.
    if (!confirmed_loss({}, QStringLiteral("Liste vide"),
                        QStringLiteral("Vider la liste des compétences ?")))
        return;
    if (run([&] { document_.set_competences({}); })) {
        show_project();
        code_entry->clear();
        name_entry->clear();
    }
}

// Runs when any spin box changes and sends all the thresholds together in one edit, so the
// document can judge them as a set. A field at 75 is sent as 0.75. `edited` serves only to attach
// a refusal to the right field.
void CompetenceEditor::thresholds_changed(QSpinBox* edited) {
    if (showing_)
        return;
    CompetenceThresholds thresholds{};
    for (size_t i = 0; i < threshold_spins.size(); ++i)
        thresholds[i] = threshold_spins[i]->value() / 100.0;
    // Refused, the fields show again the thresholds the project keeps; the message says why,
    // and the field edited reads it to a screen reader.
    if (!run([&] { document_.set_competence_thresholds(thresholds); }, edited))
        show_thresholds();
}

// Returns at once, with the dialog open and blocking only its parent window. The dialog deletes
// itself when closed, so the pointer must not be kept beyond that without tracking its
// destruction.
CompetenceEditor* open_competence_editor(NotagrilleApp& app) {
    auto* editor = new CompetenceEditor(app.root, app.document(), app.dialogs());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    editor->show();
    // Set after the dialog is shown, so that the keyboard starts on the list and not on the first
    // button.
    editor->list->setFocus(Qt::OtherFocusReason);
    return editor;
}

// Joins the codes in the question's own order, as in "C1, C2". A question without competences
// gives an empty string.
QString tag_list(const Question& question) {
    QStringList codes;
    for (const std::string& code : question.competences)
        codes << qt(code);
    return codes.join(QStringLiteral(", "));
}

}  // namespace notagrille::gui
