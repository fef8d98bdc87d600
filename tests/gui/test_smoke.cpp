#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <fstream>
#include <string>

#include "gui_fixture.h"

using namespace notagrille::test;

TEST_F(AppTest, WindowStarts) {
    EXPECT_NE(app, nullptr);
}

namespace {

// The signals the process catches, from /proc (a bit per signal number, from 1).
unsigned long long caught_signals(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    }
    return 0;
}

}  // namespace

// The real program catches the signals that end a session (their handler, tested with the core,
// removes the temporary file of a save cut short), then ends as the signal asks.
TEST(WindowProgram, CatchesTheSessionsSignalsAndEndsAsTheyAsk) {
    notagrille::test::TempDir home;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(NOTAGRILLE_WINDOW), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const unsigned long long wanted =
        (1ULL << (SIGHUP - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
    for (int tries = 0; tries < 200 && (caught_signals(program.processId()) & wanted) != wanted;
         ++tries)
        QThread::msleep(25);
    EXPECT_EQ(caught_signals(program.processId()) & wanted, wanted);
    program.terminate();  // SIGTERM
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
}
