#include "core/xlsx_reader.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <pugixml.hpp>

#include "core/error.h"
#include "core/text.h"

namespace notagrille {

namespace {

Error unreadable(const std::string& detail) {
    return Error("Le classeur Excel est illisible : " + detail);
}

// The teacher's words for what libzip reports most often; anything rarer keeps libzip's text.
std::string zip_failure_text(zip_error_t* error) {
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOZIP:
            return "ce n'est pas un classeur .xlsx (le fichier n'est pas une archive zip).";
        case ZIP_ER_INCONS:
        case ZIP_ER_EOF:
        case ZIP_ER_ZLIB:
            return "l'archive est tronquée ou endommagée.";
        case ZIP_ER_CRC:
            return "une partie de l'archive est endommagée (somme de contrôle incorrecte).";
        case ZIP_ER_COMPNOTSUPP:
            return "l'archive utilise une méthode de compression non prise en charge.";
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return "l'archive est chiffrée.";
        default:
            return zip_error_strerror(error);
    }
}

// Excel 97-2003 workbooks, and .xlsx workbooks protected by a password, are compound documents
// rather than zip archives: they start with this signature.
bool is_compound_document(std::string_view bytes) {
    return bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// ---- the archive ------------------------------------------------------------------------------

// A read-only zip archive over bytes that outlive it. Every part read counts against one budget
// of inflated bytes, checked on the declared size and again on the bytes actually inflated.
class ZipArchive {
  public:
    explicit ZipArchive(std::string_view bytes) {
        if (is_compound_document(bytes)) {
            throw unreadable(
                "il est protégé par un mot de passe ou au format Excel 97-2003 "
                "(.xls) ; enregistrez-le au format .xlsx, sans mot de passe.");
        }
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source)
            zip_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!zip_) {
            if (source)
                zip_source_free(source);
            const std::string message = zip_failure_text(&error);
            zip_error_fini(&error);
            throw unreadable(message);
        }
        zip_error_fini(&error);
        if (zip_get_num_entries(zip_.get(), 0) > static_cast<zip_int64_t>(MAX_XLSX_ENTRIES))
            throw unreadable("l'archive contient plus de 1 000 fichiers.");
    }

    bool has(const std::string& name) const { return locate(name).has_value(); }

    std::string read(const std::string& name) {
        const auto index = locate(name);
        if (!index)
            throw unreadable("la partie " + name + " manque dans l'archive.");
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip_.get(), *index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
            stat.size > remaining_) {
            throw too_large();
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
            zip_fopen_index(zip_.get(), *index, 0), &zip_fclose);
        if (!file)
            throw unreadable(zip_failure_text(zip_get_error(zip_.get())));
        std::string content;
        char buffer[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
            if (got < 0)
                throw unreadable(zip_failure_text(zip_file_get_error(file.get())));
            if (got == 0)
                break;
            if (static_cast<std::size_t>(got) > remaining_ - content.size())
                throw too_large();
            content.append(buffer, static_cast<std::size_t>(got));
        }
        remaining_ -= content.size();
        return content;
    }

  private:
    static Error too_large() { return unreadable("son contenu décompressé dépasse 50 Mo."); }

    std::optional<zip_uint64_t> locate(const std::string& name) const {
        zip_int64_t index = zip_name_locate(zip_.get(), name.c_str(), 0);
        if (index < 0)
            index = zip_name_locate(zip_.get(), name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return std::nullopt;
        return static_cast<zip_uint64_t>(index);
    }

    std::unique_ptr<zip_t, void (*)(zip_t*)> zip_{nullptr, &zip_discard};
    std::size_t remaining_ = MAX_XLSX_INFLATED_BYTES;
};

// ---- XML helpers: names are matched without their namespace prefix ----------------------------

std::string_view local_name(const char* name) {
    const std::string_view full(name);
    const auto colon = full.rfind(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_node item : node.children()) {
        if (item.type() == pugi::node_element && local_name(item.name()) == name)
            return item;
    }
    return {};
}

template <class Visit>
void for_each_child(pugi::xml_node node, std::string_view name, Visit visit) {
    for (pugi::xml_node item : node.children()) {
        if (item.type() == pugi::node_element && local_name(item.name()) == name)
            visit(item);
    }
}

const char* attribute(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_attribute item : node.attributes()) {
        if (local_name(item.name()) == name)
            return item.value();
    }
    return nullptr;
}

pugi::xml_node root_element(const pugi::xml_document& document) {
    for (pugi::xml_node item : document.children()) {
        if (item.type() == pugi::node_element)
            return item;
    }
    return {};
}

void parse_part(pugi::xml_document& document, const std::string& content, const std::string& name) {
    // White-space-only text is kept: a cell may hold a single space.
    const auto parsed = document.load_buffer(content.data(), content.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed || !root_element(document))
        throw unreadable("la partie " + name + " n'est pas un XML valide (" + parsed.description() +
                         ").");
}

// The text of a <t> element.
std::string element_text(pugi::xml_node node) {
    std::string text;
    for (pugi::xml_node item : node.children()) {
        if (item.type() == pugi::node_pcdata || item.type() == pugi::node_cdata)
            text += item.value();
    }
    return text;
}

// The text of a shared or inline string: plain <t>, or rich-text runs <r><t> joined. Phonetic
// runs <rPh> are reading aids, not part of the text.
std::string string_item_text(pugi::xml_node item) {
    std::string text;
    for (pugi::xml_node part : item.children()) {
        if (part.type() != pugi::node_element)
            continue;
        const std::string_view name = local_name(part.name());
        if (name == "t")
            text += element_text(part);
        else if (name == "r")
            text += element_text(child(part, "t"));
    }
    return text;
}

// ---- relationships ------------------------------------------------------------------------------

struct Relationship {
    std::string id;
    std::string type;
    std::string target;  // resolved part name
};

std::string folder_of(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Resolves a relationship target against the source part's folder, "." and ".." included.
std::string resolve_target(const std::string& folder, const std::string& target) {
    const std::string joined = !target.empty() && target[0] == '/' ? target : folder + target;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string path;
    for (const std::string& segment : segments)
        path += (path.empty() ? "" : "/") + segment;
    return path;
}

std::string relationships_part_of(const std::string& part) {
    const std::string folder = folder_of(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

std::vector<Relationship> read_relationships(ZipArchive& archive, const std::string& part) {
    const std::string name = relationships_part_of(part);
    std::vector<Relationship> found;
    if (!archive.has(name))
        return found;
    pugi::xml_document document;
    parse_part(document, archive.read(name), name);
    for_each_child(root_element(document), "Relationship", [&](pugi::xml_node item) {
        const char* mode = attribute(item, "TargetMode");
        if (mode && std::string_view(mode) == "External")
            return;
        const char* id = attribute(item, "Id");
        const char* type = attribute(item, "Type");
        const char* target = attribute(item, "Target");
        if (id && type && target)
            found.push_back({id, type, resolve_target(folder_of(part), target)});
    });
    return found;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<std::string> target_of_type(const std::vector<Relationship>& relationships,
                                          std::string_view type_suffix) {
    for (const Relationship& item : relationships) {
        if (ends_with(item.type, type_suffix))
            return item.target;
    }
    return std::nullopt;
}

// ---- workbook --------------------------------------------------------------------------------

std::string workbook_part(ZipArchive& archive) {
    if (const auto target = target_of_type(read_relationships(archive, ""), "/officeDocument"))
        return *target;
    if (archive.has("xl/workbook.xml"))
        return "xl/workbook.xml";
    throw unreadable("l'archive ne contient pas de classeur.");
}

std::uint64_t parse_unsigned(std::string_view text, std::uint64_t saturation) {
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), saturation);
    }
    return value;
}

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The relationship id of the sheet selected when the workbook was saved; the first sheet when
// the selection is absent or names no sheet.
std::string active_sheet_id(const pugi::xml_node workbook) {
    std::vector<std::string> ids;
    for_each_child(child(workbook, "sheets"), "sheet", [&](pugi::xml_node sheet) {
        const char* id = attribute(sheet, "id");
        ids.push_back(id ? id : "");
    });
    if (ids.empty())
        throw unreadable("le classeur ne contient aucune feuille.");
    const char* active =
        attribute(child(child(workbook, "bookViews"), "workbookView"), "activeTab");
    std::size_t index = 0;
    if (active && is_digits(active))
        index = static_cast<std::size_t>(parse_unsigned(active, ids.size()));
    return ids[index < ids.size() ? index : 0];
}

std::vector<std::string> read_shared_strings(ZipArchive& archive, const std::string& part) {
    std::vector<std::string> strings;
    pugi::xml_document document;
    parse_part(document, archive.read(part), part);
    for_each_child(root_element(document), "si",
                   [&](pugi::xml_node item) { strings.push_back(string_item_text(item)); });
    return strings;
}

// ---- sheet -----------------------------------------------------------------------------------

// The column of a reference such as "BC12", from 0; MAX_SHEET_COLUMNS or more when beyond XFD.
std::optional<std::uint32_t> column_of(std::string_view reference) {
    std::uint64_t column = 0;
    std::size_t i = 0;
    for (; i < reference.size(); ++i) {
        const char c = reference[i];
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper < 'A' || upper > 'Z')
            break;
        column = std::min<std::uint64_t>(column * 26 + static_cast<unsigned>(upper - 'A' + 1),
                                         MAX_SHEET_COLUMNS + 1);
    }
    if (i == 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(column - 1);
}

// Shortest text of a stored number: whole values without a decimal part (12, not 12.0).
std::string number_text(std::string_view stored) {
    const std::string trimmed = trim(stored);
    double value = 0;
    const auto [end, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value))
        return trimmed;
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

class SheetReader {
  public:
    explicit SheetReader(const std::vector<std::string>& shared) : shared_(shared) {}

    std::vector<SheetRow> read(pugi::xml_node worksheet) {
        std::uint64_t previous_row = 0;
        for_each_child(child(worksheet, "sheetData"), "row", [&](pugi::xml_node row) {
            const char* number = attribute(row, "r");
            previous_row = number && is_digits(number)
                               ? parse_unsigned(number, std::uint64_t{MAX_SHEET_ROWS} + 1)
                               : std::min<std::uint64_t>(previous_row + 1, MAX_SHEET_ROWS + 1);
            read_row(row, previous_row);
        });
        return finish();
    }

  private:
    void read_row(pugi::xml_node row, std::uint64_t number) {
        SheetRow out;
        std::uint32_t previous_column = 0;
        bool first = true;
        for_each_child(row, "c", [&](pugi::xml_node cell) {
            const char* reference = attribute(cell, "r");
            const auto column = reference ? column_of(reference) : std::nullopt;
            previous_column = column ? *column : (first ? 0 : previous_column + 1);
            first = false;
            if (previous_column >= MAX_SHEET_COLUMNS)
                return;
            std::string text = cell_text(cell);
            if (!text.empty())
                out.cells.push_back({previous_column, std::move(text)});
        });
        if (out.cells.empty())
            return;
        if (number == 0 || number > MAX_SHEET_ROWS)
            throw unreadable("la feuille dépasse 100 000 lignes.");
        out.number = static_cast<std::uint32_t>(number);
        arrange(out.cells);
        rows_.push_back(std::move(out));
    }

    std::string cell_text(pugi::xml_node cell) const {
        const char* type_attribute = attribute(cell, "t");
        const std::string_view type = type_attribute ? type_attribute : "n";
        if (type == "inlineStr")
            return valid_utf8(string_item_text(child(cell, "is")));
        const pugi::xml_node value_node = child(cell, "v");
        if (!value_node)
            return {};  // no value, or a formula never computed
        const std::string value = element_text(value_node);
        if (type == "s")
            return shared_string(value, cell);
        if (type == "b")
            return value == "1" ? "VRAI" : value == "0" ? "FAUX" : valid_utf8(value);
        if (type == "n")
            return valid_utf8(number_text(value));
        return valid_utf8(value);  // str (formula text), e (error code), d (ISO date)
    }

    std::string shared_string(const std::string& value, pugi::xml_node cell) const {
        const std::string index = trim(value);
        if (!is_digits(index) || parse_unsigned(index, shared_.size()) >= shared_.size()) {
            const char* reference = attribute(cell, "r");
            throw unreadable("la cellule " + std::string(reference ? reference : "") +
                             " renvoie à un texte partagé qui n'existe pas.");
        }
        return valid_utf8(shared_[parse_unsigned(index, shared_.size())]);
    }

    static std::string valid_utf8(std::string text) {
        return is_valid_utf8(text) ? text : to_utf8(to_u32(text));
    }

    // Cells by increasing column, the last one written winning.
    static void arrange(std::vector<SheetCell>& cells) {
        const auto by_column = [](const SheetCell& a, const SheetCell& b) {
            return a.column < b.column;
        };
        if (std::is_sorted(cells.begin(), cells.end(), by_column) &&
            std::adjacent_find(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
                return a.column == b.column;
            }) == cells.end()) {
            return;
        }
        std::stable_sort(cells.begin(), cells.end(), by_column);
        std::vector<SheetCell> unique;
        for (SheetCell& cell : cells) {
            if (!unique.empty() && unique.back().column == cell.column)
                unique.back() = std::move(cell);
            else
                unique.push_back(std::move(cell));
        }
        cells = std::move(unique);
    }

    // Rows by increasing number; a row number written twice has its cells merged.
    std::vector<SheetRow> finish() {
        const auto by_number = [](const SheetRow& a, const SheetRow& b) {
            return a.number < b.number;
        };
        if (std::is_sorted(rows_.begin(), rows_.end(), by_number) &&
            std::adjacent_find(rows_.begin(), rows_.end(), [](const auto& a, const auto& b) {
                return a.number == b.number;
            }) == rows_.end()) {
            return std::move(rows_);
        }
        std::stable_sort(rows_.begin(), rows_.end(), by_number);
        std::vector<SheetRow> merged;
        for (SheetRow& row : rows_) {
            if (!merged.empty() && merged.back().number == row.number) {
                auto& cells = merged.back().cells;
                std::move(row.cells.begin(), row.cells.end(), std::back_inserter(cells));
                arrange(cells);
            } else {
                merged.push_back(std::move(row));
            }
        }
        return merged;
    }

    const std::vector<std::string>& shared_;
    std::vector<SheetRow> rows_;
};

}  // namespace

std::vector<SheetRow> read_active_sheet(std::string_view bytes) {
    ZipArchive archive(bytes);
    const std::string workbook_name = workbook_part(archive);
    pugi::xml_document workbook;
    parse_part(workbook, archive.read(workbook_name), workbook_name);
    const std::string sheet_id = active_sheet_id(root_element(workbook));

    const auto relationships = read_relationships(archive, workbook_name);
    std::optional<std::string> sheet_name;
    for (const Relationship& item : relationships) {
        if (item.id == sheet_id)
            sheet_name = item.target;
    }
    if (!sheet_name || !archive.has(*sheet_name))
        throw unreadable("la feuille active manque dans l'archive.");

    std::vector<std::string> shared;
    auto shared_name = target_of_type(relationships, "/sharedStrings");
    if (!shared_name && archive.has("xl/sharedStrings.xml"))
        shared_name = "xl/sharedStrings.xml";
    if (shared_name && archive.has(*shared_name))
        shared = read_shared_strings(archive, *shared_name);

    pugi::xml_document sheet;
    parse_part(sheet, archive.read(*sheet_name), *sheet_name);
    return SheetReader(shared).read(root_element(sheet));
}

}  // namespace notagrille
