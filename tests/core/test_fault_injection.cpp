// Every writer of the program under failing system calls, a full disk, awkward names at the
// destination and its temporary sibling, and a process killed in the middle of a save. Whatever
// happens, the destination holds its former bytes or the complete new content, and no temporary
// file is left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/grid/excel_export.h"
#include "core/grid/export_formats.h"
#include "core/model/models.h"
#include "core/platform/file_replace.h"
#include "core/platform/system_error.h"
#include "core/results_books.h"
#include "core/run_in_child.h"
#include "core/spreadsheet/workbook_reader.h"
#include "core/storage/storage.h"
#include "core/test_util.h"

namespace fs = std::filesystem;
using notagrille::Error;
using notagrille::Exercise;
using notagrille::Project;
using notagrille::Question;
using notagrille::Student;
using notagrille::temporary_path_for;
using notagrille::test::read_file;
using notagrille::test::run_command;
using notagrille::test::run_in_child;
using notagrille::test::TempDir;
using notagrille::test::write_file;

namespace {

Project small_project(const std::string& title) {
    Project project = Project::default_project();
    project.title = title;
    return project;
}

// As large as the limits allow: 250 questions and 500 named students.
Project largest_project(const std::string& title) {
    Project project;
    project.title = title;
    for (int e = 1; e <= 10; ++e) {
        Exercise exercise;
        exercise.name = "EXERCICE " + std::to_string(e);
        for (int q = 1; q <= 25; ++q)
            exercise.questions.push_back(Question{"Q" + std::to_string(q), 1.25, false});
        project.exercises.push_back(exercise);
    }
    project.student_mode = notagrille::MODE_NAMED;
    for (int s = 1; s <= 500; ++s)
        project.students.emplace_back("ÉLÈVE " + std::to_string(s), "Prénom " + std::to_string(s));
    return project;
}

// One writer of the program, as the core calls it and as notagrille-cli runs it.
struct Writer {
    std::string name;
    std::string file_name;
    std::function<void(const Project&, const fs::path&)> write;
    std::string cli_command;  // "resave" or "export"
};

std::vector<Writer> project_writers() {
    return {
        {"project file", "devoir.ng.json", notagrille::save_project, "resave"},
        {"workbook", "Devoir.xlsx", notagrille::export_project, "export"},
        {"CSV grid", "Devoir.csv", notagrille::export_csv, "export"},
    };
}

// What tells complete files of this writer apart: the project's title in a project file or a
// workbook (read back, so a damaged file throws), the whole bytes of a CSV grid.
std::string signature_of(const Writer& writer, const fs::path& path) {
    if (writer.cli_command == "resave")
        return notagrille::load_project(path).title;
    if (writer.name == "CSV grid")
        return read_file(path);
    const auto rows = notagrille::read_active_sheet(read_file(path));
    if (rows.empty() || rows.front().cells.empty())
        return "";
    return rows.front().cells.front().text;
}

// The signature of the file this writer makes of `project`.
std::string expected_signature(const Writer& writer, const Project& project) {
    if (writer.name != "CSV grid")
        return project.title;
    TempDir dir;
    writer.write(project, dir / writer.file_name);
    return read_file(dir / writer.file_name);
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool has_temporary(const fs::path& destination) {
    return fs::exists(fs::symlink_status(temporary_path_for(destination)));
}

// The message of the Error that `action` throws, "(no failure)" when it returns, or
// "(other exception)".
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    } catch (...) {
        return "(other exception)";
    }
    return "(no failure)";
}

std::string is_a_folder(const fs::path& destination) {
    return notagrille::system_error_message(EISDIR, destination, notagrille::FileAction::write);
}

// ---- notagrille-cli under the fault library -----------------------------------------------

struct FaultyRun {
    int status = -1;
    std::string errors;
    std::vector<std::string> calls;  // the counted calls in order, "write", "rename FAIL", …
};

// Runs notagrille-cli with the fault library preloaded; fail_at 0 only counts the calls.
FaultyRun run_cli_with_fault(const std::vector<std::string>& args, long fail_at,
                             const std::string& errno_name, const fs::path& log) {
    fs::remove(log);
    std::string asan_options = "verify_asan_link_order=0";
    if (const char* inherited = std::getenv("ASAN_OPTIONS"))
        asan_options = std::string(inherited) + ":" + asan_options;
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "LD_PRELOAD=" NOTAGRILLE_FAULT_LIBRARY,
                                     "ASAN_OPTIONS=" + asan_options,
                                     "NG_FAULT_LOG=" + log.string(),
                                     "NG_FAULT_FAIL_AT=" + std::to_string(fail_at),
                                     "NG_FAULT_ERRNO=" + errno_name,
                                     NOTAGRILLE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = run_command(argv);
    FaultyRun run;
    run.status = result.status;
    run.errors = result.errors;
    std::istringstream lines(fs::exists(log) ? read_file(log) : "");
    for (std::string line; std::getline(lines, line);)
        run.calls.push_back(line);
    return run;
}

std::string operation_of(const std::string& call) {
    return call.substr(0, call.find(' '));
}

// 1-based positions to fail: the first call, the middle one, the last one, and the first and
// last call of every kind of operation (the first fsync, the last close, …).
std::vector<long> positions_to_fail(const std::vector<std::string>& calls) {
    std::set<long> positions = {1, static_cast<long>(calls.size() + 1) / 2,
                                static_cast<long>(calls.size())};
    std::map<std::string, std::pair<long, long>> first_last;
    for (long i = 1; i <= static_cast<long>(calls.size()); ++i) {
        auto [it, fresh] = first_last.try_emplace(operation_of(calls[i - 1]), i, i);
        if (!fresh)
            it->second.second = i;
    }
    for (const auto& [op, range] : first_last) {
        positions.insert(range.first);
        positions.insert(range.second);
    }
    return {positions.begin(), positions.end()};
}

}  // namespace

// Each writer, run by notagrille-cli, has one of its calls on the temporary file fail (write,
// fwrite, fsync, close, fclose, rename): the command reports the failure, the former file keeps
// its bytes and nothing else is left in the folder.
TEST(FaultInjection, FailedCallAtAnyStageKeepsTheFormerFileAndReportsTheFailure) {
    for (const Writer& writer : project_writers()) {
        SCOPED_TRACE(writer.name);
        TempDir dir;
        TempDir log_dir;
        const fs::path log = log_dir / "calls.log";
        const fs::path source = dir / "source.ng.json";
        const fs::path destination = dir / writer.file_name;
        notagrille::save_project(small_project("Nouveau devoir"), source);
        writer.write(small_project("Ancien devoir"), destination);
        const std::string former = read_file(destination);
        const std::set<std::string> folder = names_in(dir.path());
        const std::vector<std::string> args = {writer.cli_command, source.string(),
                                               destination.string()};

        FaultyRun dry = run_cli_with_fault(args, 0, "ENOSPC", log);
        ASSERT_EQ(dry.status, 0) << dry.errors;
        ASSERT_GE(dry.calls.size(), 3u);
        // The temporary file stays open, and locked, until its content is in place: closing it
        // after the rename can no longer make the save fail.
        EXPECT_EQ(dry.calls.back(), "close");
        dry.calls.pop_back();
        EXPECT_EQ(dry.calls.back(), "rename");
        const std::string expected = expected_signature(writer, small_project("Nouveau devoir"));
        EXPECT_EQ(signature_of(writer, destination), expected);
        write_file(destination, former);

        for (const long position : positions_to_fail(dry.calls)) {
            const std::string errno_name = position % 2 ? "ENOSPC" : "EIO";
            const std::string system_text = notagrille::system_error_message(
                position % 2 ? ENOSPC : EIO, destination, notagrille::FileAction::write);
            SCOPED_TRACE("call " + std::to_string(position) + " of " +
                         std::to_string(dry.calls.size()) + ": " + dry.calls[position - 1] +
                         " failing with " + errno_name);
            const FaultyRun run = run_cli_with_fault(args, position, errno_name, log);
            ASSERT_LE(static_cast<size_t>(position), run.calls.size());
            EXPECT_EQ(run.calls[position - 1], dry.calls[position - 1] + " FAIL");
            EXPECT_EQ(run.status, 1);
            EXPECT_FALSE(run.errors.empty());
            if (writer.cli_command == "resave" || writer.name == "CSV grid") {
                EXPECT_EQ(run.errors, system_text + "\n");
            }
            // One message of the program's own; none of the library's lines.
            EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
            EXPECT_TRUE(read_file(destination) == former) << "the former file changed";
            EXPECT_EQ(names_in(dir.path()), folder);
        }

        const FaultyRun clean = run_cli_with_fault(args, 0, "ENOSPC", log);
        EXPECT_EQ(clean.status, 0) << clean.errors;
        EXPECT_EQ(signature_of(writer, destination), expected);
        EXPECT_EQ(names_in(dir.path()), folder);
    }
}

// The students' feedback sheets, written by `notagrille-cli results --pdf`: each call on the
// temporary file failing in turn with ENOSPC or EIO is reported with its French message, the
// former PDF keeps its bytes and nothing else is left in the folder.
TEST(FaultInjection, FeedbackSheetsFailingAtAnyCallKeepTheFormerFile) {
    TempDir dir;
    TempDir log_dir;
    const fs::path log = log_dir / "calls.log";
    const Project project = notagrille::test::small_results_project();
    const fs::path project_file = dir / "devoir.ng.json";
    const fs::path book = dir / "rempli.xlsx";
    notagrille::save_project(project, project_file);
    notagrille::test::write_book(book, notagrille::test::small_results_class(project));
    const fs::path pdf = dir / "fiches.pdf";
    write_file(pdf, "%PDF- les fiches de la semaine dernière");
    const std::string former = read_file(pdf);
    const std::set<std::string> folder = names_in(dir.path());
    const std::vector<std::string> args = {"results", project_file.string(), book.string(), "--pdf",
                                           pdf.string()};

    FaultyRun dry = run_cli_with_fault(args, 0, "ENOSPC", log);
    ASSERT_EQ(dry.status, 0) << dry.errors;
    ASSERT_GE(dry.calls.size(), 3u);
    // The close after the rename cannot undo a save that is in place.
    EXPECT_EQ(dry.calls.back(), "close");
    dry.calls.pop_back();
    EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
    EXPECT_NE(read_file(pdf), former);
    write_file(pdf, former);

    for (const long position : positions_to_fail(dry.calls)) {
        for (const int error_number : {ENOSPC, EIO}) {
            const std::string errno_name = error_number == ENOSPC ? "ENOSPC" : "EIO";
            SCOPED_TRACE("call " + std::to_string(position) + " of " +
                         std::to_string(dry.calls.size()) + ": " + dry.calls[position - 1] +
                         " failing with " + errno_name);
            const FaultyRun run = run_cli_with_fault(args, position, errno_name, log);
            ASSERT_LE(static_cast<size_t>(position), run.calls.size());
            EXPECT_EQ(run.calls[position - 1], dry.calls[position - 1] + " FAIL");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.errors, notagrille::system_error_message(error_number, pdf,
                                                                   notagrille::FileAction::write) +
                                      "\n");
            EXPECT_TRUE(read_file(pdf) == former) << "the former file changed";
            EXPECT_EQ(names_in(dir.path()), folder);
        }
    }
}

// The destination's folder renamed, or deleted, while notagrille-cli is in the middle of
// writing: the message says so (not that another program is saving), and the temporary file
// does not stay behind in the renamed folder.
TEST(FaultInjection, FolderRenamedOrDeletedDuringASave) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "renamed");
        TempDir dir;
        TempDir log_dir;
        const fs::path log = log_dir / "calls.log";
        const fs::path project = dir / "devoir.ng.json";
        notagrille::save_project(largest_project("Devoir"), project);
        const fs::path folder = dir / "Exports";
        const fs::path moved = dir / "Exports déplacés";
        fs::create_directory(folder);
        const fs::path destination = folder / "Devoir.xlsx";

        const std::vector<std::string> argv = {"/usr/bin/env",
                                               "LD_PRELOAD=" NOTAGRILLE_FAULT_LIBRARY,
                                               "NG_FAULT_LOG=" + log.string(),
                                               "NG_FAULT_STALL_AT=2",
                                               "ASAN_OPTIONS=verify_asan_link_order=0",
                                               NOTAGRILLE_CLI,
                                               "export",
                                               project.string(),
                                               destination.string()};
        notagrille::test::StartedCommand command(argv);
        ASSERT_TRUE(notagrille::test::wait_for_lines(log, 2));
        ASSERT_TRUE(has_temporary(destination));
        if (deleted)
            fs::remove_all(folder);
        else
            fs::rename(folder, moved);
        kill(command.pid(), SIGUSR1);
        const auto result = command.finish();

        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.errors, "Le dossier « " + folder.string() +
                                     " » n'existe plus ou le disque a été retiré : « Devoir.xlsx "
                                     "» n'a pas été enregistré. Vérifiez le dossier, puis "
                                     "enregistrez de nouveau.\n");
        if (!deleted) {
            EXPECT_EQ(names_in(moved), std::set<std::string>{});
        }
        EXPECT_FALSE(fs::exists(folder));
    }
}

// GNU timeout, a shell or a session's end may send a signal to the process and to its whole
// group back to back, or two different signals: the second must wait for the first to remove
// the temporary file rather than end the program halfway.
TEST(FaultInjection, TwoSignalsBackToBackStillRemoveTheTemporaryFile) {
    TempDir dir;
    TempDir log_dir;
    const fs::path project = dir / "devoir.ng.json";
    notagrille::save_project(largest_project("Devoir"), project);
    const fs::path destination = dir / "Devoir.xlsx";
    const struct {
        int first;
        int second;
        bool to_group;
    } pairs[] = {
        {SIGTERM, SIGTERM, true}, {SIGINT, SIGINT, true},  {SIGHUP, SIGHUP, true},
        {SIGTERM, SIGINT, false}, {SIGINT, SIGHUP, false}, {SIGHUP, SIGTERM, false},
    };
    for (const auto& pair : pairs) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(strsignal(pair.first)) + " then " + strsignal(pair.second) +
                         ", round " + std::to_string(round));
            const fs::path log = log_dir / ("calls-" + std::to_string(round) + ".log");
            fs::remove(log);
            const std::vector<std::string> argv = {"/usr/bin/env",
                                                   "LD_PRELOAD=" NOTAGRILLE_FAULT_LIBRARY,
                                                   "NG_FAULT_LOG=" + log.string(),
                                                   "NG_FAULT_STALL_AT=2",
                                                   "ASAN_OPTIONS=verify_asan_link_order=0",
                                                   NOTAGRILLE_CLI,
                                                   "export",
                                                   project.string(),
                                                   destination.string()};
            notagrille::test::StartedCommand command(argv, /*own_group=*/true);
            ASSERT_TRUE(notagrille::test::wait_for_lines(log, 2));
            ASSERT_TRUE(has_temporary(destination));
            kill(command.pid(), pair.first);
            kill(pair.to_group ? -command.pid() : command.pid(), pair.second);
            const auto result = command.finish();
            EXPECT_TRUE(result.signal == pair.first || result.signal == pair.second)
                << result.status << " " << result.signal;
            EXPECT_FALSE(has_temporary(destination));
            EXPECT_FALSE(fs::exists(destination));
        }
    }
}

// A file-size limit stands for a disk that fills up: nothing at all fits, half the file fits,
// all but its last byte fits.
TEST(FaultInjection, FullDiskKeepsTheFormerFileAndFailsWithTheSystemText) {
    for (const Writer& writer : project_writers()) {
        SCOPED_TRACE(writer.name);
        TempDir dir;
        const Project project = largest_project("Nouveau devoir");
        writer.write(project, dir / ("measure-" + writer.file_name));
        const auto full_size =
            static_cast<rlim_t>(fs::file_size(dir / ("measure-" + writer.file_name)));
        fs::remove(dir / ("measure-" + writer.file_name));
        const fs::path destination = dir / writer.file_name;
        writer.write(small_project("Ancien devoir"), destination);
        const std::string former = read_file(destination);

        std::vector<rlim_t> limits{0, full_size / 2, full_size - 1};
        // libxlsxwriter writes the workbook's parts out in full before it zips them: a limit
        // above the workbook's own size still cuts its sheet short, which only the read-back of
        // the written workbook notices.
        if (writer.name == "workbook")
            limits.push_back(full_size * 2);
        for (const rlim_t limit : limits) {
            SCOPED_TRACE("limit " + std::to_string(limit) + " of " + std::to_string(full_size));
            // 0: failed with the expected message; 1: reported success; 2: another message.
            const int outcome = run_in_child([&] {
                signal(SIGXFSZ, SIG_IGN);
                const rlimit fsize{limit, limit};
                setrlimit(RLIMIT_FSIZE, &fsize);
                const std::string message = message_of([&] { writer.write(project, destination); });
                if (message == "(no failure)")
                    return 1;
                if (writer.name == "workbook")
                    return message.empty() || message == "(other exception)" ? 2 : 0;
                return message == notagrille::system_error_message(EFBIG, destination,
                                                                   notagrille::FileAction::write)
                           ? 0
                           : 2;
            });
            EXPECT_EQ(outcome, 0);
            EXPECT_TRUE(read_file(destination) == former) << "the former file changed";
            EXPECT_EQ(names_in(dir.path()), std::set<std::string>{writer.file_name});
        }
    }
}

TEST(FaultInjection, SettingsWriteThatFailsLeavesTheFormerFileAndSaysNothing) {
    TempDir home;
    nlohmann::ordered_json former_settings = nlohmann::ordered_json::object();
    former_settings["last_project_directory"] = "/home/prof/Devoirs";
    notagrille::save_settings(former_settings, home.path());
    const fs::path file = notagrille::settings_file(home.path());
    const std::string former = read_file(file);

    nlohmann::ordered_json settings = former_settings;
    settings["last_export_directory"] = "/home/prof/Exports/" + std::string(400, 'x');
    const auto full_size = static_cast<rlim_t>(notagrille::settings_to_text(settings).size());

    for (const rlim_t limit : {rlim_t{0}, full_size / 2, full_size - 1}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        // 0: returned quietly; 1: threw.
        const int outcome = run_in_child([&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit fsize{limit, limit};
            setrlimit(RLIMIT_FSIZE, &fsize);
            try {
                notagrille::save_settings(settings, home.path());
            } catch (...) {
                return 1;
            }
            return 0;
        });
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(read_file(file), former);
        EXPECT_EQ(notagrille::load_settings(home.path()), former_settings);
        EXPECT_EQ(names_in(file.parent_path()), std::set<std::string>{"settings.json"});
    }

    notagrille::save_settings(settings, home.path());
    EXPECT_EQ(notagrille::load_settings(home.path()), settings);
}

// What stands at the destination's name or at its temporary name may be a folder or a link.
// A folder is never removed (it may hold the user's files); a link at the temporary name is
// replaced, never written through.
TEST(FaultInjection, FolderOrLinkAtTheDestinationOrTemporaryName) {
    std::vector<Writer> writers = project_writers();
    writers.push_back({"settings", "settings.json",
                       [](const Project&, const fs::path& file) {
                           nlohmann::ordered_json settings = nlohmann::ordered_json::object();
                           settings["last_export_directory"] = "/home/prof";
                           notagrille::save_settings(settings, file.parent_path().parent_path());
                       },
                       ""});
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        const bool silent = writer.name == "settings";
        const auto folder_for = [&](const TempDir& dir) {
            return silent ? dir / ".notagrille" : dir.path();
        };
        {
            SCOPED_TRACE("destination is a folder");
            TempDir dir;
            const fs::path destination = folder_for(dir) / writer.file_name;
            fs::create_directories(destination);
            write_file(destination / "copie.txt", "à garder");
            const std::string message =
                message_of([&] { writer.write(small_project("Nouveau"), destination); });
            EXPECT_EQ(message, silent ? "(no failure)" : is_a_folder(destination));
            EXPECT_EQ(read_file(destination / "copie.txt"), "à garder");
            EXPECT_FALSE(has_temporary(destination));
        }
        {
            SCOPED_TRACE("temporary name is a folder");
            TempDir dir;
            const fs::path destination = folder_for(dir) / writer.file_name;
            writer.write(small_project("Ancien"), destination);
            const std::string former = read_file(destination);
            fs::create_directory(temporary_path_for(destination));
            write_file(temporary_path_for(destination) / "copie.txt", "à garder");
            const std::string message =
                message_of([&] { writer.write(small_project("Nouveau"), destination); });
            EXPECT_EQ(message, silent ? "(no failure)"
                                      : "Un dossier « " + temporary_path_for(destination).string() +
                                            " » occupe le nom sous lequel Notagrille écrit "
                                            "d'abord « " +
                                            destination.string() +
                                            " ». Renommez ou déplacez ce dossier, ou choisissez "
                                            "un autre nom de fichier.");
            EXPECT_TRUE(read_file(destination) == former) << "the former file changed";
            EXPECT_EQ(read_file(temporary_path_for(destination) / "copie.txt"), "à garder");
        }
        {
            SCOPED_TRACE("temporary name is a link");
            TempDir dir;
            TempDir elsewhere;
            const fs::path destination = folder_for(dir) / writer.file_name;
            writer.write(small_project("Ancien"), destination);
            write_file(elsewhere / "autre.txt", "le fichier de quelqu'un d'autre");
            fs::create_symlink(elsewhere / "autre.txt", temporary_path_for(destination));
            EXPECT_EQ(message_of([&] { writer.write(small_project("Nouveau"), destination); }),
                      "(no failure)");
            if (!silent) {
                EXPECT_EQ(signature_of(writer, destination),
                          expected_signature(writer, small_project("Nouveau")));
            }
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination)));
            EXPECT_EQ(read_file(elsewhere / "autre.txt"), "le fichier de quelqu'un d'autre");
            EXPECT_FALSE(has_temporary(destination));
        }
    }
}

// A child saves two versions of the largest project in turn and is killed at several moments:
// the destination always parses as one of the two, and the next save succeeds and cleans up.
TEST(FaultInjection, SaveKilledHalfwayLeavesAWholeFile) {
    for (const Writer& writer : project_writers()) {
        if (writer.name == "CSV grid")
            continue;  // one write() call: nothing to interrupt between its parts
        SCOPED_TRACE(writer.name);
        TempDir dir;
        const fs::path destination = dir / writer.file_name;
        const Project first = largest_project("Version A");
        const Project second = largest_project("Version B");
        writer.write(first, destination);

        for (const int delay_ms : {1, 7, 40, 150, 450}) {
            SCOPED_TRACE("killed after " + std::to_string(delay_ms) + " ms");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                try {
                    for (int round = 0;; ++round)
                        writer.write(round % 2 ? first : second, destination);
                } catch (...) {
                }
                _exit(1);
            }
            usleep(static_cast<useconds_t>(delay_ms) * 1000);
            kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own";

            // The former file is A before the first kill and C after it.
            std::string title;
            EXPECT_NO_THROW(title = signature_of(writer, destination));
            EXPECT_TRUE(title == "Version A" || title == "Version B" || title == "Version C")
                << title;

            writer.write(largest_project("Version C"), destination);
            EXPECT_EQ(signature_of(writer, destination), "Version C");
            EXPECT_EQ(names_in(dir.path()), std::set<std::string>{writer.file_name});
        }
    }
}
