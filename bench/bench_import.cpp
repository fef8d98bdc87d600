// Importing a full class: 500 students from Excel's Windows-1252 ";" CSV, from an xlsx workbook
// (shared strings, as libxlsxwriter writes them) and from an .ods document. The same lists at the
// legal limits (a 20 MB CSV, 56,001 rows of a workbook) give the same 500 students: reading stops
// there, so they should cost little more than the 500-row files. Each row reports the peak memory
// of one import (peak_MB), measured in a child process.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/lists/student_import.h"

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

// The same names in Windows-1252: È is C8, É is C9, é is E9. Rows go on past the 500th student up
// to `size` bytes.
fs::path windows_1252_csv(const std::string& name, std::uintmax_t size) {
    const fs::path path = bench_folder() / name;
    std::ofstream out(path, std::ios::binary);
    out << "Nom;Pr\xe9nom;Classe;N\xe9(e) le\r\n";
    std::uintmax_t written = 0;
    for (int i = 1; i <= MAX_STUDENTS || written + 128 < size; ++i) {
        const std::string row = "LEF\xc8VRE-DUPR\xc9 " + std::to_string(i) + ";\xc9l\xe9onore " +
                                std::to_string(i) + ";3e A;01/02/2011\r\n";
        out << row;
        written += row.size();
    }
    return path;
}

// A header row and `students` rows.
fs::path workbook(const std::string& name, int students) {
    const fs::path path = bench_folder() / name;
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Nom", nullptr);
    worksheet_write_string(sheet, 0, 1, "Prénom", nullptr);
    worksheet_write_string(sheet, 0, 2, "Classe", nullptr);
    for (int i = 1; i <= students; ++i) {
        worksheet_write_string(sheet, i, 0, last_name(i).c_str(), nullptr);
        worksheet_write_string(sheet, i, 1, first_name(i).c_str(), nullptr);
        worksheet_write_string(sheet, i, 2, "3e A", nullptr);
    }
    workbook_close(book);
    return path;
}

std::string ods_cell(const std::string& text) {
    return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\">"
           "<text:p>" +
           text + "</text:p></table:table-cell>";
}

// The same list as LibreOffice saves it: a content.xml with one table.
fs::path ods_document(const std::string& name, int students) {
    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Feuille1\">"
        "<table:table-column table:number-columns-repeated=\"3\"/><table:table-row>" +
        ods_cell("Nom") + ods_cell("Prénom") + ods_cell("Classe") + "</table:table-row>";
    for (int i = 1; i <= students; ++i) {
        content += "<table:table-row>" + ods_cell(last_name(i)) + ods_cell(first_name(i)) +
                   ods_cell("3e A") + "</table:table-row>";
    }
    content += "</table:table></office:spreadsheet></office:body></office:document-content>";
    const fs::path path = bench_folder() / name;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    const std::string mimetype = "application/vnd.oasis.opendocument.spreadsheet";
    zip_file_add(zip, "mimetype", zip_source_buffer(zip, mimetype.data(), mimetype.size(), 0), 0);
    zip_file_add(zip, "content.xml", zip_source_buffer(zip, content.data(), content.size(), 0), 0);
    zip_close(zip);
    return path;
}

long status_kilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == field) {
            long value = 0;
            status >> value;
            return value;
        }
    }
    return 0;
}

// Peak memory growth of one import, in megabytes, in a child process whose peak is reset first,
// so that the fixtures the benchmark built do not count.
double import_peak_megabytes(const fs::path& path) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kilobytes("VmRSS:");
        import_students(path);
        const double megabytes = (status_kilobytes("VmHWM:") - before) / 1024.0;
        const ssize_t written = write(pipe_ends[1], &megabytes, sizeof megabytes);
        _exit(written == sizeof megabytes ? 0 : 1);
    }
    close(pipe_ends[1]);
    double megabytes = -1;
    if (read(pipe_ends[0], &megabytes, sizeof megabytes) != sizeof megabytes)
        megabytes = -1;
    close(pipe_ends[0]);
    waitpid(pid, nullptr, 0);
    return megabytes;
}

void run_import(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        ImportResult result = import_students(path);
        if (result.students.size() != MAX_STUDENTS)
            state.SkipWithError("the import did not give 500 students");
        benchmark::DoNotOptimize(result);
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / (1024 * 1024);
    state.counters["peak_MB"] = import_peak_megabytes(path);
}

void BM_ImportWindows1252Csv(benchmark::State& state) {
    run_import(state, windows_1252_csv("classe.csv", 0));
}
void BM_ImportWindows1252CsvAtSizeLimit(benchmark::State& state) {
    run_import(state, windows_1252_csv("classe_20_mo.csv", MAX_LIST_FILE_BYTES));
}
void BM_ImportXlsx(benchmark::State& state) {
    run_import(state, workbook("classe.xlsx", MAX_STUDENTS));
}
void BM_ImportXlsxOf56001Rows(benchmark::State& state) {
    run_import(state, workbook("classe_56001.xlsx", 56000));
}
void BM_ImportOds(benchmark::State& state) {
    run_import(state, ods_document("classe.ods", MAX_STUDENTS));
}
void BM_ImportOdsOf56001Rows(benchmark::State& state) {
    run_import(state, ods_document("classe_56001.ods", 56000));
}

BENCHMARK(BM_ImportWindows1252Csv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWindows1252CsvAtSizeLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXlsxOf56001Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOdsOf56001Rows)->Unit(benchmark::kMillisecond);

}  // namespace
