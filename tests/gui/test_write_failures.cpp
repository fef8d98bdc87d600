// The window when a write fails under it or a file it reads at start is damaged: the teacher is
// told, and nothing claims a success.

#include <signal.h>
#include <sys/resource.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "core/results_books.h"
#include "core/storage.h"
#include "core/system_error.h"
#include "gui/results_tab.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

namespace fs = std::filesystem;

// The process's file-size limit lowered for the life of the object: a disk that fills up.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &former_);
        former_handler_ = signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, former_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &former_);
        signal(SIGXFSZ, former_handler_);
    }

  private:
    rlimit former_{};
    sighandler_t former_handler_ = SIG_DFL;
};

TEST_F(AppTest, FeedbackSheetsOnAFullDiskAreRefusedAndTheFormerFileKept) {
    app->load_project(small_results_project());
    auto* tab = window->findChild<gui::ResultsTab*>();
    ASSERT_NE(tab, nullptr);
    app->notebook->setCurrentWidget(tab);
    QApplication::processEvents();
    const fs::path book = home.path() / "rempli.xlsx";
    write_book(book, small_results_class(app->project()));
    ASSERT_TRUE(tab->load(book));
    const fs::path pdf = home.path() / "fiches.pdf";
    std::ofstream(pdf) << "%PDF- les fiches de la semaine dernière";
    const std::string former = read_bytes(pdf);

    dialogs->expect_save_file(qpath(pdf));
    dialogs->expect({"error", {}, [&](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Fiches impossibles");
                         EXPECT_EQ(call.message.toStdString(),
                                   system_error_message(EFBIG, pdf, FileAction::write));
                     }});
    {
        const FileSizeLimit full(1000);
        QTest::mouseClick(tab->pdf_button, Qt::LeftButton);
    }
    EXPECT_TRUE(dialogs->script.empty());
    EXPECT_EQ(read_bytes(pdf), former);
    EXPECT_FALSE(fs::exists(fs::path(pdf.string() + ".tmp")));
    EXPECT_FALSE(app->status_label->text().startsWith("Fiches enregistrées"));
}

// A settings file that cannot be read is set aside and the window says so once it is up.
TEST_F(AppTest, DamagedSettingsAreSetAsideWithANote) {
    const fs::path file = settings_file(home.path());
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[" << std::string(1000, '[');
    dialogs->expect({"info", {}, [&](const DialogCall& call) {
                         EXPECT_EQ(call.title, "Réglages remis à zéro");
                         EXPECT_TRUE(call.message.startsWith(QString::fromStdString(
                             "Le fichier des réglages « " + file.string() + " » était illisible")))
                             << call.message.toStdString();
                     }});
    start();
    wait_ms(50);
    EXPECT_TRUE(dialogs->script.empty());
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace notagrille::test
