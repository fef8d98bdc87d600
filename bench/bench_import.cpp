// Importing a full class: 500 students from Excel's Windows-1252 ";" CSV and from an xlsx
// workbook (shared strings, as libxlsxwriter writes them).

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/student_import.h"

namespace {

using namespace notagrille;
namespace fs = std::filesystem;

// A temporary folder for the fixtures, removed at exit.
struct BenchFolder {
    fs::path path =
        fs::temp_directory_path() / ("notagrille_bench_import_" + std::to_string(getpid()));
    BenchFolder() { fs::create_directories(path); }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

fs::path bench_folder() {
    static const BenchFolder folder;
    return folder.path;
}

std::string last_name(int i) {
    return "LEFÈVRE-DUPRÉ " + std::to_string(i);
}
std::string first_name(int i) {
    return "Éléonore " + std::to_string(i);
}

// The same names in Windows-1252: È is C8, É is C9, é is E9.
fs::path windows_1252_csv() {
    const fs::path path = bench_folder() / "classe.csv";
    std::ofstream out(path, std::ios::binary);
    out << "Nom;Pr\xe9nom;Classe;N\xe9(e) le\r\n";
    for (int i = 1; i <= MAX_STUDENTS; ++i) {
        out << "LEF\xc8VRE-DUPR\xc9 " << i << ";\xc9l\xe9onore " << i << ";3e A;01/02/2011\r\n";
    }
    return path;
}

fs::path workbook() {
    const fs::path path = bench_folder() / "classe.xlsx";
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Nom", nullptr);
    worksheet_write_string(sheet, 0, 1, "Prénom", nullptr);
    worksheet_write_string(sheet, 0, 2, "Classe", nullptr);
    for (int i = 1; i <= MAX_STUDENTS; ++i) {
        worksheet_write_string(sheet, i, 0, last_name(i).c_str(), nullptr);
        worksheet_write_string(sheet, i, 1, first_name(i).c_str(), nullptr);
        worksheet_write_string(sheet, i, 2, "3e A", nullptr);
    }
    workbook_close(book);
    return path;
}

void run_import(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        ImportResult result = import_students(path);
        if (result.students.size() != MAX_STUDENTS)
            state.SkipWithError("the import did not give 500 students");
        benchmark::DoNotOptimize(result);
    }
}

void BM_ImportWindows1252Csv(benchmark::State& state) {
    run_import(state, windows_1252_csv());
}
void BM_ImportXlsx(benchmark::State& state) {
    run_import(state, workbook());
}

BENCHMARK(BM_ImportWindows1252Csv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond);

}  // namespace
