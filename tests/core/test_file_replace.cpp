#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/base/error.h"
#include "core/platform/file_replace.h"
#include "core/platform/system_error.h"
#include "core/run_in_child.h"
#include "core/test_util.h"

namespace fs = std::filesystem;
using notagrille::Error;
using notagrille::FileAction;
using notagrille::replace_file;
using notagrille::replace_file_with_bytes;
using notagrille::system_error_message;
using notagrille::temporary_path_for;
using notagrille::test::read_file;
using notagrille::test::TempDir;
using notagrille::test::write_file;

namespace {

// What a failed replacement must leave: the former content, and no temporary file.
void expect_untouched(const fs::path& destination, const std::string& former) {
    EXPECT_EQ(read_file(destination), former);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_path_for(destination))));
}

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no failure)";
}

}  // namespace

TEST(TemporaryPath, AppendsTmpToTheWholeFileNameInTheSameFolder) {
    const struct {
        const char* destination;
        const char* temporary;
    } cases[] = {
        {"/a/b/Devoir.xlsx", "/a/b/Devoir.xlsx.tmp"},
        {"/a/projet.ng.json", "/a/projet.ng.json.tmp"},
        {"/a/notes", "/a/notes.tmp"},
        {"notes", "notes.tmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(temporary_path_for(c.destination), fs::path(c.temporary)) << c.destination;
    }
}

TEST(ReplaceFile, CreatesThenReplacesWholeLeavingNoTemporary) {
    TempDir dir;
    const fs::path destination = dir / "projet.ng.json";
    replace_file_with_bytes(destination, "a long first content\n");
    EXPECT_EQ(read_file(destination), "a long first content\n");
    replace_file_with_bytes(destination, "short");
    expect_untouched(destination, "short");
    replace_file_with_bytes(destination, "");
    expect_untouched(destination, "");
}

TEST(ReplaceFile, CallbackWritesTheCreatedFileAndItsFailurePassesOnUnchanged) {
    TempDir dir;
    const fs::path destination = dir / "Devoir.xlsx";
    write_file(destination, "former");
    replace_file(destination, [&](const fs::path& temporary) {
        EXPECT_TRUE(fs::equivalent(temporary, dir / "Devoir.xlsx.tmp"));
        EXPECT_TRUE(fs::is_regular_file(temporary));
        write_file(temporary, "new");
    });
    EXPECT_EQ(read_file(destination), "new");

    EXPECT_THROW(replace_file(destination,
                              [](const fs::path& temporary) {
                                  write_file(temporary, "half");
                                  throw std::logic_error("writer failed");
                              }),
                 std::logic_error);
    expect_untouched(destination, "new");
}

// Another program puts its own file at the temporary name while the content is written: the
// content still goes to the file that was created, and since the name no longer names it, the
// save fails rather than rename the other program's file over the destination.
TEST(ReplaceFile, FileSwappedAtTheTemporaryNameIsNeitherWrittenNorRenamed) {
    TempDir dir;
    const fs::path destination = dir / "devoir.ng.json";
    const fs::path temporary = temporary_path_for(destination);
    write_file(destination, "former");
    const std::string message = message_of([&] {
        replace_file(destination, [&](const fs::path& created) {
            fs::remove(temporary);
            write_file(temporary, "the other program's file");
            write_file(created, "new");
        });
    });
    EXPECT_EQ(message, "Le fichier « " + destination.string() +
                           " » est en cours d'enregistrement par un autre programme. Réessayez "
                           "dans un instant.");
    EXPECT_EQ(read_file(destination), "former");
    EXPECT_EQ(read_file(temporary), "the other program's file");
}

TEST(ReplaceFile, StaleTemporaryFileIsOverwrittenAndRemoved) {
    TempDir dir;
    const fs::path destination = dir / "notes";
    write_file(dir / "notes.tmp", "stale content that is longer than the new one");
    replace_file_with_bytes(destination, "new");
    expect_untouched(destination, "new");
}

TEST(ReplaceFile, TemporaryNameHoldingALinkNeverWritesThroughIt) {
    TempDir dir;
    const fs::path other = dir / "other.txt";
    write_file(other, "someone else's file");
    const fs::path destination = dir / "projet.ng.json";
    fs::create_symlink(other, dir / "projet.ng.json.tmp");

    replace_file_with_bytes(destination, "project");

    expect_untouched(destination, "project");
    EXPECT_EQ(read_file(other), "someone else's file");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination)));
}

TEST(ReplaceFile, TemporaryNameHoldingAFolderFailsAndKeepsTheFolder) {
    TempDir dir;
    const fs::path destination = dir / "notes.csv";
    write_file(destination, "former");
    fs::create_directory(dir / "notes.csv.tmp");
    write_file(dir / "notes.csv.tmp" / "keep.txt", "kept");

    EXPECT_EQ(message_of([&] { replace_file_with_bytes(destination, "new"); }),
              "Un dossier « " + (dir / "notes.csv.tmp").string() +
                  " » occupe le nom sous lequel Notagrille écrit d'abord « " +
                  destination.string() +
                  " ». Renommez ou déplacez ce dossier, ou choisissez un autre nom de fichier.");

    EXPECT_EQ(read_file(destination), "former");
    EXPECT_EQ(read_file(dir / "notes.csv.tmp" / "keep.txt"), "kept");
}

TEST(ReplaceFile, DestinationThatIsAFolderFails) {
    for (bool with_content : {false, true}) {
        TempDir dir;
        const fs::path destination = dir / "Devoir.xlsx";
        fs::create_directory(destination);
        if (with_content)
            write_file(destination / "inside.txt", "inside");

        EXPECT_EQ(
            message_of([&] { replace_file_with_bytes(destination, "new"); }),
            "« " + destination.string() + " » est un dossier. Choisissez un autre nom de fichier.");

        EXPECT_TRUE(fs::is_directory(destination));
        if (with_content) {
            EXPECT_EQ(read_file(destination / "inside.txt"), "inside");
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "Devoir.xlsx.tmp")));
    }
}

TEST(ReplaceFile, MissingFolderFailsAndIsNotCreated) {
    TempDir dir;
    const fs::path destination = dir / "absent" / "notes.csv";
    EXPECT_EQ(message_of([&] { replace_file_with_bytes(destination, "x"); }),
              "Le dossier où enregistrer « " + destination.string() +
                  " » n'existe pas. Choisissez un dossier existant.");
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST(ReplaceFile, FailedWriteKeepsTheFormerFile) {
    TempDir dir;
    const fs::path destination = dir / "projet.ng.json";
    write_file(destination, "former content");
    // 0: failed with the message of "File too large"; 1: reported success; 2: other message.
    const int outcome = notagrille::test::run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string message =
            message_of([&] { replace_file_with_bytes(destination, std::string(100000, 'x')); });
        if (message == "(no failure)")
            return 1;
        return message == system_error_message(EFBIG, destination, FileAction::write) ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
    expect_untouched(destination, "former content");
}

TEST(ReplaceFile, KeepsTheDestinationsPermissionBits) {
    TempDir dir;
    const fs::path destination = dir / "projet.ng.json";
    write_file(destination, "former");
    fs::permissions(destination, fs::perms(0640));
    replace_file_with_bytes(destination, "new");
    EXPECT_EQ(fs::status(destination).permissions() & fs::perms::mask, fs::perms(0640));

    const mode_t former_mask = umask(022);
    replace_file_with_bytes(dir / "fresh.csv", "new");
    umask(former_mask);
    EXPECT_EQ(fs::status(dir / "fresh.csv").permissions() & fs::perms::mask, fs::perms(0644));
}

// A umask that takes the owner's write permission away (0222) still lets a writer that opens
// the file by its path (the workbook's library) write it; the new file ends with the bits the
// umask gives, and replaces a former file of the same bits.
TEST(ReplaceFile, UmaskWithoutWritePermissionStillWritesByPath) {
    TempDir dir;
    const fs::path destination = dir / "Devoir.xlsx";
    const mode_t former_mask = umask(0222);
    const std::string first = message_of([&] {
        replace_file(destination, [](const fs::path& path) { write_file(path, "premier"); });
    });
    umask(former_mask);
    EXPECT_EQ(first, "(no failure)");
    EXPECT_EQ(read_file(destination), "premier");
    EXPECT_EQ(fs::status(destination).permissions() & fs::perms::mask, fs::perms(0444));
    // A file left read-only by the umask is the user's wish not to have it changed.
    EXPECT_EQ(message_of([&] { replace_file_with_bytes(destination, "second"); }),
              "Le fichier « " + destination.string() +
                  " » est en lecture seule. Retirez cette protection dans ses propriétés, ou "
                  "enregistrez sous un autre nom.");
    EXPECT_FALSE(fs::exists(temporary_path_for(destination)));
}

// The folder deleted or renamed while the content is written: the message says so, and the
// temporary file does not stay in the renamed folder.
TEST(ReplaceFile, FolderThatDisappearsDuringTheSave) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "renamed");
        TempDir dir;
        const fs::path folder = dir / "Exports";
        const fs::path moved = dir / "Ailleurs";
        fs::create_directory(folder);
        const fs::path destination = folder / "Devoir.xlsx";
        const std::string message = message_of([&] {
            replace_file(destination, [&](const fs::path& path) {
                write_file(path, "à moitié");
                if (deleted)
                    fs::remove_all(folder);
                else
                    fs::rename(folder, moved);
                write_file(path, "en entier");
            });
        });
        EXPECT_EQ(message, "Le dossier « " + folder.string() +
                               " » n'existe plus ou le disque a été retiré : « Devoir.xlsx » n'a "
                               "pas été enregistré. Vérifiez le dossier, puis enregistrez de "
                               "nouveau.");
        EXPECT_FALSE(fs::exists(folder));
        if (!deleted) {
            EXPECT_TRUE(fs::is_empty(moved));
        }
    }
}

// The teacher's shortcut on the desktop stays a link to the file in Documents, and the file
// there gets the new content, written and renamed in its own folder.
TEST(ReplaceFile, LinkedDestinationHasItsFinalTargetReplaced) {
    const struct {
        const char* name;
        bool relative;
        bool through_second_link;
        bool target_exists;
    } cases[] = {
        {"absolute link", false, false, true},
        {"relative link", true, false, true},
        {"link to a link", true, true, true},
        {"link to a file not yet written", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir / "Bureau");
        fs::create_directories(dir / "Documents" / "Maths");
        const fs::path target = dir / "Documents" / "Maths" / "devoir.ng.json";
        if (c.target_exists) {
            write_file(target, "former");
            fs::permissions(target, fs::perms(0640));
        }
        fs::path pointed = c.relative ? fs::path("../Documents/Maths/devoir.ng.json") : target;
        if (c.through_second_link) {
            fs::create_symlink("Maths/devoir.ng.json", dir / "Documents" / "lien.ng.json");
            pointed = "../Documents/lien.ng.json";
        }
        const fs::path link = dir / "Bureau" / "devoir.ng.json";
        fs::create_symlink(pointed, link);

        EXPECT_EQ(notagrille::final_target_of(link).lexically_normal(), target);
        replace_file_with_bytes(link, "new");

        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), pointed);
        EXPECT_EQ(read_file(target), "new");
        if (c.target_exists) {
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0640));
        }
        for (const fs::path& folder : {dir / "Bureau", dir / "Documents" / "Maths"}) {
            for (const auto& entry : fs::directory_iterator(folder))
                EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        }
    }
}

// A read-only file, a pipe and a socket at the destination: each is refused with its message
// and stays as it was.
TEST(ReplaceFile, RefusesWhatMustNotBeReplacedByAFile) {
    TempDir dir;
    const fs::path read_only = dir / "protege.ng.json";
    write_file(read_only, "former");
    fs::permissions(read_only, fs::perms(0444));
    const fs::path pipe = dir / "tube.xlsx";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const fs::path socket_path = dir / "prise.csv";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::string special =
        " » n'est pas un fichier ordinaire (périphérique, tube ou "
        "socket) et ne peut pas être remplacé. Choisissez un autre nom "
        "de fichier.";
    const struct {
        fs::path destination;
        std::string message;
    } cases[] = {
        {read_only, "Le fichier « " + read_only.string() +
                        " » est en lecture seule. Retirez cette protection dans ses "
                        "propriétés, ou enregistrez sous un autre nom."},
        {pipe, "« " + pipe.string() + special},
        {socket_path, "« " + socket_path.string() + special},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of([&] { replace_file_with_bytes(c.destination, "new"); }), c.message);
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_path_for(c.destination))));
    }
    close(listener);
    EXPECT_EQ(read_file(read_only), "former");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(socket_path)));
}

// The system allows names of 255 bytes: a name that fits while its ".tmp" sibling does not is
// told apart from a name that does not fit at all.
TEST(ReplaceFile, NameTooLongForItsTemporarySibling) {
    TempDir dir;
    for (const size_t length : {251u, 252u, 255u, 256u}) {
        SCOPED_TRACE(length);
        const fs::path destination = dir / std::string(length, 'n');
        const std::string message =
            message_of([&] { replace_file_with_bytes(destination, "new"); });
        if (length == 251) {
            EXPECT_EQ(message, "(no failure)");
        } else if (length == 256) {
            EXPECT_EQ(message, system_error_message(ENAMETOOLONG, destination, FileAction::write));
        } else {
            EXPECT_EQ(message, "Le nom du fichier « " + destination.string() +
                                   " » est trop long : Notagrille l'écrit d'abord sous le même "
                                   "nom suivi de « .tmp », qui dépasserait la limite du système "
                                   "(255 octets). Choisissez un nom plus court.");
        }
    }
}

// ---- two writers of one destination -------------------------------------------------------

namespace {

std::string busy_message(const fs::path& destination) {
    return "Le fichier « " + destination.string() +
           " » est en cours d'enregistrement par un autre programme. Réessayez dans un instant.";
}

// A one-way signal between two threads or two processes: a pipe.
class Signal {
  public:
    Signal() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Signal() {
        close(fds_[0]);
        close(fds_[1]);
    }
    void give() const { EXPECT_EQ(::write(fds_[1], "x", 1), 1); }
    void wait() const {
        char c;
        EXPECT_EQ(::read(fds_[0], &c, 1), 1);
    }

  private:
    int fds_[2];
};

}  // namespace

// One thread is inside its write when the other saves the same file: the second fails at once,
// without disturbing the first, whose content lands; once the first is done, saving works again.
TEST(ReplaceFile, SecondThreadSavingTheSameFileIsToldItIsBusy) {
    TempDir dir;
    const fs::path destination = dir / "devoir.ng.json";
    write_file(destination, "former");
    Signal writing, second_done;
    std::string first_message;
    std::thread first([&] {
        first_message = message_of([&] {
            replace_file(destination, [&](const fs::path& temporary) {
                write_file(temporary, "first, half");
                writing.give();
                second_done.wait();
                write_file(temporary, "first, whole");
            });
        });
    });
    writing.wait();
    EXPECT_EQ(message_of([&] { replace_file_with_bytes(destination, "second"); }),
              busy_message(destination));
    second_done.give();
    first.join();
    EXPECT_EQ(first_message, "(no failure)");
    expect_untouched(destination, "first, whole");

    replace_file_with_bytes(destination, "third");
    expect_untouched(destination, "third");
}

// The same between two processes, one of them holding the temporary file, then the two racing
// with no synchronisation over many rounds: the destination always ends whole, holding the
// content of a writer that reported success, and a writer that did not succeed was told that
// the file was being saved by another program.
TEST(ReplaceFile, TwoProcessesSavingTheSameFile) {
    TempDir dir;
    const fs::path destination = dir / "Devoir.csv";
    write_file(destination, "former");
    {
        Signal writing, parent_done;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            replace_file(destination, [&](const fs::path& temporary) {
                write_file(temporary, "child");
                writing.give();
                parent_done.wait();
            });
            _exit(0);
        }
        writing.wait();
        EXPECT_EQ(message_of([&] { replace_file_with_bytes(destination, "parent"); }),
                  busy_message(destination));
        parent_done.give();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        expect_untouched(destination, "child");
    }

    // Contents of 256 KB written in many pieces, by path, leave a wide window for the race.
    const auto content_of = [](char letter) { return std::string(256 * 1024, letter); };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Signal start;
        pid_t children[2];
        for (int i = 0; i < 2; ++i) {
            children[i] = fork();
            ASSERT_GE(children[i], 0);
            if (children[i] == 0) {
                start.wait();
                const std::string content = content_of(i == 0 ? 'a' : 'b');
                // 0: success; 1: told the file is busy; 2: any other outcome.
                const std::string message = message_of([&] {
                    replace_file(destination, [&](const fs::path& temporary) {
                        std::ofstream out(temporary, std::ios::binary);
                        for (size_t at = 0; at < content.size(); at += 4096)
                            out.write(content.data() + at, 4096).flush();
                    });
                });
                _exit(message == "(no failure)" ? 0 : message == busy_message(destination) ? 1 : 2);
            }
        }
        start.give();
        start.give();
        int outcomes[2];
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
            ASSERT_TRUE(WIFEXITED(status));
            outcomes[i] = WEXITSTATUS(status);
            EXPECT_NE(outcomes[i], 2);
        }
        const std::string landed = read_file(destination);
        const int winner = landed == content_of('a') ? 0 : landed == content_of('b') ? 1 : -1;
        ASSERT_NE(winner, -1) << "the destination holds neither content whole";
        EXPECT_EQ(outcomes[winner], 0) << "the content that landed was reported as failed";
        // Both may succeed only one after the other, the later one's content landing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_path_for(destination))));
    }
}

// Stopped by Ctrl-C or a stop request in the middle of a save, a program that asked for it
// removes its temporary file; the destination keeps its former content.
TEST(ReplaceFile, SignalInTheMiddleOfASaveRemovesTheTemporaryFile) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        TempDir dir;
        const fs::path destination = dir / "Devoir.xlsx";
        write_file(destination, "former");
        Signal writing;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            notagrille::remove_temporary_files_on_signals();
            replace_file(destination, [&](const fs::path& temporary) {
                write_file(temporary, "half");
                writing.give();
                for (;;)
                    pause();
            });
            _exit(0);
        }
        writing.wait();
        ASSERT_TRUE(fs::exists(temporary_path_for(destination)));
        kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
        expect_untouched(destination, "former");
    }
}
