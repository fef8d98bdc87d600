#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/base/text.h"
#include "core/model/models.h"
#include "gui/accessible_text.h"
#include "gui/app.h"
#include "gui/free_spin_box.h"
#include "gui/theme.h"
#include "gui/tool_tip.h"
#include "gui/wrap_layout.h"

namespace notagrille::gui {

namespace {

constexpr double USUAL_MARK_OUT_OF = 20;

// "0,5": the step as the teacher writes it.
QString step_text(double step) {
    return QString::fromStdString(format_g(step)).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A tool tip for the pointer and the same sentence for screen readers.
template <typename Widget>
Widget* explained(Widget* widget, const QString& name, const QString& tip) {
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

}  // namespace

QWidget* NotagrilleApp::_build_options_row() {
    auto* row = new QFrame;
    set_style(row, QStringLiteral("App.TFrame"));
    row->setAccessibleName(QStringLiteral("Options de la grille"));
    auto* rows = new WrapLayout(row);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);

    mark_check = explained(new QCheckBox(QStringLiteral("Note sur")), QStringLiteral("Note sur"),
                           QStringLiteral("Ajoute après le total une colonne qui ramène le total "
                                          "de chaque élève à une note sur ce nombre."));
    set_style(mark_check, QStringLiteral("TCheckbutton"));
    mark_out_of_spin = explained(new FreeSpinBox(MIN_MARK_OUT_OF, MAX_MARK_OUT_OF, 1, 0),
                                 QStringLiteral("Note sur combien de points"),
                                 QStringLiteral("Le nombre de points de la note : 20 le plus "
                                                "souvent, entre 1 et 1000."));
    set_style(mark_out_of_spin, QStringLiteral("TSpinbox"));
    mark_out_of_spin->set_width_chars(5);
    mark_out_of_spin->set_text_value(QStringLiteral("20"));
    auto* step_caption = caption(QStringLiteral("arrondie au"));
    QStringList steps;
    for (const double step : MARK_STEPS)
        steps << step_text(step);
    mark_step_combo = explained(new QComboBox, QStringLiteral("Arrondi de la note"),
                                QStringLiteral("La note est arrondie au plus proche multiple de ce "
                                               "pas (les moitiés vers le haut)."));
    mark_step_combo->addItems(steps);
    mark_step_combo->setEditable(false);
    mark_step_combo->setFocusPolicy(Qt::StrongFocus);  // the wheel only changes it on purpose
    set_style(mark_step_combo, QStringLiteral("TCombobox"));
    step_caption->setBuddy(mark_step_combo);
    auto* point_caption = caption(QStringLiteral("point"));

    skip_unmarked_check = explained(
        new QCheckBox(QStringLiteral("Ne pas compter les élèves non corrigés")),
        QStringLiteral("Ne pas compter les élèves non corrigés"),
        QStringLiteral("Un élève sans aucun taux saisi (absent, copie pas encore corrigée) n'a ni "
                       "total ni note, et les moyennes ne le comptent pas comme 0."));
    set_style(skip_unmarked_check, QStringLiteral("TCheckbutton"));
    statistics_check = explained(
        new QCheckBox(QStringLiteral("Feuille de statistiques")),
        QStringLiteral("Feuille de statistiques"),
        QStringLiteral("Ajoute au classeur une feuille « Statistiques » : réussite par question, "
                       "moyennes, médiane, répartition des notes et graphiques."));
    set_style(statistics_check, QStringLiteral("TCheckbutton"));

    // One line when the pane is wide enough (a laptop keeps its height for the cards), and
    // each group whole on a line of its own when it is not.
    auto* mark_line = new QHBoxLayout;
    mark_line->setContentsMargins(0, 0, 12, 0);
    mark_line->setSpacing(6);
    for (QWidget* widget :
         {static_cast<QWidget*>(mark_check), static_cast<QWidget*>(mark_out_of_spin),
          static_cast<QWidget*>(step_caption), static_cast<QWidget*>(mark_step_combo),
          static_cast<QWidget*>(point_caption)})
        mark_line->addWidget(widget);
    rows->add_group(mark_line);
    for (QCheckBox* check : {skip_unmarked_check, statistics_check}) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 12, 0);
        line->addWidget(check);
        rows->add_group(line);
    }
    competences_button = new QPushButton(QStringLiteral("Compétences…"));
    set_style(competences_button, QStringLiteral("Tool.TButton"));
    explained(competences_button, QStringLiteral("Compétences du devoir"),
              QStringLiteral("La liste des compétences que les questions évaluent, et les seuils "
                             "des niveaux de maîtrise."));
    bind_button(competences_button, "competences");
    rows->add_group(competences_button);

    connect(mark_check, &QCheckBox::toggled, this, &NotagrilleApp::_mark_toggled);
    connect(mark_out_of_spin, &FreeSpinBox::textChanged, this,
            &NotagrilleApp::_mark_out_of_changed);
    connect(mark_step_combo, &QComboBox::activated, this, &NotagrilleApp::_mark_step_changed);
    connect(skip_unmarked_check, &QCheckBox::toggled, this, &NotagrilleApp::_skip_unmarked_toggled);
    connect(statistics_check, &QCheckBox::toggled, this, &NotagrilleApp::_statistics_toggled);
    return row;
}

void NotagrilleApp::_load_options_into_ui() {
    if (!mark_check)
        return;
    const bool was_refreshing = refreshing_;
    refreshing_ = true;
    const ProjectOptions& options = project().options;
    mark_check->setChecked(options.mark_out_of.has_value());
    mark_out_of_spin->set_text_value(
        QString::fromStdString(format_g(options.mark_out_of.value_or(USUAL_MARK_OUT_OF))));
    set_style(mark_out_of_spin, QStringLiteral("TSpinbox"));
    int step_index = 0;
    for (int i = 0; i < mark_step_combo->count(); ++i) {
        if (MARK_STEPS[i] == options.mark_step)
            step_index = i;
    }
    mark_step_combo->setCurrentIndex(step_index);
    mark_out_of_spin->setEnabled(options.mark_out_of.has_value());
    mark_step_combo->setEnabled(options.mark_out_of.has_value());
    skip_unmarked_check->setChecked(options.skip_unmarked);
    statistics_check->setChecked(options.statistics_sheet);
    refreshing_ = was_refreshing;
}

void NotagrilleApp::_mark_toggled(bool checked) {
    if (refreshing_)
        return;
    document_->set_mark_enabled(checked, mark_out_of_spin->text_value().toStdString());
    _load_options_into_ui();
}

void NotagrilleApp::_mark_out_of_changed(const QString& text) {
    if (refreshing_)
        return;
    document_->set_mark_out_of(text.toStdString());
}

void NotagrilleApp::_show_mark_error() {
    const QString message = QString::fromStdString(document_->field_error(MARK_OUT_OF_KEY));
    set_style(mark_out_of_spin,
              message.isEmpty() ? QStringLiteral("TSpinbox") : QStringLiteral("Invalid.TSpinbox"));
    describe_field(mark_out_of_spin, message);
}

void NotagrilleApp::_mark_step_changed(int index) {
    if (refreshing_ || index < 0 || index >= mark_step_combo->count())
        return;
    document_->set_mark_step(MARK_STEPS[index]);
}

void NotagrilleApp::_skip_unmarked_toggled(bool checked) {
    if (refreshing_)
        return;
    document_->set_skip_unmarked(checked);
}

void NotagrilleApp::_statistics_toggled(bool checked) {
    if (refreshing_)
        return;
    document_->set_statistics_sheet(checked);
}

}  // namespace notagrille::gui
