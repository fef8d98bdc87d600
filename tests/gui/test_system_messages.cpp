// The system's refusals as the window shows them: opening, saving and exporting to places that
// fail, each answered by an error box whose message names the file and says what to do.

#include <sys/stat.h>
#include <QComboBox>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/platform/system_error.h"
#include "core/storage/storage.h"
#include "gui_fixture.h"

namespace notagrille::test {
namespace {

namespace fs = std::filesystem;

class SystemMessageTest : public AppTest {
  protected:
    // Expects the error box with that title and message.
    void expect_error(const QString& title, const std::string& message) {
        // The box opens later, while the application handles a command, so title and message are
        // captured by value: the references passed in may name temporaries that are gone by then.
        dialogs->expect({"error", {}, [title, message](const DialogCall& call) {
                             EXPECT_EQ(call.title, title);
                             EXPECT_EQ(call.message.toStdString(), message);
                         }});
    }
};

TEST_F(SystemMessageTest, OpenSaveAndExportFailuresNameTheFileAndSayWhatToDo) {
    const fs::path base = home.path();
    const fs::path plain_file = base / "fichier";
    // A regular file, so a path that goes through it as if it were a folder fails with ENOTDIR.
    std::ofstream(plain_file) << "pas un dossier";
    const fs::path read_only = base / "protege.ng.json";
    std::ofstream(read_only) << "{}";
    fs::permissions(read_only, fs::perms(0444));
    const fs::path broken = base / "abime.ng.json";
    std::ofstream(broken) << "{\n  \"title\": \"Devoir\",\n}\n";
    const fs::path pipe = base / "tube.xlsx";
    // Opening a named pipe for writing normally blocks until a reader opens the other end, so an
    // export that simply opened it would hang here instead of failing.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const std::string read_only_message =
        " » est en lecture seule. Retirez cette protection dans ses propriétés, ou enregistrez "
        "sous un autre nom.";

    const struct {
        const char* name;
        fs::path path;
        std::string message;
    } saves[] = {
        {"under a file", plain_file / "devoir.ng.json",
         system_error_message(ENOTDIR, plain_file / "devoir.ng.json", FileAction::write)},
        {"a folder", base, system_error_message(EISDIR, base, FileAction::write)},
        {"read-only", read_only, "Le fichier « " + read_only.string() + read_only_message},
    };
    // Both answers are queued before save_project() runs, in the order the dialogs appear: the
    // file choice, then the error box. The false result tells the caller that nothing was saved.
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        dialogs->expect_save_file(qpath(save.path));
        expect_error("Enregistrement impossible", save.message);
        EXPECT_FALSE(app->save_project());
    }

    const struct {
        const char* format;
        fs::path path;
        std::string message;
    } exports[] = {
        {"CSV (.csv)", base / "absent" / "notes.csv",
         system_error_message(ENOENT, base / "absent" / "notes.csv", FileAction::write)},
        {"Excel (.xlsx)", plain_file / "Devoir.xlsx",
         system_error_message(ENOTDIR, plain_file / "Devoir.xlsx", FileAction::write)},
        {"Excel (.xlsx)", pipe,
         "« " + pipe.string() +
             " » n'est pas un fichier ordinaire (périphérique, tube ou socket) et ne peut pas "
             "être remplacé. Choisissez un autre nom de fichier."},
    };
    for (const auto& exported : exports) {
        SCOPED_TRACE(exported.path.string());
        // The format has to match an entry of the combo box exactly: findText() gives -1 for an
        // unknown text, which would clear the selection instead of choosing a format.
        export_format_combo(app)->setCurrentIndex(
            export_format_combo(app)->findText(exported.format));
        dialogs->expect_save_file(qpath(exported.path));
        expect_error("Export impossible", exported.message);
        app->export_current_format();
    }

    // The list holds copies of both paths for the length of the loop, so the temporary built for
    // the absent file stays valid.
    for (const fs::path& opened : {broken, base / "absent.ng.json"}) {
        SCOPED_TRACE(opened.string());
        dialogs->expect_open_file(qpath(opened));
        expect_error("Ouverture impossible",
                     opened == broken
                         ? "Le fichier « " + broken.string() +
                               " » est endommagé ou n'est pas un projet Notagrille (erreur de "
                               "syntaxe JSON ligne 3, colonne 1). Ouvrez un autre fichier ou une "
                               "copie de sauvegarde."
                         : system_error_message(ENOENT, opened, FileAction::read));
        app->open_project();
    }
    // An empty script proves that the expected boxes really opened; a failure passed over in
    // silence would leave its entry here.
    EXPECT_TRUE(dialogs->script.empty());
}

}  // namespace
}  // namespace notagrille::test
