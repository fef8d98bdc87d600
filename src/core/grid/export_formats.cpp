/*
 * Turns a marking project into either a semicolon-separated CSV file or a Numbers document. The
 * CSV path checks the project, takes its headings from the grid layout, builds the whole text in
 * memory and writes it in one call. The Numbers path first writes the Excel workbook into a
 * private temporary folder, has Numbers open it and save it in its own format through AppleScript,
 * checks that the result contains tables, and only then swaps it in at the destination. The order
 * matters: failures before that swap leave the former document untouched, and the temporary folder
 * disappears when the function exits, by return or by exception.
 */
#include "core/grid/export_formats.h"

#include <zip.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/grid/excel_export.h"
#include "core/grid/grid_layout.h"
#include "core/platform/file_replace.h"
#include "core/platform/process.h"
#include "core/platform/system_error.h"
#include "core/spreadsheet/cell_text.h"

namespace fs = std::filesystem;

namespace notagrille {

// ---- AppleScript ----------------------------------------------------------------------------

const char* const NUMBERS_QUERY_SCRIPT = R"(tell application "Numbers"
	launch
	try
		return id of front document
	on error
		return ""
	end try
end tell
)";

// The first save converts the imported workbook into Numbers' own format and resets the table's
// header settings, so they are applied after it and saved again.
const char* const NUMBERS_CONVERSION_SCRIPT = R"(on run argv
	set previousId to item 1 of argv
	set targetFile to POSIX file (item 2 of argv)
	set importedId to missing value
	set tableReady to false
	try
		tell application "Numbers"
			repeat with attempt from 1 to 120
				try
					set frontId to id of front document
					if previousId is "" or frontId is not previousId then
						set importedId to frontId
						set importedDocument to front document
						set importedTable to table 1 of sheet 1 of importedDocument
						set tableReady to true
						exit repeat
					end if
				end try
				delay 0.25
			end repeat
			if importedId is missing value then
				error "Le classeur Excel importé est introuvable dans Numbers."
			end if
			if not tableReady then
				error "Numbers a ouvert le classeur sans créer de table."
			end if
			save document id importedId in targetFile
			tell table 1 of sheet 1 of document id importedId
				set header row count to 4
				set header column count to 2
				set footer row count to 1
				set header rows frozen to true
				set header columns frozen to true
				set lastRow to row count
				set height of row lastRow to 21
			end tell
			save document id importedId
			close document id importedId saving no
		end tell
	on error errorText number errorNumber
		if importedId is not missing value then
			try
				tell application "Numbers" to close document id importedId saving no
			end try
		end if
		error errorText number errorNumber
	end try
end run
)";

namespace {

constexpr const char* NUMBERS_UNAVAILABLE =
    "L'export Numbers nécessite macOS et l'application Numbers.";
// The promise made here holds because export_numbers checks for tables before it calls
// put_in_place.
constexpr const char* NO_TABLE_MESSAGE =
    "Numbers a créé un document sans table. Le fichier de destination n'a pas été remplacé.";
constexpr const char* OPEN_REFUSED_MESSAGE = "Impossible d'ouvrir le classeur dans Numbers.";
constexpr const char* NO_DOCUMENT_DETAIL = "Numbers n'a pas créé le document attendu.";
constexpr const char* PERMISSION_MESSAGE =
    "macOS n'autorise pas Notagrille à contrôler Numbers. Ouvrez Réglages Système > "
    "Confidentialité et sécurité > Automatisation, puis autorisez Notagrille pour Numbers.";
constexpr const char* GENERAL_MESSAGE =
    "Numbers n'a pas pu finaliser la conversion. Fermez le classeur temporaire éventuellement "
    "resté ouvert, puis réessayez.";

// Builds the error without throwing it, so callers write the throw themselves. The path given is
// the one the message will mention.
Error file_system_failure(const std::error_code& ec, const fs::path& path) {
    return Error(system_error_message(ec.value(), path, FileAction::write));
}

// ---- CSV ------------------------------------------------------------------------------------

std::vector<std::string> csv_headings(const Project& project) {
    // The heading loop puts this between the exercise name and the question label or "Total", as
    // in "Exercice 1 — 2a (3 pt)" for a 3-point question.
    static const std::string DASH = " \xE2\x80\x94 ";  // space, em dash, space
    std::vector<std::string> headings;
    const GridLayout layout(project);
    for (const GridColumn& column : layout.columns()) {
        switch (column.kind) {
            case ColumnKind::last_name:
                headings.push_back("Nom");
                break;
            case ColumnKind::first_name:
                headings.push_back("Prénom");
                break;
            case ColumnKind::question: {
                const Exercise& exercise = project.exercises[column.exercise];
                const Question& question = exercise.questions[column.question];
                headings.push_back(exercise.name + DASH + question.label + " (" +
                                   format_g(question.points) + " pt)");
                break;
            }
            case ColumnKind::exercise_total: {
                const Exercise& exercise = project.exercises[column.exercise];
                headings.push_back(exercise.name + DASH + "Total (" + format_g(exercise.total()) +
                                   " pt)");
                break;
            }
            case ColumnKind::bonus:
                headings.push_back("Bonus / malus (pt)");
                break;
            case ColumnKind::grand_total:
                headings.push_back("Total général (" + format_g(project.total()) + " pt)");
                break;
            case ColumnKind::student_maximum:
                headings.push_back("Sur (points proposés)");
                break;
            case ColumnKind::mark:
                // The dereference requires mark_out_of to be set whenever the layout contains a
                // mark column.
                headings.push_back("Note (" + mark_scale_text(*project.options.mark_out_of) + ")");
                break;
        }
    }
    // Exercise names and question labels are free text, so the assembled headings go through the
    // same cleaning as the student names.
    for (std::string& heading : headings)
        heading = safe_delimited_text(heading);
    return headings;
}

// Quotes a field only when it contains the separator, a quote or a line break, and doubles the
// quotes inside it. For example, a;"b" is written as "a;""b""", while plain text is copied
// unchanged.
void append_field(std::string& out, std::string_view field) {
    if (field.find_first_of(";\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Empty fields still get their separators, so four empty fields give ";;;" and records of equal
// size keep their columns aligned.
void append_record(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ';';
        append_field(out, fields[i]);
    }
    out += "\r\n";
}

// ---- Numbers --------------------------------------------------------------------------------

std::string random_hex(size_t byte_count, bool as_uuid_v4);

// A fresh folder "notagrille_…" in the system's temporary area, readable by its owner only,
// removed with everything in it when the object goes.
class TemporaryFolder {
  public:
    // create_directory returns false without an error when the folder already exists, which leads
    // to another draw. A real error, such as a refused write, stops at once because a new name
    // would not help. After 100 names already taken, the failure is reported as file_exists.
    TemporaryFolder() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec)
            base = "/tmp";
        // A name already taken, by chance or on purpose, is never reused: another is drawn.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate = base / ("notagrille_" + random_hex(6, false));
            if (fs::create_directory(candidate, ec)) {
                fs::permissions(candidate, fs::perms::owner_all, ec);
                path_ = candidate;
                return;
            }
            if (ec)
                throw file_system_failure(ec, candidate);
        }
        throw file_system_failure(std::make_error_code(std::errc::file_exists),
                                  base / "notagrille_");
    }
    // Errors are swallowed because a destructor may run while another exception is travelling up,
    // and that first failure is the one to report.
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Each object owns its folder. A copy would delete the folder when it went, while the original
    // was still using it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Returns two lowercase hex digits per byte. Each draw of the device fills up to four bytes: for 6
// bytes, the second draw supplies only two and the rest of it is dropped. The UUID form writes to
// bytes 6 and 8, so it needs a byte_count of at least 9; with 16 it gives 32 digits without
// hyphens.
std::string random_hex(size_t byte_count, bool as_uuid_v4) {
    std::random_device device;
    std::vector<unsigned char> bytes(byte_count);
    for (size_t i = 0; i < byte_count; i += 4) {
        const unsigned int word = device();
        for (size_t j = 0; j < 4 && i + j < byte_count; ++j)
            bytes[i + j] = (word >> (8 * j)) & 0xFF;
    }
    if (as_uuid_v4) {
        // Only the high bits are replaced and the others stay random: 0xAB becomes 0x4B here, and
        // 0xFF becomes 0xBF on the next line.
        bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
        bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    }
    static const char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += DIGITS[b >> 4];
        hex += DIGITS[b & 0x0F];
    }
    return hex;
}

// zip_discard closes the archive without writing anything back, which suits one opened only for
// reading.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Looks for an entry stored under "Index/Tables/" and stops at the first one. A file that libzip
// cannot open as an archive counts as having no tables.
bool zip_has_tables(const fs::path& path) {
    int error_code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &error_code));
    if (!archive)
        return false;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (name != nullptr && std::string_view(name).starts_with("Index/Tables/"))
            return true;
    }
    return false;
}

// The folder form of the same test: "Index/Tables" must exist and hold at least one entry, so an
// empty folder does not count.
bool package_has_tables(const fs::path& path) {
    std::error_code ec;
    const fs::path tables = path / "Index" / "Tables";
    if (!fs::is_directory(tables, ec))
        return false;
    fs::directory_iterator first(tables, ec);
    return !ec && first != fs::directory_iterator();
}

// symlink_status looks at the link itself, so a link whose target is gone still counts as
// something standing at the path.
bool exists_at(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

void create_parent_folders(const fs::path& destination) {
    const fs::path folder = destination.parent_path();
    // A bare file name such as "grille.numbers" has no parent path. It refers to the current
    // folder, so there is nothing to create.
    if (folder.empty())
        return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw file_system_failure(ec, folder);
}

// A move that also crosses file systems (the temporary area is often another one).
void move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        // copy_file refuses an existing target, so this relies on put_in_place having moved the
        // former destination aside. The source stays behind and goes with the temporary folder.
        fs::copy_file(from, to, ec);
    }
    if (ec)
        throw file_system_failure(ec, to);
}

// A Numbers document may be a single file or a package, which is a folder. A package is copied
// recursively, with its links kept as links, because a rename cannot cross file systems and
// copy_file does not handle folders. The source package is left for TemporaryFolder to remove.
void place_document(const fs::path& target, const fs::path& destination) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(target, ec))) {
        fs::copy(target, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 ec);
        if (ec)
            throw file_system_failure(ec, destination);
    } else {
        move_file(target, destination);
    }
}

// The suffix is added to the full destination path, so the backup stays in the same folder and
// putting it aside or back is a plain rename. An example is "grille.numbers.sauvegarde-1a2b3c4d",
// with 4 random bytes giving 8 digits.
fs::path unused_backup_name(const fs::path& destination) {
    for (;;) {
        fs::path candidate = destination;
        candidate += ".sauvegarde-" + random_hex(4, false);
        if (!exists_at(candidate))
            return candidate;
    }
}

// Replaces whatever stands at the destination (a file or a whole package) by the target. The
// former destination is renamed aside first and deleted only once the new document is in
// place; if the copy or the move fails, it is renamed back.
void put_in_place(const fs::path& target, const fs::path& destination) {
    // Stays empty when nothing stood at the destination; the steps below use that to know whether
    // there is something to restore or delete.
    fs::path backup;
    if (exists_at(destination)) {
        backup = unused_backup_name(destination);
        std::error_code ec;
        fs::rename(destination, backup, ec);
        if (ec)
            throw file_system_failure(ec, destination);
    }
    try {
        place_document(target, destination);
    } catch (...) {
        // A copy that failed halfway may have left part of a package here. It has to go first, or
        // the backup could not be renamed back to this name.
        std::error_code ignored;
        fs::remove_all(destination, ignored);
        if (!backup.empty())
            fs::rename(backup, destination, ignored);
        throw;
    }
    if (!backup.empty()) {
        // The new document is already in place, so failing to delete the backup does not turn the
        // export into a failure.
        std::error_code ignored;
        fs::remove_all(backup, ignored);
    }
}

}  // namespace

// NUL characters go first, so that trim and with_formula_apostrophe work on the text as it will be
// written, starting from its real first character.
std::string safe_delimited_text(std::string_view value) {
    std::string without_nul;
    without_nul.reserve(value.size());
    for (char c : value) {
        if (c != '\0')
            without_nul += c;
    }
    return with_formula_apostrophe(trim(without_nul));
}

void export_csv(const Project& project, const fs::path& destination) {
    // Comes before the headings are built and before anything is written, so a refused project
    // leaves the destination as it was.
    refuse_invalid_export(project);
    const std::vector<std::string> headings = csv_headings(project);
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding and show
    // accents correctly.
    std::string content = "\xEF\xBB\xBF";
    append_record(content, headings);
    // One record is reused for all students. Only the two name cells change, so the cells after
    // them stay empty, ready to be filled in. Writing to positions 0 and 1 relies on the layout
    // starting with the last name and then the first name.
    std::vector<std::string> row(headings.size());
    for (const Student& student : project.effective_students()) {
        row[0] = safe_delimited_text(student.last_name());
        row[1] = safe_delimited_text(student.first_name());
        append_record(content, row);
    }
    replace_file_with_bytes(destination, content);
}

NumbersPlatform NumbersPlatform::system() {
    NumbersPlatform platform;
#ifdef __APPLE__
    platform.is_macos = true;
#endif
    return platform;
}

// The platform flag is tested first, so the application's path is not looked up elsewhere than on
// macOS. An error during the lookup counts as not available.
bool numbers_is_available(const NumbersPlatform& platform) {
    std::error_code ec;
    return platform.is_macos && fs::exists(platform.numbers_app, ec);
}

// Accepts both forms of a document, a package folder or a single zip file. Whatever cannot be
// read, including when an exception is thrown, gives false, so export_numbers then refuses to
// replace the destination.
bool _numbers_document_has_tables(const fs::path& path) {
    try {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec)
            return false;
        if (fs::is_directory(status))
            return package_has_tables(path);
        if (fs::is_regular_file(status))
            return zip_has_tables(path);
        return false;
    } catch (...) {
        return false;
    }
}

// Picks the message by searching the error output for signs of a refused permission; one of the
// three is enough. The folded copy serves only for the search, and the detail shown to the teacher
// keeps its original spelling. Empty output, as when the script succeeds but leaves no file, gets
// a standard detail instead.
std::string _numbers_conversion_error(std::string_view error_output) {
    std::string detail = trim(error_output);
    if (detail.empty())
        detail = NO_DOCUMENT_DETAIL;
    // Compared decomposed as well as folded, so that an accent written either way matches.
    const std::string folded = nfkd(case_fold(detail));
    bool refused = false;
    for (const char* sign : {"-1743", "not authorized", "non autorisé"}) {
        // The sign is decomposed like the text it is searched in. Otherwise the single-character
        // "é" of "non autorisé" would never match the "e" plus combining accent found in the
        // folded text.
        if (folded.find(nfkd(sign)) != std::string::npos)
            refused = true;
    }
    return std::string(refused ? PERMISSION_MESSAGE : GENERAL_MESSAGE) + "\n\nDétail : " + detail;
}

void export_numbers(const Project& project, const fs::path& destination,
                    const NumbersPlatform& platform) {
    if (!numbers_is_available(platform))
        throw Error(NUMBERS_UNAVAILABLE);
    create_parent_folders(destination);

    // Declared before the work begins, so it outlives the final move or copy out of it and is also
    // cleaned up when a later step throws.
    const TemporaryFolder temporary;
    const std::string document_name = "Notagrille-" + random_hex(16, true);
    const fs::path workbook = temporary.path() / (document_name + ".xlsx");
    const fs::path target = temporary.path() / "conversion.numbers";
    export_project(project, workbook);

    // Must run before the workbook is opened: the conversion script recognises the import by a
    // front document whose id differs from this one. If "A" was in front, the script keeps waiting
    // while it sees "A" and takes "B" as the import. With no document open the id is empty, and
    // the first front document is taken.
    const ProcessResult query =
        run_process({platform.osascript, "-e", NUMBERS_QUERY_SCRIPT}, platform.query_timeout);
    if (query.exit_status != 0)
        throw Error(_numbers_conversion_error(query.errors));
    // osascript ends its output with a line break. Left in, the id would never equal the one read
    // by the script, and the teacher's own open document would be mistaken for the import.
    const std::string previous_id = trim(query.output);

    const ProcessResult opening =
        run_process({platform.open, "-a", "Numbers", workbook.string()}, platform.open_timeout);
    if (opening.exit_status != 0) {
        const std::string refusal = trim(opening.errors);
        throw Error(refusal.empty() ? OPEN_REFUSED_MESSAGE : refusal);
    }

    // The arguments after the script become argv: item 1 is the previous id, passed even when
    // empty so that the target stays item 2. The script makes up to 120 attempts 0.25 s apart, so
    // it can wait about 30 s for the import before reporting it missing; conversion_timeout must
    // be longer than that for the script's own message to arrive.
    const ProcessResult conversion = run_process(
        {platform.osascript, "-e", NUMBERS_CONVERSION_SCRIPT, previous_id, target.string()},
        platform.conversion_timeout);
    // A zero exit status is not enough: the saved document must also exist at the target.
    if (conversion.exit_status != 0 || !exists_at(target)) {
        throw Error(_numbers_conversion_error(conversion.errors));
    }
    if (!_numbers_document_has_tables(target))
        throw Error(NO_TABLE_MESSAGE);

    // The only step that touches an existing destination, reached once the converted document has
    // passed the checks above.
    put_in_place(target, destination);
}

}  // namespace notagrille
