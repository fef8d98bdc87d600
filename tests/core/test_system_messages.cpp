// The messages a teacher reads when the system refuses: the wording for each error number, and
// notagrille-cli meeting each failure for real (missing files and folders, permissions, folders
// and files in the way, long names, special files, full or read-only disks, a second writer, a
// stop request), with the library's own chatter kept off the terminal.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/model/models.h"
#include "core/platform/file_replace.h"
#include "core/platform/system_error.h"
#include "core/run_in_child.h"
#include "core/storage/storage.h"
#include "core/test_util.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn below so that the
// child gets the test's own environment.
extern char** environ;

namespace fs = std::filesystem;
using notagrille::FileAction;
using notagrille::system_error_message;
using notagrille::test::read_file;
using notagrille::test::run_command;
using notagrille::test::TempDir;
using notagrille::test::write_file;

TEST(SystemErrorMessage, NamesTheFileAndSaysWhatToDo) {
    // A path used for its text alone: the test creates no such file.
    const fs::path file = "/home/prof/Devoirs/devoir.ng.json";
    const std::string named = "« /home/prof/Devoirs/devoir.ng.json »";
    // The same number can need different advice for reading and for writing: ENOENT means the file
    // is not there when reading, but its folder is not there when saving. EPROTO stands for the
    // numbers without wording of their own; its message shows the number, built with
    // std::to_string because the values differ between systems.
    const struct {
        int error_number;
        FileAction action;
        std::string message;
    } cases[] = {
        {ENOENT, FileAction::read,
         "Le fichier " + named +
             " est introuvable. Vérifiez son nom et le dossier où il se trouve."},
        {EACCES, FileAction::read,
         "Vous n'avez pas l'autorisation de lire " + named +
             ". Demandez l'accès à son propriétaire ou ouvrez-en une copie."},
        {EISDIR, FileAction::read,
         named + " est un dossier et non un fichier. Choisissez un fichier."},
        {ENOTDIR, FileAction::read,
         "Le chemin " + named +
             " passe par un fichier comme s'il s'agissait d'un dossier. Vérifiez le chemin."},
        {ENAMETOOLONG, FileAction::read,
         "Le nom " + named +
             " est trop long pour le système. Raccourcissez le nom du fichier ou de ses dossiers."},
        {EIO, FileAction::read,
         "Le disque a signalé une erreur de lecture ou d'écriture : " + named +
             " n'a pas pu être lu. Vérifiez le disque ou la clé, puis réessayez, ou utilisez un "
             "autre disque."},
        {ELOOP, FileAction::read,
         "Le chemin " + named +
             " passe par trop de liens symboliques (sans doute un lien qui mène à lui-même). "
             "Vérifiez le chemin."},
        {EMFILE, FileAction::read,
         "Trop de fichiers sont ouverts en même temps : " + named +
             " n'a pas pu être lu. Fermez d'autres programmes ou fenêtres, puis réessayez."},
        {ENXIO, FileAction::read,
         "Le périphérique de " + named +
             " est introuvable ou a été retiré : le fichier n'a pas pu être lu. Rebranchez-le, "
             "puis réessayez."},
        {EPROTO, FileAction::read,
         named + " n'a pas pu être lu (erreur du système n° " + std::to_string(EPROTO) +
             "). Réessayez, ou utilisez un autre fichier."},
        {ENOENT, FileAction::write,
         "Le dossier où enregistrer " + named + " n'existe pas. Choisissez un dossier existant."},
        {EACCES, FileAction::write,
         "Vous n'avez pas l'autorisation d'enregistrer " + named +
             ". Choisissez un dossier où vous pouvez écrire, par exemple vos Documents."},
        {EROFS, FileAction::write,
         "Le disque de " + named +
             " est en lecture seule. Enregistrez sur un autre disque ou dans un autre dossier."},
        {ENOSPC, FileAction::write,
         "Le disque est plein : " + named +
             " n'a pas pu être enregistré. Libérez de la place ou enregistrez sur un autre "
             "disque."},
        {EDQUOT, FileAction::write,
         "Votre quota d'espace disque est atteint : " + named +
             " n'a pas pu être enregistré. Supprimez des fichiers dont vous n'avez plus besoin ou "
             "enregistrez sur un autre disque."},
        {EISDIR, FileAction::write, named + " est un dossier. Choisissez un autre nom de fichier."},
        {ENOTDIR, FileAction::write,
         "Le chemin " + named +
             " passe par un fichier comme s'il s'agissait d'un dossier. Choisissez un autre "
             "dossier."},
        {ENAMETOOLONG, FileAction::write,
         "Le nom " + named + " est trop long pour le système. Choisissez un nom plus court."},
        {EEXIST, FileAction::write,
         named + " n'a pas pu être créé : un élément du même nom existe déjà. Choisissez un autre "
                 "nom."},
        {EIO, FileAction::write,
         "Le disque a signalé une erreur de lecture ou d'écriture : " + named +
             " n'a pas pu être enregistré. Vérifiez le disque ou la clé, puis réessayez, ou "
             "utilisez un autre disque."},
        {EFBIG, FileAction::write,
         named + " n'a pas pu être enregistré : il dépasse la taille de fichier que ce disque ou "
                 "le système accepte. Utilisez un autre disque."},
        {ENFILE, FileAction::write,
         "Trop de fichiers sont ouverts en même temps : " + named +
             " n'a pas pu être enregistré. Fermez d'autres programmes ou fenêtres, puis "
             "réessayez."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(system_error_message(c.error_number, file, c.action), c.message);
    }
    // EPERM reads as EACCES: to the teacher, both are a refusal.
    for (const FileAction action : {FileAction::read, FileAction::write}) {
        // Compared with the EACCES message, whose wording the table has already checked, so the
        // text is written out once.
        EXPECT_EQ(system_error_message(EPERM, file, action),
                  system_error_message(EACCES, file, action));
    }
}

// ---- through notagrille-cli -----------------------------------------------------------------

namespace {

// notagrille-cli, as the nobody user when the tests run as the administrator (whom no permission
// stops; the files and folders meant to be out of reach grant nothing to anyone), with the fault
// library preloaded when a failure must be injected.
struct CliRun {
    // The cases below fill this struct by position: {true} changes the user, and {false, "ENOSPC",
    // 1, "fwrite"} injects a fault into one kind of call.
    bool as_other_user = false;
    // Given either as a number in text or as a name: the cases use both std::to_string(ENOSPC) and
    // "ENOSPC".
    std::string fault_errno;  // NG_FAULT_ERRNO; empty: no fault library
    long fault_at = 1;        // NG_FAULT_FAIL_AT
    std::string fault_ops;    // NG_FAULT_OPS
};

// Builds a chain of programs in which each one runs the words after it: setpriv, then env, then
// notagrille-cli. The order matters: with env after setpriv, the preloaded library is set for
// notagrille-cli and not for setpriv.
std::vector<std::string> cli_argv(const CliRun& run, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    // An ordinary user is already bound by permissions, and could not switch to another user
    // anyway.
    if (run.as_other_user && geteuid() == 0) {
        // Root's supplementary groups would otherwise stay with the process and could still open
        // group permissions to it.
        argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    if (!run.fault_errno.empty()) {
        // The library path is joined to "LD_PRELOAD=" by literal concatenation, so the macro must
        // expand to a string literal. AddressSanitizer normally refuses to start when another
        // library is loaded ahead of its runtime; the ASAN_OPTIONS entry turns that check off.
        // NG_FAULT_OPS is passed even when fault_ops is empty.
        argv.insert(
            argv.end(),
            {"/usr/bin/env", "LD_PRELOAD=" NOTAGRILLE_FAULT_LIBRARY,
             "ASAN_OPTIONS=verify_asan_link_order=0", "NG_FAULT_ERRNO=" + run.fault_errno,
             "NG_FAULT_FAIL_AT=" + std::to_string(run.fault_at), "NG_FAULT_OPS=" + run.fault_ops});
    }
    argv.push_back(NOTAGRILLE_CLI);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Gives the workbook plenty to write: 10 exercises of 25 questions make 250 questions, for 500
// named students.
std::string largest_project_text() {
    notagrille::Project project = notagrille::Project::default_project();
    project.exercises.assign(
        10, notagrille::Exercise{"EXERCICE", std::vector<notagrille::Question>(25)});
    project.student_mode = notagrille::MODE_NAMED;
    for (int s = 0; s < 500; ++s)
        project.students.emplace_back("NOM " + std::to_string(s), "Prénom");
    return notagrille::project_to_text(project);
}

}  // namespace

// Each failure a teacher meets, caused for real where a test can cause it, else injected into
// the system call that meets it: the command fails with exactly the message for it, naming the
// file, on one line.
TEST(CliSystemMessages, EachFailureGivesItsFrenchMessage) {
    TempDir dir;
    const fs::path project = dir / "devoir.ng.json";
    notagrille::save_project(notagrille::Project::default_project(), project);
    const fs::path folder = dir / "dossier";
    fs::create_directory(folder);
    const fs::path folder_csv = dir / "dossier.csv";
    fs::create_directory(folder_csv);
    const fs::path plain_file = dir / "fichier";
    write_file(plain_file, "un fichier, pas un dossier");
    const fs::path private_project = dir / "prive.ng.json";
    notagrille::save_project(notagrille::Project::default_project(), private_project);
    // Even the owner loses access, so the case fails the same way for an ordinary user running the
    // tests and for the user that setpriv switches to.
    fs::permissions(private_project, fs::perms::none);
    const fs::path locked = dir / "verrouille";
    fs::create_directory(locked);
    // The folder can still be entered and listed, but no file can be created in it.
    fs::permissions(locked, fs::perms(0555));
    const fs::path broken = dir / "abime.ng.json";
    // The comma after the title is left out. The parser notices at the next string, "palette", on
    // the third line: two spaces and nine characters with the quotes, so the token ends in column
    // 11, the position the message gives.
    write_file(broken, "{\n  \"title\": \"Contrôle\"\n  \"palette\": \"bleu\"\n}\n");
    const fs::path read_only = dir / "protege.csv";
    write_file(read_only, "ancien");
    // Replacing a file by rename needs write permission on its folder, not on the file, so the
    // system would not stop the export by itself. The protection has to be noticed beforehand, for
    // the administrator too, as this case does not change user.
    fs::permissions(read_only, fs::perms(0444));
    const fs::path pipe = dir / "tube.csv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // Placed one level down because the check after each run looks for .tmp entries directly in
    // dir, and the folder created here on purpose has that ending.
    const fs::path taken_temporary = dir / "sous" / "dest.xlsx";
    // Creates "sous" as well as a folder at the very name where the export wants its temporary
    // file.
    fs::create_directories(notagrille::temporary_path_for(taken_temporary));
    // 300 letters and the 8 of ".ng.json" make 308 bytes, well over the 255 a file name may have.
    const fs::path long_name = dir / (std::string(300, 'n') + ".ng.json");
    // 252 + 4 is 256 bytes, one above the limit, so the name itself is refused.
    const fs::path name_256 = dir / (std::string(252, 'n') + ".csv");
    // 249 + 4 is 253 bytes, which fits, but ".tmp" brings the temporary name to 257. This case
    // therefore gets its own message, which explains the added ending.
    const fs::path name_253 = dir / (std::string(249, 'n') + ".csv");
    // Expected texts come from the function tested above, so these cases check that the command
    // reports the right error number, action and path, not the wording again.
    const auto read_failure = [](int error_number, const fs::path& path) {
        return system_error_message(error_number, path, FileAction::read);
    };
    const auto write_failure = [](int error_number, const fs::path& path) {
        return system_error_message(error_number, path, FileAction::write);
    };
    const auto export_to = [&](const fs::path& output) {
        return std::vector<std::string>{"export", project.string(), output.string()};
    };

    // The cases share one folder and run in order. Several write to the same notes.csv or
    // copie.ng.json, which works because a failed run must leave nothing there; the checks after
    // the loop confirm it. Cases without a CliRun value meet the failure for real, {true} needs a
    // user whom permissions stop, and those with an errno have it injected. The pipe and /dev/zero
    // must be refused before any reading, since the first could block and the second never ends.
    const struct {
        const char* name;
        std::vector<std::string> args;
        CliRun run;
        std::string message;
    } cases[] = {
        {"missing project",
         {"validate", (dir / "absent.ng.json").string()},
         {},
         read_failure(ENOENT, dir / "absent.ng.json")},
        {"unreadable project",
         {"validate", private_project.string()},
         {true},
         read_failure(EACCES, private_project)},
        {"folder opened", {"validate", folder.string()}, {}, read_failure(EISDIR, folder)},
        {"path through a file",
         {"validate", (plain_file / "x.ng.json").string()},
         {},
         read_failure(ENOTDIR, plain_file / "x.ng.json")},
        {"name too long to open",
         {"validate", long_name.string()},
         {},
         read_failure(ENAMETOOLONG, long_name)},
        {"syntax error",
         {"validate", broken.string()},
         {},
         "Le fichier « " + broken.string() +
             " » est endommagé ou n'est pas un projet Notagrille (erreur de syntaxe JSON ligne 3, "
             "colonne 11). Ouvrez un autre fichier ou une copie de sauvegarde."},
        {"missing folder",
         export_to(dir / "absent" / "notes.csv"),
         {},
         write_failure(ENOENT, dir / "absent" / "notes.csv")},
        {"folder not writable",
         export_to(locked / "notes.csv"),
         {true},
         write_failure(EACCES, locked / "notes.csv")},
        {"destination is a folder", export_to(folder_csv), {}, write_failure(EISDIR, folder_csv)},
        {"folder under a file",
         {"resave", project.string(), (plain_file / "x.ng.json").string()},
         {},
         write_failure(ENOTDIR, plain_file / "x.ng.json")},
        {"name too long", export_to(name_256), {}, write_failure(ENAMETOOLONG, name_256)},
        {"name too long for its temporary sibling",
         export_to(name_253),
         {},
         "Le nom du fichier « " + name_253.string() +
             " » est trop long : Notagrille l'écrit d'abord sous le même nom suivi de « .tmp », "
             "qui dépasserait la limite du système (255 octets). Choisissez un nom plus court."},
        {"read-only destination",
         export_to(read_only),
         {},
         "Le fichier « " + read_only.string() +
             " » est en lecture seule. Retirez cette protection dans ses propriétés, ou "
             "enregistrez sous un autre nom."},
        {"pipe at the destination",
         export_to(pipe),
         {},
         "« " + pipe.string() +
             " » n'est pas un fichier ordinaire (périphérique, tube ou socket) et ne peut pas "
             "être remplacé. Choisissez un autre nom de fichier."},
        {"folder at the temporary name",
         export_to(taken_temporary),
         {},
         "Un dossier « " + notagrille::temporary_path_for(taken_temporary).string() +
             " » occupe le nom sous lequel Notagrille écrit d'abord « " + taken_temporary.string() +
             " ». Renommez ou déplacez ce dossier, ou choisissez un autre nom de fichier."},
        {"pipe as a class list",
         {"import-students", pipe.string()},
         {},
         "« " + pipe.string() +
             " » n'est pas un fichier ordinaire (périphérique, tube ou socket). Choisissez le "
             "fichier de la liste d'élèves."},
        {"device as a class list",
         {"import-students", "/dev/zero"},
         {},
         "« /dev/zero » n'est pas un fichier ordinaire (périphérique, tube ou socket). "
         "Choisissez le fichier de la liste d'élèves."},
        {"folder as a class list",
         {"import-students", folder_csv.string()},
         {},
         read_failure(EISDIR, folder_csv)},
        {"full disk",
         export_to(dir / "notes.csv"),
         {false, std::to_string(ENOSPC)},
         write_failure(ENOSPC, dir / "notes.csv")},
        {"quota reached",
         export_to(dir / "notes.csv"),
         {false, std::to_string(EDQUOT)},
         write_failure(EDQUOT, dir / "notes.csv")},
        {"read-only disk",
         {"resave", project.string(), (dir / "copie.ng.json").string()},
         {false, std::to_string(EROFS), 1, "rename"},
         write_failure(EROFS, dir / "copie.ng.json")},
        {"not permitted",
         {"resave", project.string(), (dir / "copie.ng.json").string()},
         {false, std::to_string(EPERM), 1, "rename"},
         write_failure(EPERM, dir / "copie.ng.json")},
        {"name taken",
         {"resave", project.string(), (dir / "copie.ng.json").string()},
         {false, std::to_string(EEXIST), 1, "rename"},
         write_failure(EEXIST, dir / "copie.ng.json")},
        {"any other failure",
         export_to(dir / "notes.csv"),
         {false, "EIO"},
         write_failure(EIO, dir / "notes.csv")},
        // libxlsxwriter prints its own "[ERROR]" lines when the disk fills under it.
        {"full disk under the workbook",
         export_to(dir / "Devoir.xlsx"),
         {false, "ENOSPC", 1, "fwrite"},
         write_failure(ENOSPC, dir / "Devoir.xlsx")},
    };
    for (const auto& c : cases) {
        // Adds the case name to any failure below, since the expectations are the same for all the
        // cases.
        SCOPED_TRACE(c.name);
        const auto result = run_command(cli_argv(c.run, c.args));
        EXPECT_EQ(result.status, 1);
        // The whole error stream must be this one line, so a line printed by a library would fail
        // the case just like a wrong message.
        EXPECT_EQ(result.errors, c.message + "\n");
        // A failed write must also clean up after itself. The iterator does not go into
        // subfolders.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
    // The refused export must leave the protected file's content as it was.
    EXPECT_EQ(read_file(read_only), "ancien");
    EXPECT_FALSE(fs::exists(dir / "notes.csv"));
    EXPECT_FALSE(fs::exists(dir / "copie.ng.json"));
}

// One notagrille-cli is stopped in the middle of writing its workbook while another exports to
// the same file: the second is told the file is being saved; a stop request or Ctrl-C then ends
// the first, which removes its temporary file, and the former workbook stays as it was.
TEST(CliSystemMessages, SecondWriterIsRefusedAndAStoppedExportLeavesNoTemporaryFile) {
    // Both signals run the full scenario in fresh folders, so the second round cannot profit from
    // files left by the first.
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        TempDir dir;
        TempDir log_dir;
        const fs::path project = dir / "devoir.ng.json";
        write_file(project, largest_project_text());
        const fs::path destination = dir / "Devoir.xlsx";
        // A normal export comes first, so that there is a former workbook to protect.
        ASSERT_EQ(
            run_command({NOTAGRILLE_CLI, "export", project.string(), destination.string()}).status,
            0);
        const std::string former = read_file(destination);
        const fs::path log = log_dir / "calls.log";

        // env replaces itself with notagrille-cli instead of starting a child, so the process id
        // obtained below is that of the export and the signal reaches it directly. The first word
        // is a full path because posix_spawn does not search PATH.
        const std::vector<std::string> argv = {"/usr/bin/env",
                                               "LD_PRELOAD=" NOTAGRILLE_FAULT_LIBRARY,
                                               "NG_FAULT_LOG=" + log.string(),
                                               "NG_FAULT_STALL_AT=2",
                                               "ASAN_OPTIONS=verify_asan_link_order=0",
                                               NOTAGRILLE_CLI,
                                               "export",
                                               project.string(),
                                               destination.string()};
        // posix_spawn wants an array of char pointers closed by a null pointer. They point into
        // the strings of argv, which must stay alive and unchanged until the call returns.
        std::vector<char*> words;
        for (const std::string& word : argv)
            words.push_back(const_cast<char*>(word.c_str()));
        words.push_back(nullptr);
        pid_t first = 0;
        ASSERT_EQ(posix_spawn(&first, words[0], nullptr, nullptr, words.data(), environ), 0);
        // Bounds the wait: if the export never gets that far, the loop ends after a minute and the
        // assertion after it fails instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits until the log has two line ends. The first and last positions are equal when there
        // is one, and both are npos when there is none; "a\nb\n" gives 1 and 3. The existence test
        // comes first so that a log not yet created is not read.
        while (!(fs::exists(log) && read_file(log).find('\n') != read_file(log).rfind('\n')) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The temporary file shows that the first export really is in the middle of writing;
        // without it the second run would meet no rival.
        ASSERT_TRUE(fs::exists(notagrille::temporary_path_for(destination)));

        // Runs without the fault library and ends before the signal is sent, so the first export
        // is still holding the file when the second one asks for it.
        const auto second =
            run_command({NOTAGRILLE_CLI, "export", project.string(), destination.string()});
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.errors,
                  "Le fichier « " + destination.string() +
                      " » est en cours d'enregistrement par un autre programme. Réessayez dans "
                      "un instant.\n");

        // Must come after the second export has finished, as the signal ends the run that blocks
        // it.
        kill(first, signal_number);
        int status = 0;
        // Blocks until the process has ended, so its clean-up is over before the files are looked
        // at, and no zombie is left.
        ASSERT_EQ(waitpid(first, &status, 0), first);
        // Removing the file and then leaving through exit() would not pass: the process must die
        // of the signal itself, which is how a parent such as a shell learns that it was
        // interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
        // symlink_status does not follow links, so even a dangling link at the temporary name
        // would count as something left behind.
        EXPECT_FALSE(fs::exists(fs::symlink_status(notagrille::temporary_path_for(destination))));
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not the bytes
        // of two workbooks.
        EXPECT_TRUE(read_file(destination) == former) << "the former workbook changed";
    }
}
