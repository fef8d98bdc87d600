#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/error.h"
#include "core/file_replace.h"
#include "core/run_in_child.h"
#include "core/test_util.h"

namespace fs = std::filesystem;
using notagrille::Error;
using notagrille::replace_file;
using notagrille::replace_file_with_bytes;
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

TEST(ReplaceFile, CallbackWritesByPathAndItsFailurePassesOnUnchanged) {
    TempDir dir;
    const fs::path destination = dir / "Devoir.xlsx";
    write_file(destination, "former");
    replace_file(destination, [&](const fs::path& temporary) {
        EXPECT_EQ(temporary, dir / "Devoir.xlsx.tmp");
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

    EXPECT_EQ(message_of([&] { replace_file_with_bytes(destination, "new"); }), "Is a directory");

    EXPECT_EQ(read_file(destination), "former");
    EXPECT_EQ(read_file(dir / "notes.csv.tmp" / "keep.txt"), "kept");
}

TEST(ReplaceFile, DestinationThatIsAFolderFailsWithTheSystemText) {
    for (bool with_content : {false, true}) {
        TempDir dir;
        const fs::path destination = dir / "Devoir.xlsx";
        fs::create_directory(destination);
        if (with_content)
            write_file(destination / "inside.txt", "inside");

        EXPECT_EQ(message_of([&] { replace_file_with_bytes(destination, "new"); }),
                  "Is a directory");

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
              "No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST(ReplaceFile, FailedWriteKeepsTheFormerFile) {
    TempDir dir;
    const fs::path destination = dir / "projet.ng.json";
    write_file(destination, "former content");
    // 0: failed with the system's "File too large"; 1: reported success; 2: other message.
    const int outcome = notagrille::test::run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string message =
            message_of([&] { replace_file_with_bytes(destination, std::string(100000, 'x')); });
        if (message == "(no failure)")
            return 1;
        return message == "File too large" ? 0 : 2;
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
