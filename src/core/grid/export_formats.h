#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/model/models.h"

namespace notagrille {

// The text to write as one CSV field: NUL removed, trimmed, formula prefixes neutralised.
std::string safe_delimited_text(std::string_view value);

// Writes the flat CSV grid of the project to `destination`: a heading row naming every column
// ("Nom", "Prénom", one per question, one total per exercise, the overall total), then the
// names of every student of effective_students() with one empty field per other column. UTF-8
// with a byte-order mark, ";" between fields, CR LF after every record, fields quoted only when
// they hold ";", '"', CR or LF. Written under the replacement rule; the folder is not created
// and must exist. Throws Error("Export impossible :\n- …") for an invalid project before
// writing anything, and Error with the system's text when the file cannot be written.
void export_csv(const Project& project, const std::filesystem::path& destination);

// Where and how the Numbers conversion runs; tests pass fake commands.
struct NumbersPlatform {
    bool is_macos = false;
    std::filesystem::path numbers_app = "/Applications/Numbers.app";
    std::string osascript = "osascript";
    std::string open = "open";
    std::chrono::milliseconds query_timeout{15000};
    std::chrono::milliseconds open_timeout{15000};
    std::chrono::milliseconds conversion_timeout{120000};
    // The real platform of this machine.
    static NumbersPlatform system();
};

// Yes only on macOS with something at the platform's Numbers application path.
bool numbers_is_available(const NumbersPlatform& platform = NumbersPlatform::system());

// Has Numbers convert the project's correction workbook into a Numbers document at
// `destination`: the workbook is written into a temporary "notagrille_…" folder, opened in
// Numbers with `open`, saved by an AppleScript run through `osascript` with its header rows,
// header columns and footer row set, checked to hold a table, then put in place. The
// destination is touched only after every check has passed, and an existing one is kept aside
// until the new document is in place, so that a failed copy or move gives it back. The
// temporary folder is removed in every case. Throws Error with the message to show: Numbers
// unavailable, the workbook's refusal of an invalid project, the messages of
// _numbers_conversion_error, the refusal of `open`, a document without a table, a child
// process that cannot start or exceeds its time limit, or a file-system failure.
void export_numbers(const Project& project, const std::filesystem::path& destination,
                    const NumbersPlatform& platform = NumbersPlatform::system());

// Yes when `path` holds a Numbers document with a table: a zip file with a member whose name
// starts with "Index/Tables/", or a package folder with a non-empty "Index/Tables" folder.
// No on any other content and on any error.
bool _numbers_document_has_tables(const std::filesystem::path& path);

// The message for a failed script run, from its error output: the permission message when the
// output mentions "-1743", "not authorized" or "non autorisé" in any case, the general one
// otherwise, each followed by the trimmed output as detail.
std::string _numbers_conversion_error(std::string_view error_output);

// The two AppleScript scripts run through osascript: the front-document query and the
// conversion (its run handler takes the previous front document's id and the target path).
extern const char* const NUMBERS_QUERY_SCRIPT;
extern const char* const NUMBERS_CONVERSION_SCRIPT;

}  // namespace notagrille
