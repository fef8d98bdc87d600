// What a screen reader gets from the window, read through Qt's accessibility interfaces.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <set>

#include "card_helpers.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

class AccessibilityTest : public AppTest {
  protected:
    // Every accessible object of the window, depth first, as a screen reader walks it.
    std::vector<QAccessibleInterface*> walk() const {
        std::vector<QAccessibleInterface*> found;
        const std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
            found.push_back(node);
            for (int i = 0; i < node->childCount(); ++i) {
                if (QAccessibleInterface* child = node->child(i))
                    visit(child);
            }
        };
        visit(QAccessible::queryAccessibleInterface(window));
        return found;
    }
};

// Every label of the window, as read, holds its visible text: the informative ones (status line,
// file badge, totals, summary, field messages) carry a name of their own, which keeps up.
TEST_F(AccessibilityTest, EveryLabelReadsItsVisibleText) {
    open_through_dialog(app, *dialogs, home.path(), Project::default_project(),
                        "contrôle_4e.ng.json");
    points_field(app, 0, 1)->set_text_value("abc");
    app->student_count_spin->set_text_value("0");
    wait_ms(250);  // the status line follows the error list

    std::map<QObject*, QString> read;
    for (QAccessibleInterface* node : walk()) {
        if (auto* label = qobject_cast<QLabel*>(node->object())) {
            read[label] =
                node->text(QAccessible::Name) + " | " + node->text(QAccessible::Description);
            if (!label->text().isEmpty()) {
                EXPECT_TRUE(read[label].contains(label->text()))
                    << "read " << read[label].toStdString() << " for "
                    << label->text().toStdString();
            }
        }
    }
    const std::pair<QLabel*, QString> informative[] = {
        {app->status_label, "État : 2 erreur(s) à corriger avant l'export."},
        {app->file_label, "Fichier du projet : contrôle_4e.ng.json • modifié"},
        {card(app, 0)->total_label, "Total de l'exercice 1 : Total : 2 pt"},
        {message_label(app, 0, 1), "Message de la question 2 de l'exercice 1 : Nombre invalide"},
        {app->preview_summary,
         "Résumé du devoir : 4 exercice(s) · 16 question(s) · 35 élève(s) "
         "· total 8 points"},
        {app->student_count_error, "Erreur du nombre d'élèves : Entre 1 et 500"},
    };
    for (const auto& [label, expected] : informative) {
        ASSERT_TRUE(read.count(label)) << expected.toStdString() << ": not in the tree";
        EXPECT_TRUE(read[label].startsWith(expected)) << read[label].toStdString();
    }
    // The field in error says so itself when the keyboard reaches it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(points_field(app, 0, 1))
                  ->text(QAccessible::Description),
              "Nombre invalide");

    // Put right, the field and its message fall silent again.
    points_field(app, 0, 1)->set_text_value("1");
    EXPECT_EQ(message_label(app, 0, 1)->accessibleName(),
              "Message de la question 2 de l'exercice 1");
    EXPECT_EQ(points_field(app, 0, 1)->accessibleDescription(), "");
}

// The student list's cell editor and its scroll bar are in the tree, beside the list's cells.
TEST_F(AccessibilityTest, TheStudentListEditorAndScrollBarAreInTheTree) {
    Project project = Project::default_project();
    project.student_mode = MODE_NAMED;
    for (int i = 0; i < 60; ++i)
        project.students.emplace_back("NOM" + std::to_string(i), "Prénom");
    open_through_dialog(app, *dialogs, home.path(), project);
    app->notebook->setCurrentIndex(0);
    QApplication::processEvents();
    QTreeView* list = app->student_list;
    list->setCurrentIndex(list->model()->index(1, 0));
    list->edit(list->currentIndex());

    // The column heading is named "Nom" too: what matters is an editable text of that name.
    std::set<std::pair<QString, QAccessible::Role>> seen;
    for (QAccessibleInterface* node : walk())
        seen.emplace(node->text(QAccessible::Name), node->role());
    EXPECT_TRUE(seen.count({"Nom", QAccessible::EditableText}));
    EXPECT_TRUE(seen.count({"Liste des élèves — défilement vertical", QAccessible::ScrollBar}));

    // The bar is the list's: moving one moves the other, and the editor stays over its cell.
    QScrollBar* bar = nullptr;
    for (QScrollBar* candidate : window->findChildren<QScrollBar*>()) {
        if (candidate->accessibleName() == "Liste des élèves — défilement vertical" &&
            candidate->isVisible())
            bar = candidate;
    }
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(1);
    EXPECT_EQ(list->verticalScrollBar()->value(), 1);
    list->verticalScrollBar()->setValue(0);
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace notagrille::test
