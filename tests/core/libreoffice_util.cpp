#include "libreoffice_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include "core/platform/process.h"

namespace notagrille::test {

namespace {

// The script stops its office after 240 s; this limit is only reached if the script hangs.
constexpr std::chrono::seconds script_time_limit{270};

}  // namespace

std::filesystem::path test_scripts() {
    return std::filesystem::path(NOTAGRILLE_TEST_DATA).parent_path() / "core";
}

bool libreoffice_present() {
    return program_exists("soffice") || program_exists("/usr/lib/libreoffice/program/soffice");
}

CommandResult run_libreoffice(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {DEBIAN_PYTHON, (test_scripts() / "libreoffice.py").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult run = run_process(argv, script_time_limit);
    return {run.exit_status, run.output, run.errors};
}

void libreoffice_convert(const std::filesystem::path& book, const std::filesystem::path& copy,
                         bool recalc, const std::string& input_filter) {
    std::vector<std::string> args = {"convert"};
    if (recalc)
        args.push_back("--recalc");
    if (!input_filter.empty())
        args.push_back("--infilter=" + input_filter);
    args.push_back(book.string());
    args.push_back(copy.string());
    const CommandResult result = run_libreoffice(args);
    EXPECT_EQ(result.status, 0) << result.errors;
}

std::vector<nlohmann::json> libreoffice_read(const std::vector<OfficeBook>& books) {
    std::vector<std::string> args = {"read"};
    for (const OfficeBook& book : books) {
        args.push_back(book.recalc ? "--recalc" : "--no-recalc");
        args.push_back(book.path.string());
    }
    const CommandResult result = run_libreoffice(args);
    EXPECT_EQ(result.status, 0) << result.errors;
    if (result.status != 0)
        return std::vector<nlohmann::json>(books.size(), nlohmann::json::object());
    return nlohmann::json::parse(result.output).get<std::vector<nlohmann::json>>();
}

std::vector<nlohmann::json> libreoffice_jobs(const std::string& script,
                                             const std::vector<std::vector<std::string>>& jobs) {
    std::vector<std::string> args = {"run", (test_scripts() / script).string()};
    for (const auto& job : jobs) {
        if (args.size() > 2)
            args.push_back("--");
        args.insert(args.end(), job.begin(), job.end());
    }
    const CommandResult result = run_libreoffice(args);
    EXPECT_EQ(result.status, 0) << result.errors;
    if (result.status != 0)
        return std::vector<nlohmann::json>(jobs.size(), nlohmann::json::object());
    return nlohmann::json::parse(result.output).get<std::vector<nlohmann::json>>();
}

std::optional<std::variant<double, std::string>> office_cell(const nlohmann::json& sheet,
                                                             const std::string& ref) {
    if (!sheet.contains(ref))
        return std::nullopt;
    const nlohmann::json& cell = sheet[ref];
    if (cell["e"] != 0)
        return std::string("#ERR" + cell["e"].dump());
    if (cell.value("empty", false))
        return std::string();
    // A number shows digits; a text shows itself, and its value is 0.
    const std::string shown = cell["s"];
    if (!shown.empty() &&
        (std::isdigit(static_cast<unsigned char>(shown.front())) || shown.front() == '-'))
        return cell["v"].get<double>();
    return shown;
}

}  // namespace notagrille::test
