#include "gui/panels/project_tabs.h"

#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/qt_strings.h"
#include "core/base/text.h"
#include "core/document/project_document.h"
#include "gui/accessible_text.h"
#include "gui/competence_editor.h"
#include "gui/preview.h"
#include "gui/theme.h"

namespace notagrille::gui {

namespace {

QString short_number(double value) {
    return qt(format_g(value));
}

// The Structure tab's line on the options: "Options : note sur 20 arrondie au 0,5 point · …".
QString options_summary_text(const ProjectOptions& options) {
    QStringList parts;
    if (options.mark_out_of) {
        parts << QStringLiteral("note sur %1 arrondie au %2 point")
                     .arg(short_number(*options.mark_out_of),
                          short_number(options.mark_step)
                              .replace(QLatin1Char('.'), QLatin1Char(',')));
    }
    if (options.skip_unmarked)
        parts << QStringLiteral("élèves non corrigés hors des moyennes");
    if (options.statistics_sheet)
        parts << QStringLiteral("feuille de statistiques");
    if (options.not_set_questions)
        parts << QStringLiteral("questions non proposées (NP)");
    if (options.bonus_points)
        parts << QStringLiteral("points bonus / malus");
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Options : ") + parts.join(QStringLiteral(" · "));
}

// A tab's frame, named as its tab.
QVBoxLayout* tab_layout(QFrame* tab, const QString& title) {
    set_style(tab, QStringLiteral("TFrame"));
    tab->setContentsMargins(10, 10, 10, 10);
    tab->setAccessibleName(title);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// The labels' column, as wide as a long exercise name needs.
constexpr int LABEL_WIDTH = 220;

// The exercises and their questions, with their points.
QTreeWidget* make_structure_tree() {
    auto* tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("structure_tree"));
    set_style(tree, QStringLiteral("Treeview"));
    tree->setAccessibleName(QStringLiteral("Structure du devoir"));
    // A fourth column, « Compétences », once the project has competences.
    tree->setColumnCount(3);
    tree->setHeaderLabels(
        {QStringLiteral("Type"), QStringLiteral("Libellé"), QStringLiteral("Barème")});
    tree->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionsMovable(false);
    // A narrow indent leaves the 90 px type column room for its words.
    tree->setIndentation(12);
    // 90 px at least, and wide enough for "Sous-question" below its exercise's indentation: the
    // item padding of the theme would otherwise clip the type to "Quest…".
    const int type_width = tree->fontMetrics().horizontalAdvance(QStringLiteral("Sous-question")) +
                           tree->indentation() + 28;
    tree->setColumnWidth(0, std::max(90, type_width));
    tree->setColumnWidth(1, LABEL_WIDTH);
    tree->setColumnWidth(2, 90);
    return tree;
}

}  // namespace

PreviewTab::PreviewTab(const ProjectDocument& document, QWidget* parent)
    : ProjectPage(parent), document_(document) {
    setObjectName(QStringLiteral("preview_tab"));
    QVBoxLayout* layout = tab_layout(this, QStringLiteral("Aperçu du tableau"));

    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("preview_summary"));
    set_style(summary_, QStringLiteral("Section.TLabel"));
    set_caption(summary_, QStringLiteral("Résumé du devoir"));
    summary_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Wrapped, the summary lets the teacher narrow the right pane below its one-line width.
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    layout->addSpacing(8);

    auto* hint = new QLabel(
        QStringLiteral("Aperçu des en-têtes, couleurs et premières lignes du fichier final."));
    set_style(hint, QStringLiteral("TLabel"));
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addSpacing(8);

    workbook_ = new WorkbookPreview;
    workbook_->setObjectName(QStringLiteral("workbook_preview"));
    layout->addWidget(workbook_, 1);
}

void ProjectPage::show_project() {
    stale_ = true;
    if (isVisible())
        draw_now();
}

void ProjectPage::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (stale_)
        draw_now();
}

void ProjectPage::draw_now() {
    stale_ = false;
    draw();
}

void PreviewTab::draw() {
    const Project& project = document_.project();
    QString summary = QStringLiteral(
                          "%1 exercice(s) · %2 question(s) · %3 élève(s) · "
                          "total %4 points")
                          .arg(project.exercises.size())
                          .arg(project.question_count())
                          .arg(project.effective_student_count())
                          .arg(short_number(project.total()));
    if (project.options.mark_out_of)
        summary += QStringLiteral(" · noté sur %1").arg(short_number(*project.options.mark_out_of));
    set_informative_text(summary_, summary);
    workbook_->render(project);
}

StructureTab::StructureTab(const ProjectDocument& document, QWidget* parent)
    : ProjectPage(parent), document_(document) {
    setObjectName(QStringLiteral("structure_tab"));
    QVBoxLayout* layout = tab_layout(this, QStringLiteral("Structure"));

    tree_ = make_structure_tree();
    layout->addWidget(tree_, 1);

    options_summary_ = new QLabel;
    options_summary_->setObjectName(QStringLiteral("options_summary"));
    set_style(options_summary_, QStringLiteral("Surface.TLabel"));
    options_summary_->setAccessibleName(QStringLiteral("Options de la grille"));
    options_summary_->setWordWrap(true);
    options_summary_->hide();
    layout->addSpacing(8);
    layout->addWidget(options_summary_);
}

void StructureTab::draw() {
    const Project& project = document_.project();
    set_informative_text(options_summary_, options_summary_text(project.options));
    options_summary_->setVisible(!project.options.is_default());

    tree_->clear();
    // Without competences the tree has no column for them: hidden, a column is still offered to
    // screen readers, its heading and its empty cells.
    const bool with_tags = !project.competences.empty();
    if (tree_->columnCount() != (with_tags ? 4 : 3)) {
        tree_->setColumnCount(with_tags ? 4 : 3);
        if (with_tags)
            tree_->headerItem()->setText(3, QStringLiteral("Compétences"));
    }
    const QBrush subquestion_colour(color(QStringLiteral("primary")));
    for (const Exercise& exercise : project.exercises) {
        auto* exercise_item = new QTreeWidgetItem(
            tree_, {QStringLiteral("Exercice"), qt(exercise.name), short_number(exercise.total())});
        exercise_item->setTextAlignment(2, Qt::AlignCenter);
        for (const Question& question : exercise.questions) {
            QStringList texts{question.is_subquestion ? QStringLiteral("Sous-question")
                                                      : QStringLiteral("Question"),
                              qt(question.label), short_number(question.points)};
            if (with_tags)
                texts << tag_list(question);
            auto* item = new QTreeWidgetItem(exercise_item, texts);
            item->setTextAlignment(2, Qt::AlignCenter);
            if (question.is_subquestion) {
                item->setData(0, Qt::UserRole, QStringLiteral("subquestion"));
                for (int column = 0; column < texts.size(); ++column)
                    item->setForeground(column, subquestion_colour);
            }
        }
        exercise_item->setExpanded(true);
    }
    // As wide as its heading and the longest list of tags, which the default width clips; the
    // labels give it room when theirs are short.
    if (with_tags) {
        tree_->resizeColumnToContents(1);
        tree_->setColumnWidth(1, std::clamp(tree_->columnWidth(1), 100, LABEL_WIDTH));
        tree_->resizeColumnToContents(3);
    } else if (tree_->columnWidth(1) != LABEL_WIDTH) {
        tree_->setColumnWidth(1, LABEL_WIDTH);
    }
}

}  // namespace notagrille::gui
