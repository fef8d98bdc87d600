#include "core/spreadsheet/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/base/error.h"
#include "core/base/text.h"
#include "core/spreadsheet/cell_names.h"

namespace notagrille {

namespace {

const std::string REFUSAL = "Le classeur Excel est illisible : ";

// Excel 97-2003 workbooks, and .xlsx workbooks protected by a password, are compound documents
// rather than zip archives: they start with this signature.
std::string&& checked_workbook_bytes(std::string&& bytes) {
    if (std::string_view(bytes).starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        throw Error(REFUSAL +
                    "il est protégé par un mot de passe ou au format Excel 97-2003 (.xls) ; "
                    "enregistrez-le au format .xlsx, sans mot de passe.");
    }
    return std::move(bytes);
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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

// At most the first 20 characters of a value quoted in a message.
std::string quoted(std::string_view value) {
    const std::string cut(value.substr(0, 20));
    return "« " + valid_utf8(cut) + (value.size() > 20 ? "…" : "") + " »";
}

// ---- stored numbers -----------------------------------------------------------------------------

// Whether `text` is already the shortest text of its value, as most stored fractions are
// ("0.55", "-12.125"): a plain decimal with a fractional part ending in a non-zero digit, at most
// 15 significant digits (so no shorter decimal reads as the same double) and at most two zeros
// right after a "0." (past those, the exponent form would be shorter).
bool is_shortest_fraction(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t point = text.find('.', i);
    if (point == std::string_view::npos || point == i || point + 1 >= text.size() ||
        text.back() == '0' || (text[i] == '0' && point != i + 1))
        return false;
    std::size_t significant = 0;
    std::size_t leading_zeros = 0;
    bool counting = text[i] != '0';
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (i == point)
            continue;
        if (c < '0' || c > '9')
            return false;
        if (c != '0')
            counting = true;
        if (counting)
            ++significant;
        else if (i > point)
            ++leading_zeros;
    }
    return significant <= 15 && leading_zeros <= 2;
}

// The value of a stored number written as the usual writers write one: no surrounding space,
// nothing past the number, finite.
std::optional<double> plain_number(std::string_view stored) {
    if (stored.empty() || stored.size() > 64 || !is_visible_ascii(stored.front()) ||
        !is_visible_ascii(stored.back()))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), value);
    if (error != std::errc() || end != stored.data() + stored.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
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

std::vector<Relationship> read_relationships(ZipArchive& archive, const std::string& part) {
    const std::string folder = folder_of(part);
    const std::string name = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    std::vector<Relationship> found;
    if (!archive.has(name))
        return found;
    pugi::xml_document document;
    parse_part(archive, name, document);
    for (pugi::xml_node item : root_element(document).children()) {
        if (item.type() != pugi::node_element || local_name(item.name()) != "Relationship")
            continue;
        const char* mode = attribute(item, "TargetMode");
        if (mode && std::string_view(mode) == "External")
            continue;
        const char* id = attribute(item, "Id");
        const char* type = attribute(item, "Type");
        const char* target = attribute(item, "Target");
        if (id && type && target)
            found.push_back({id, type, resolve_target(folder, target)});
    }
    return found;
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
    throw archive.unreadable("l'archive ne contient pas de classeur.");
}

// The relationship id of the sheet named `wanted`, else of the sheet selected when the workbook
// was saved; the first sheet when the selection is absent or names no sheet. With a `position`,
// the id of the sheet at that place, empty when the workbook has fewer sheets.
std::string chosen_sheet_id(ZipArchive& archive, const pugi::xml_node workbook,
                            const std::string& wanted, std::optional<std::size_t> position) {
    std::vector<std::string> ids;
    for (pugi::xml_node sheet : child(workbook, "sheets").children()) {
        if (sheet.type() == pugi::node_element && local_name(sheet.name()) == "sheet") {
            const char* id = attribute(sheet, "id");
            const char* name = sheet.attribute("name").value();
            if (!wanted.empty() && id && wanted == name)
                return id;
            ids.push_back(id ? id : "");
        }
    }
    if (ids.empty())
        throw archive.unreadable("le classeur ne contient aucune feuille.");
    if (position)
        return *position < ids.size() ? ids[*position] : std::string();
    const char* active =
        attribute(child(child(workbook, "bookViews"), "workbookView"), "activeTab");
    std::size_t index = 0;
    if (active && is_digits(active))
        index = static_cast<std::size_t>(parse_unsigned(active, ids.size()));
    return ids[index < ids.size() ? index : 0];
}

// Appends the text of a shared or inline string item, the stream being just inside it: plain
// <t>, or rich-text runs <r><t> joined. Phonetic runs <rPh> are reading aids, not text.
void read_string_item(XmlStream& xml, std::string& out) {
    const std::size_t item_depth = xml.depth();
    std::size_t text_depth = 0;  // depth of the <t> being read, 0 outside one
    for (;;) {
        switch (xml.next()) {
            case XmlStream::Event::Start:
                if (xml.name() == "rPh" || xml.name() == "rPr")
                    xml.skip_element();
                else if (xml.name() == "t" && text_depth == 0)
                    text_depth = xml.depth();
                break;
            case XmlStream::Event::Text:
                if (text_depth != 0)
                    out += xml.text();
                break;
            case XmlStream::Event::End:
                if (xml.depth() < item_depth)
                    return;
                if (xml.depth() < text_depth)
                    text_depth = 0;
                break;
            case XmlStream::Event::Finished:
                return;
        }
    }
}

// The shared strings, read only as far as the cells reach: workbooks list them in the order of
// first use, so a reader that stops early leaves most of them unread.
class SharedStrings {
  public:
    SharedStrings(ZipArchive& archive, const std::string& part) : xml_(archive, part) {}

    std::optional<std::string_view> at(std::uint64_t index) {
        while (ends_.size() <= index && !finished_)
            read_item();
        if (index >= ends_.size())
            return std::nullopt;
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(begin, ends_[index] - begin);
    }

  private:
    void read_item() {
        for (;;) {
            const auto event = xml_.next();
            if (event == XmlStream::Event::Finished) {
                finished_ = true;
                return;
            }
            if (event != XmlStream::Event::Start || xml_.depth() < 2)
                continue;
            if (xml_.name() == "si") {
                read_string_item(xml_, text_);
                ends_.push_back(static_cast<std::uint32_t>(text_.size()));
                return;
            }
            xml_.skip_element();
        }
    }

    XmlStream xml_;
    std::string text_;                 // every item read so far, end to end
    std::vector<std::uint32_t> ends_;  // end of each item in text_ (the budget keeps it < 4 GB)
    bool finished_ = false;
};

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

// ---- sheet -------------------------------------------------------------------------------------

class XlsxSheetStream : public SheetStream {
  public:
    XlsxSheetStream(std::string bytes, const std::string& wanted,
                    std::optional<std::size_t> position = std::nullopt)
        : archive_(checked_workbook_bytes(std::move(bytes)), REFUSAL,
                   "ce n'est pas un classeur .xlsx (le fichier n'est pas une archive zip).") {
        const std::string workbook_name = workbook_part(archive_);
        pugi::xml_document workbook;
        parse_part(archive_, workbook_name, workbook);
        const std::string sheet_id =
            chosen_sheet_id(archive_, root_element(workbook), wanted, position);
        if (sheet_id.empty()) {
            missing_ = finished_ = true;
            return;
        }

        const auto relationships = read_relationships(archive_, workbook_name);
        std::optional<std::string> sheet_name;
        for (const Relationship& item : relationships) {
            if (item.id == sheet_id)
                sheet_name = item.target;
        }
        if (!sheet_name || !archive_.has(*sheet_name))
            throw archive_.unreadable("la feuille active manque dans l'archive.");

        auto shared_name = target_of_type(relationships, "/sharedStrings");
        if (!shared_name && archive_.has("xl/sharedStrings.xml"))
            shared_name = "xl/sharedStrings.xml";
        if (shared_name && archive_.has(*shared_name))
            shared_.emplace(archive_, *shared_name);
        sheet_.emplace(archive_, *sheet_name);
    }

    const SheetRow* next_row() override {
        while (!finished_) {
            const auto event = sheet_->next();
            if (event == XmlStream::Event::Finished) {
                finished_ = true;
            } else if (event == XmlStream::Event::End && sheet_->name() == "sheetData" &&
                       sheet_->depth() == 1) {
                finished_ = true;  // nothing after the cells matters here
            } else if (event == XmlStream::Event::Start && sheet_->depth() == 2) {
                if (sheet_->name() != "sheetData")
                    sheet_->skip_element();
            } else if (event == XmlStream::Event::Start && sheet_->depth() == 3) {
                if (sheet_->name() != "row")
                    sheet_->skip_element();
                else if (read_row())
                    return &row_;
            }
        }
        return nullptr;
    }

    // The sheet asked for by its place is not in the workbook.
    bool missing() const { return missing_; }

  private:
    // Reads the row just started; true when it holds a value.
    bool read_row() {
        const auto reference = sheet_->attribute("r");
        std::uint64_t number = previous_row_ + 1;
        if (reference) {
            const std::uint64_t written = parse_unsigned(*reference, LAST_XLSX_ROW + 1);
            if (!is_digits(*reference) || written == 0 || written > LAST_XLSX_ROW) {
                throw archive_.unreadable("la feuille est endommagée (ligne numérotée " +
                                          quoted(*reference) + ").");
            }
            number = std::max(written, number);
        }
        previous_row_ = number;
        std::optional<std::uint32_t> previous_column;
        const std::size_t row_depth = sheet_->depth();
        for (;;) {
            const auto event = sheet_->next();
            if (event == XmlStream::Event::End && sheet_->depth() < row_depth)
                break;
            if (event != XmlStream::Event::Start)
                continue;
            if (sheet_->name() != "c") {
                sheet_->skip_element();
                continue;
            }
            const auto reference = sheet_->attribute("r");
            const auto column = reference ? column_of(*reference) : std::nullopt;
            const std::uint32_t position =
                column ? *column : (previous_column ? *previous_column + 1 : 0);
            previous_column = std::min(position, MAX_SHEET_COLUMNS);
            read_cell(position);
        }
        SheetRow row;
        cells_.finish(row);
        if (row.cells.empty())
            return false;
        if (number > MAX_SHEET_ROWS)
            throw archive_.unreadable("la feuille dépasse 100 000 lignes.");
        row.number = static_cast<std::uint32_t>(number);
        row_ = std::move(row);
        return true;
    }

    // Reads the cell just started, at `column`.
    void read_cell(std::uint32_t column) {
        const auto type_attribute = sheet_->attribute("t");
        const std::string type(type_attribute ? *type_attribute : "n");
        SheetCell cell{.column = column};
        std::string value;
        bool has_value = false;
        const std::size_t cell_depth = sheet_->depth();
        for (;;) {
            const auto event = sheet_->next();
            if (event == XmlStream::Event::End && sheet_->depth() < cell_depth)
                break;
            if (event != XmlStream::Event::Start)
                continue;
            if (sheet_->name() == "v") {
                has_value = true;
                read_text(value);
            } else if (sheet_->name() == "is" && type == "inlineStr") {
                read_string_item(*sheet_, cell.text);
            } else {
                cell.formula = cell.formula || sheet_->name() == "f";
                sheet_->skip_element();
            }
        }
        if (column >= MAX_SHEET_COLUMNS)
            return;
        if (type == "inlineStr") {
            cell.text = valid_utf8(std::move(cell.text));
        } else if (!has_value) {
            return;  // no value, or a formula never computed
        } else if (type == "s") {
            cell.text = shared_string(value, column);
        } else if (type == "b") {
            cell.kind = CellKind::Boolean;
            cell.number = value == "1" ? 1 : 0;
            cell.text = value == "1" ? "VRAI" : value == "0" ? "FAUX" : valid_utf8(value);
        } else if (type == "n") {
            read_number(value, cell);
        } else {
            // str (a formula's text), e (an error code), d (an ISO date)
            cell.kind = type == "e" ? CellKind::Error : CellKind::Text;
            cell.text = valid_utf8(std::move(value));
        }
        cells_.set(std::move(cell));
    }

    // A stored number: its shortest text and, when it is a finite number, its value. NaN and
    // the infinities stay texts: no check downstream can take them for a number in range.
    static void read_number(const std::string& stored, SheetCell& cell) {
        // The usual stored number, read once: the value of its shortest text is its own value
        // (a whole one as a whole number, so that "-0" gives 0 as its text "0" would).
        if (const auto value = plain_number(stored)) {
            cell.text = is_shortest_fraction(stored) ? stored : shortest_number_text(*value);
            cell.kind = CellKind::Number;
            cell.number = is_whole_number(*value)
                              ? static_cast<double>(static_cast<long long>(*value))
                              : *value;
            return;
        }
        cell.text = valid_utf8(number_text(stored));
        const char* begin = cell.text.data();
        const auto parsed = std::from_chars(begin, begin + cell.text.size(), cell.number);
        if (parsed.ec == std::errc() && parsed.ptr == begin + cell.text.size() &&
            std::isfinite(cell.number))
            cell.kind = CellKind::Number;
    }

    // Appends the text of the element just started and reads up to its end.
    void read_text(std::string& out) {
        const std::size_t depth = sheet_->depth();
        for (;;) {
            const auto event = sheet_->next();
            if (event == XmlStream::Event::Text)
                out += sheet_->text();
            else if (event == XmlStream::Event::End && sheet_->depth() < depth)
                return;
        }
    }

    // The text of a shared string, counted against the budget at each reference: a long string
    // referenced by many cells cannot multiply into gigabytes.
    std::string shared_string(const std::string& value, std::uint32_t column) {
        const std::string index = trim(value);
        std::optional<std::string_view> text;
        if (is_digits(index) && shared_)
            text = shared_->at(parse_unsigned(index, UINT64_MAX));
        if (!text) {
            throw archive_.unreadable(
                "la cellule " +
                cell_name(static_cast<int>(column), row_of_sheet_number(previous_row_)) +
                " renvoie à un texte partagé qui n'existe pas.");
        }
        archive_.spend(text->size());
        return valid_utf8(std::string(*text));
    }

    ZipArchive archive_;
    std::optional<SharedStrings> shared_;
    std::optional<XmlStream> sheet_;
    RowCells cells_;
    SheetRow row_;
    std::uint64_t previous_row_ = 0;
    bool finished_ = false;
    bool missing_ = false;
};

}  // namespace

std::unique_ptr<SheetStream> open_xlsx_sheet(std::string bytes, const std::string& name) {
    return std::make_unique<XlsxSheetStream>(std::move(bytes), name);
}

std::unique_ptr<SheetStream> open_xlsx_sheet_at(std::string bytes, std::size_t position) {
    auto sheet = std::make_unique<XlsxSheetStream>(std::move(bytes), std::string(), position);
    if (sheet->missing())
        return nullptr;
    return sheet;
}

}  // namespace notagrille
