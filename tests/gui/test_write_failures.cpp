// The window when a write fails under it or a file it reads at start is damaged: the teacher is
// told, and nothing claims a success.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <fstream>

#include "core/platform/file_replace.h"
#include "core/platform/system_error.h"
#include "core/results_books.h"
#include "core/storage/storage.h"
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
    notebook(app)->setCurrentWidget(tab);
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
    EXPECT_FALSE(status_label(app)->text().startsWith("Fiches enregistrées"));
}

// The window's half of the test below: an export that the fault library stalls in the middle of
// its write, in a process of its own started with the variable set.
TEST_F(AppTest, ExportStoppedBySignalsInAChildProcess) {
    const char* destination = std::getenv("NG_SIGNALLED_EXPORT");
    if (destination == nullptr)
        GTEST_SKIP() << "run by TwoSignalsDuringAnExportLeaveNoTemporaryFile in a child process";
    // As the program's main does.
    remove_temporary_files_on_signals();
    dialogs->expect_save_file(QString::fromUtf8(destination));
    QTest::mouseClick(export_button(app), Qt::LeftButton);
    ADD_FAILURE() << "the export was not stopped by the signals";
}

bool file_has_lines(const fs::path& file, int lines) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    return count >= lines;
}

// A session's end, a shell or GNU timeout may send the window an ending signal and then another
// to its whole process group, back to back: the second waits for the first to remove the
// temporary file instead of ending the program halfway.
TEST(WindowSignals, TwoSignalsDuringAnExportLeaveNoTemporaryFile) {
    const struct {
        int first;
        int second;
        bool to_group;
    } pairs[] = {{SIGTERM, SIGTERM, true}, {SIGINT, SIGINT, true}, {SIGHUP, SIGINT, false}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(strsignal(pair.first)) + " then " + strsignal(pair.second));
        TempDir dir;
        const fs::path destination = dir.path() / "Devoir.xlsx";
        const fs::path log = dir.path() / "calls.log";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", NOTAGRILLE_FAULT_LIBRARY);
        environment.insert("NG_FAULT_LOG", QString::fromStdString(log.string()));
        environment.insert("NG_FAULT_STALL_AT", "2");
        environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("NG_SIGNALLED_EXPORT", QString::fromStdString(destination.string()));
        child.setProcessEnvironment(environment);
        child.setChildProcessModifier([] { ::setpgid(0, 0); });
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=AppTest.ExportStoppedBySignalsInAChildProcess"});
        ASSERT_TRUE(child.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!file_has_lines(log, 2) && waited.elapsed() < 60000)
            QThread::msleep(20);
        ASSERT_TRUE(file_has_lines(log, 2)) << child.readAllStandardOutput().toStdString();
        EXPECT_TRUE(fs::exists(destination.string() + ".tmp"));
        const auto pid = static_cast<pid_t>(child.processId());
        ::kill(pid, pair.first);
        ::kill(pair.to_group ? -pid : pid, pair.second);
        ASSERT_TRUE(child.waitForFinished(20000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(child.exitCode() == pair.first || child.exitCode() == pair.second)
            << child.exitCode();
        EXPECT_FALSE(fs::exists(destination.string() + ".tmp"));
        EXPECT_FALSE(fs::exists(destination));
    }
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
    EXPECT_TRUE(process_events_until([&] { return dialogs->script.empty(); }));
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace notagrille::test
