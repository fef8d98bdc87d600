/*
 * Builds the row of grid options and keeps it in step with the project document. A user's change
 * goes from the widget's signal to a setter of the document, and show_options brings the
 * document's values back into the widgets. Since setting a widget emits the same signals,
 * refreshing_ is raised during that refresh and the handlers then record nothing. The mark's field
 * error takes its own path: the document's listener calls show_mark_error. The entries of the
 * rounding selector follow MARK_STEPS, so an index in one is an index in the other.
 */
#include "gui/panels/options_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/base/text.h"
#include "core/document/project_document.h"
#include "core/model/models.h"
#include "gui/accessible_text.h"
#include "gui/free_spin_box.h"
#include "gui/theme.h"
#include "gui/tool_tip.h"
#include "gui/wrap_layout.h"

namespace notagrille::gui {

namespace {

// Shown in the mark field while the project has no mark; ticking "Note sur" then hands this
// displayed number to the document.
constexpr double USUAL_MARK_OUT_OF = 20;

// "0,5": the step as the teacher writes it.
QString step_text(double step) {
    // Only the decimal point changes: 0.5 is formatted as "0.5" and shown as "0,5".
    return QString::fromStdString(format_g(step)).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A tool tip for the pointer and the same sentence for screen readers.
template <typename Widget>
Widget* explained(Widget* widget, const QString& name, const QString& tip) {
    // Returns the widget with its own type, so a control can be created, explained and stored in
    // its member in one expression.
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(tip);
    new ToolTip(widget, tip);
    return widget;
}

QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    set_style(label, QStringLiteral("TLabel"));
    return label;
}

// A checkbox of the row, on a line of its own when the row wraps.
QCheckBox* option_check(WrapLayout* rows, const char* object_name, const QString& text,
                        const QString& tip) {
    // The label doubles as the accessible name. The one-widget layout below is there to carry the
    // 12 pixel margin that separates this group from the next on a shared line.
    auto* check = explained(new QCheckBox(text), text, tip);
    check->setObjectName(QString::fromLatin1(object_name));
    set_style(check, QStringLiteral("TCheckbutton"));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 12, 0);
    line->addWidget(check);
    rows->add_group(line);
    return check;
}

}  // namespace

// The widgets must exist before the listener is added, because it restyles the mark field. The
// constructor doesn't read the project's options: until show_options is called, the row has
// unticked boxes and a mark of 20.
OptionsRow::OptionsRow(ProjectDocument& document, QWidget* parent)
    : QFrame(parent), document_(document) {
    setObjectName(QStringLiteral("options_row"));
    build();
    listen_to_document();
}

void OptionsRow::build() {
    set_style(this, QStringLiteral("App.TFrame"));
    setAccessibleName(QStringLiteral("Options de la grille"));
    auto* rows = new WrapLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);

    mark_check_ = explained(new QCheckBox(QStringLiteral("Note sur")), QStringLiteral("Note sur"),
                            QStringLiteral("Ajoute après le total une colonne qui ramène le total "
                                           "de chaque élève à une note sur ce nombre."));
    mark_check_->setObjectName(QStringLiteral("mark_check"));
    set_style(mark_check_, QStringLiteral("TCheckbutton"));
    mark_out_of_spin_ = explained(new FreeSpinBox(MIN_MARK_OUT_OF, MAX_MARK_OUT_OF, 1, 0),
                                  QStringLiteral("Note sur combien de points"),
                                  QStringLiteral("Le nombre de points de la note : 20 le plus "
                                                 "souvent, entre 1 et 1000."));
    mark_out_of_spin_->setObjectName(QStringLiteral("mark_out_of_spin"));
    set_style(mark_out_of_spin_, QStringLiteral("TSpinbox"));
    mark_out_of_spin_->set_width_chars(5);
    mark_out_of_spin_->set_text_value(QStringLiteral("20"));
    auto* step_caption = caption(QStringLiteral("arrondie au"));
    QStringList steps;
    // One entry per step, in table order. Sorting or filtering the entries here would make
    // show_options and mark_step_changed pick the wrong step.
    for (const double step : MARK_STEPS)
        steps << step_text(step);
    mark_step_combo_ = explained(new QComboBox, QStringLiteral("Arrondi de la note"),
                                 QStringLiteral("La note est arrondie au plus proche multiple de "
                                                "ce pas (les moitiés vers le haut)."));
    mark_step_combo_->setObjectName(QStringLiteral("mark_step_combo"));
    mark_step_combo_->addItems(steps);
    mark_step_combo_->setEditable(false);
    mark_step_combo_->setFocusPolicy(Qt::StrongFocus);  // the wheel only changes it on purpose
    set_style(mark_step_combo_, QStringLiteral("TCombobox"));
    step_caption->setBuddy(mark_step_combo_);
    auto* point_caption = caption(QStringLiteral("point"));

    // One line when the pane is wide enough (a laptop keeps its height for the cards), and
    // each group whole on a line of its own when it is not.
    auto* mark_line = new QHBoxLayout;
    mark_line->setContentsMargins(0, 0, 12, 0);
    mark_line->setSpacing(6);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* widget :
         {static_cast<QWidget*>(mark_check_), static_cast<QWidget*>(mark_out_of_spin_),
          static_cast<QWidget*>(step_caption), static_cast<QWidget*>(mark_step_combo_),
          static_cast<QWidget*>(point_caption)})
        mark_line->addWidget(widget);
    rows->add_group(mark_line);

    skip_unmarked_check_ = option_check(
        rows, "skip_unmarked_check", QStringLiteral("Ne pas compter les élèves non corrigés"),
        QStringLiteral("Un élève sans aucun taux saisi (absent, copie pas encore corrigée) n'a ni "
                       "total ni note, et les moyennes ne le comptent pas comme 0."));
    statistics_check_ = option_check(
        rows, "statistics_check", QStringLiteral("Feuille de statistiques"),
        QStringLiteral("Ajoute au classeur une feuille « Statistiques » : réussite par question, "
                       "moyennes, médiane, répartition des notes et graphiques."));
    not_set_check_ = option_check(
        rows, "not_set_check", QStringLiteral("Questions non proposées (NP)"),
        QStringLiteral("Un taux peut valoir NP : la question n'a pas été proposée à l'élève "
                       "(devoir adapté). Elle ne compte ni dans ses points ni dans son maximum, "
                       "donné par une colonne « SUR »."));
    bonus_check_ = option_check(
        rows, "bonus_check", QStringLiteral("Points bonus / malus"),
        QStringLiteral("Ajoute avant le total une colonne « BONUS » : des points ajoutés au total "
                       "de la copie, ou retirés (malus), sans dépasser le maximum ni descendre "
                       "sous 0."));
    competences_button_ = new QPushButton(QStringLiteral("Compétences…"));
    competences_button_->setObjectName(QStringLiteral("competences_button"));
    set_style(competences_button_, QStringLiteral("Tool.TButton"));
    explained(competences_button_, QStringLiteral("Compétences du devoir"),
              QStringLiteral("La liste des compétences que les questions évaluent, et les seuils "
                             "des niveaux de maîtrise."));
    rows->add_group(competences_button_);

    // Connected last, so the starting values set above don't reach the document. The check boxes
    // emit toggled for setChecked as well as for a click, hence the refreshing_ test in each
    // handler; activated comes only from a user's choice in the selector.
    connect(mark_check_, &QCheckBox::toggled, this, &OptionsRow::mark_toggled);
    connect(mark_out_of_spin_, &FreeSpinBox::textChanged, this, &OptionsRow::mark_out_of_changed);
    connect(mark_step_combo_, &QComboBox::activated, this, &OptionsRow::mark_step_changed);
    connect(skip_unmarked_check_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!refreshing_)
            document_.set_skip_unmarked(checked);
    });
    connect(statistics_check_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!refreshing_)
            document_.set_statistics_sheet(checked);
    });
    connect(not_set_check_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!refreshing_)
            document_.set_not_set_questions(checked);
    });
    connect(bonus_check_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!refreshing_)
            document_.set_bonus_points(checked);
    });
}

void OptionsRow::listen_to_document() {
    // Errors of other fields are reported here too, so the key is compared before the mark field
    // is touched.
    document_.add_listener({.field_error_changed = [this](const std::string& key) {
        if (key == MARK_OUT_OF_KEY)
            show_mark_error();
    }});
}

// Follows the order in which build() adds the controls; a control moved there must move here as
// well, or Tab would jump across the row.
std::vector<QWidget*> OptionsRow::controls() const {
    return {mark_check_,       mark_out_of_spin_, mark_step_combo_, skip_unmarked_check_,
            statistics_check_, not_set_check_,    bonus_check_,     competences_button_};
}

// Restores the previous value of refreshing_ instead of clearing it, so a call made during another
// refresh doesn't lift the guard too early.
void OptionsRow::show_options() {
    const bool was_refreshing = refreshing_;
    refreshing_ = true;
    const ProjectOptions& options = document_.project().options;
    mark_check_->setChecked(options.mark_out_of.has_value());
    // Without a mark the field falls back to "20", although the project itself still holds no
    // mark.
    mark_out_of_spin_->set_text_value(
        QString::fromStdString(format_g(options.mark_out_of.value_or(USUAL_MARK_OUT_OF))));
    set_style(mark_out_of_spin_, QStringLiteral("TSpinbox"));
    // Starts at the first entry, which is what the selector shows if the project's step is not in
    // the table. The exact comparison of doubles finds the steps chosen here, since
    // mark_step_changed takes them from the same table.
    int step_index = 0;
    for (int i = 0; i < mark_step_combo_->count(); ++i) {
        if (MARK_STEPS[i] == options.mark_step)
            step_index = i;
    }
    mark_step_combo_->setCurrentIndex(step_index);
    // The number and its rounding have a meaning only with a mark, so both are disabled when the
    // project has none.
    mark_out_of_spin_->setEnabled(options.mark_out_of.has_value());
    mark_step_combo_->setEnabled(options.mark_out_of.has_value());
    skip_unmarked_check_->setChecked(options.skip_unmarked);
    statistics_check_->setChecked(options.statistics_sheet);
    not_set_check_->setChecked(options.not_set_questions);
    bonus_check_->setChecked(options.bonus_points);
    refreshing_ = was_refreshing;
}

void OptionsRow::mark_toggled(bool checked) {
    if (refreshing_)
        return;
    // The field's text goes along with the tick, so the mark starts from the number on display.
    // The refresh that follows reads the result from the document and enables or disables the two
    // fields to match.
    document_.set_mark_enabled(checked, mark_out_of_spin_->text_value().toStdString());
    show_options();
}

void OptionsRow::mark_out_of_changed(const QString& text) {
    // Passes the text as typed, without converting it, so an entry that is not a number also
    // reaches the document.
    if (!refreshing_)
        document_.set_mark_out_of(text.toStdString());
}

void OptionsRow::show_mark_error() {
    // An empty message means no error: the usual style returns and the field's description is
    // updated with the empty text.
    const QString message = QString::fromStdString(document_.field_error(MARK_OUT_OF_KEY));
    set_style(mark_out_of_spin_,
              message.isEmpty() ? QStringLiteral("TSpinbox") : QStringLiteral("Invalid.TSpinbox"));
    describe_field(mark_out_of_spin_, message);
}

void OptionsRow::mark_step_changed(int index) {
    // Qt uses -1 for no entry, and the upper bound keeps the table access within MARK_STEPS, which
    // has as many steps as the selector has entries.
    if (!refreshing_ && index >= 0 && index < mark_step_combo_->count())
        document_.set_mark_step(MARK_STEPS[index]);
}

}  // namespace notagrille::gui
