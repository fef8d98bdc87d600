/*
 * Runs the `export` command of the command-line program as a separate process and judges it from
 * outside: exit status, error text and the files left on disk. The fixture gives each test its own
 * folder holding a saved default project, and the tests pass only the arguments that follow
 * `export`. Status 0 goes with a written file, 1 with an export refused or failed, 2 with a
 * malformed command line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/model/models.h"
#include "core/storage/storage.h"
#include "test_util.h"

namespace fs = std::filesystem;
using namespace notagrille;
using test::read_file;
using test::TempDir;

namespace {

class CliExport : public ::testing::Test {
  protected:
    void SetUp() override { save_project(Project::default_project(), project); }

    test::CommandResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {NOTAGRILLE_CLI, "export"});
        return test::run_command(args);
    }

    std::string reference_grid() const {
        return read_file(fs::path(NOTAGRILLE_TEST_DATA) / "default_project_grid.csv");
    }

    TempDir dir;
    // Built from `dir`, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path project = dir / "devoir.ng.json";
};

}  // namespace

TEST_F(CliExport, FormatFromTheOptionOrTheExtension) {
    // The upper-case extension checks that case is ignored when the format is taken from the name.
    auto result = run({project.string(), (dir / "grille.CSV").string()});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(read_file(dir / "grille.CSV"), reference_grid());

    result = run({"--format", "csv", project.string(), (dir / "grille.txt").string()});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(read_file(dir / "grille.txt"), reference_grid());

    // Nothing has created `sub`, so this export has to make the folder itself. An .xlsx file is a
    // ZIP archive, whose first two bytes are "PK".
    result = run({project.string(), (dir / "sub" / "notes.xlsx").string()});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(read_file(dir / "sub" / "notes.xlsx").substr(0, 2), "PK");
    EXPECT_TRUE(result.errors.empty());
}

TEST_F(CliExport, StudentsOptionUsesTheImportedListAsTheNamedClass) {
    test::write_file(dir / "classe.csv", "Nom;Prénom\nDUPONT;Jean\nMARTIN;Léa\n");
    const auto result = run(
        {project.string(), (dir / "g.csv").string(), "--students", (dir / "classe.csv").string()});
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::string grid = read_file(dir / "g.csv");
    // The 21 semicolons are the blank cells after the two names, 23 columns in all. Searching for
    // both rows joined, from the preceding line break, also fixes their order and that nothing
    // stands between them.
    const std::string tail = std::string(21, ';') + "\r\n";
    EXPECT_NE(grid.find("\r\nDUPONT;Jean" + tail + "MARTIN;Léa" + tail), std::string::npos) << grid;
    EXPECT_EQ(grid.find("NOM_1"), std::string::npos);

    test::write_file(dir / "vide.csv", "");
    const auto empty = run(
        {project.string(), (dir / "h.csv").string(), "--students", (dir / "vide.csv").string()});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.errors, "Aucun élève valide n'a été trouvé.\n");
    EXPECT_FALSE(fs::exists(dir / "h.csv"));
}

TEST_F(CliExport, RefusalsAndFailuresExitWithOne) {
    auto result = run({project.string(), (dir / "g.numbers").string()});
    EXPECT_EQ(result.status, 1);
#ifndef __APPLE__
    EXPECT_EQ(result.errors, "L'export Numbers nécessite macOS et l'application Numbers.\n");
#endif

    Project invalid = Project::default_project();
    // A project without exercises can still be saved, so the refusal comes from the export.
    invalid.exercises.clear();
    save_project(invalid, dir / "invalide.ng.json");
    result = run({(dir / "invalide.ng.json").string(), (dir / "g.csv").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, "Export impossible :\n- Ajoutez au moins un exercice.\n");

    result = run({(dir / "absent.ng.json").string(), (dir / "g.csv").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.errors.empty());

    result = run({project.string(), (dir / "absent" / "g.csv").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.errors.empty());
    // Covers the two earlier runs aimed at this path as well, the invalid project and the absent
    // one.
    EXPECT_FALSE(fs::exists(dir / "g.csv"));
}

TEST_F(CliExport, UsageErrorsExitWithTwo) {
    const std::string out = (dir / "g.csv").string();
    // `out` has a valid extension, so the rows using it fail only through what follows it. An
    // unknown extension such as .pdf is a usage error, unlike .numbers above, which is recognised
    // and ends with 1.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {project.string()},
        {project.string(), out, "extra"},
        {project.string(), (dir / "g.pdf").string()},
        {project.string(), (dir / "g").string()},
        {project.string(), out, "--format", "pdf"},
        {project.string(), out, "--format"},
        {project.string(), out, "--verbose"},
    };
    for (const auto& args : cases) {
        const auto result = run(args);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(args);
        EXPECT_NE(result.errors.find("Usage : notagrille-cli export"), std::string::npos)
            << result.errors;
    }
    // The one entry left is the project saved by `SetUp`: no case wrote a file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
