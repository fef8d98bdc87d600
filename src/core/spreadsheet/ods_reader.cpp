/*
 * Streams the rows of one table out of the content.xml of a zipped OpenDocument file. The
 * constructor refuses an archive it cannot use, chooses the table by place or by name, and leaves
 * the XML stream just inside it. Each next_row call then pulls events through read_row, read_cell
 * and read_paragraph, which each consume their own element up to its end, so the caller resumes
 * right after it. They share one forward-only stream, so attributes are read before the stream
 * moves on. Repeated rows come again from the stored row without touching the XML.
 */
#include "core/spreadsheet/ods_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/base/error.h"
#include "core/spreadsheet/zip_xml.h"

namespace notagrille {

namespace {

const std::string REFUSAL = "Le classeur OpenDocument est illisible : ";
// Far above any sheet limit, yet small enough that one more digit, or the sum of two capped
// values, stays well within 64 bits.
constexpr std::uint64_t MAX_REPEAT = std::uint64_t{1} << 40;

using Event = XmlStream::Event;

// A number-rows-repeated or number-columns-repeated value: 1 when absent or not a count.
std::uint64_t repeat_count(std::optional<std::string_view> value) {
    if (!value || value->empty())
        return 1;
    std::uint64_t count = 0;
    for (const char c : *value) {
        // One character that is not a digit discards the whole value: "-3" and "2x" both count as
        // 1.
        if (c < '0' || c > '9')
            return 1;
        // Capped at every digit rather than at the end, so that a long run of digits cannot wrap
        // around to a small count.
        count = std::min<std::uint64_t>(count * 10 + static_cast<unsigned>(c - '0'), MAX_REPEAT);
    }
    // At least 1, since read_row stores repeat - 1 in an unsigned counter, which a 0 would wrap.
    return count == 0 ? 1 : count;
}

// Searches the whole subtree by local name, whatever the namespace prefix; with name_attribute,
// the element's name attribute must match too. Gives an empty node, which tests as false, when
// nothing matches.
pugi::xml_node find_element(pugi::xml_node root, std::string_view name,
                            std::string_view name_attribute = {}) {
    return root.find_node([&](pugi::xml_node node) {
        if (node.type() != pugi::node_element || local_name(node.name()) != name)
            return false;
        const char* value = name_attribute.empty() ? "" : attribute(node, "name");
        return name_attribute.empty() || (value && value == name_attribute);
    });
}

// The part read whole, or an empty document when it is missing or unreadable: the settings and
// the manifest only refine the reading of content.xml.
bool read_optional_part(ZipArchive& archive, const std::string& name,
                        pugi::xml_document& document) {
    if (!archive.has(name))
        return false;
    try {
        parse_part(archive, name, document);
        return true;
    } catch (const Error&) {
        // Drops whatever a failed parse left behind, so the caller finds an empty document.
        document.reset();
        return false;
    }
}

// The name of the table that was active when the document was saved, empty when unknown.
std::string active_table_name(ZipArchive& archive) {
    pugi::xml_document settings;
    if (!read_optional_part(archive, "settings.xml", settings))
        return {};
    // When nothing is found, pugixml's empty node gives "" as its text, which enter_table takes as
    // the first table.
    return find_element(settings, "config-item", "ActiveTable").text().get();
}

// One encryption-data element anywhere in the manifest is enough. Without a readable manifest the
// answer is false and the reading goes on.
bool is_encrypted(ZipArchive& archive) {
    pugi::xml_document manifest;
    return read_optional_part(archive, "META-INF/manifest.xml", manifest) &&
           find_element(manifest, "encryption-data");
}

// The values a cell's start tag carries, copied before its content is read.
struct CellAttributes {
    std::uint64_t repeat = 1;
    std::string value_type;
    bool error = false;
    bool formula = false;
    std::string value;  // the attribute that holds the value of that type, when it is one
};

CellAttributes cell_attributes(const XmlStream& xml) {
    CellAttributes found;
    found.repeat = repeat_count(xml.attribute("number-columns-repeated"));
    // The full name is asked for first because calcext:value-type has the same local name and may
    // hold another type; the local name is only the fallback.
    auto type = xml.attribute_named("office:value-type");
    if (!type)
        type = xml.attribute("value-type");
    found.value_type = type ? *type : "";
    const auto calculated_type = xml.attribute_named("calcext:value-type");
    found.error = calculated_type && *calculated_type == "error";
    found.formula = xml.attribute("formula").has_value();
    const char* value_attribute = nullptr;
    if (found.value_type == "float" || found.value_type == "percentage" ||
        found.value_type == "currency") {
        value_attribute = "value";
    } else if (found.value_type == "boolean") {
        value_attribute = "boolean-value";
    } else if (found.value_type == "date") {
        value_attribute = "date-value";
    } else if (found.value_type == "time") {
        value_attribute = "time-value";
    } else if (found.value_type == "string") {
        value_attribute = "string-value";
    }
    // A string may come without string-value: it keeps its type, and cell_value takes its text
    // from the paragraphs.
    if (value_attribute) {
        if (const auto value = xml.attribute(value_attribute))
            found.value = *value;
        else if (found.value_type != "string")
            found.value_type.clear();  // a typed cell without its value holds nothing
    }
    return found;
}

// The cell's value from its attributes and the text of its paragraphs.
std::optional<SheetCell> cell_value(CellAttributes& attributes, std::string& paragraphs) {
    SheetCell cell;
    cell.formula = attributes.formula;
    const std::string& type = attributes.value_type;
    // Tested before the types, so that a cell in error is handed out as an error whatever type and
    // value it also declares.
    if (attributes.error) {
        cell.kind = CellKind::Error;
        cell.text = std::move(paragraphs);
    } else if (type == "float" || type == "percentage" || type == "currency") {
        // The stored number is first put in its shortest form ("0.50" becomes "0.5"), then parsed
        // from that very text, so that text and number agree. The parse must use up the whole text
        // for the cell to count as a number.
        cell.text = valid_utf8(number_text(attributes.value));
        const char* begin = cell.text.data();
        const auto parsed = std::from_chars(begin, begin + cell.text.size(), cell.number);
        // NaN and the infinities stay texts: no check downstream can take them for a
        // number in range.
        if (parsed.ec == std::errc() && parsed.ptr == begin + cell.text.size() &&
            std::isfinite(cell.number))
            cell.kind = CellKind::Number;
    } else if (type == "boolean") {
        const bool yes = attributes.value == "true" || attributes.value == "1";
        cell.kind = CellKind::Boolean;
        cell.number = yes ? 1 : 0;
        cell.text = yes ? "VRAI" : "FAUX";
    } else if (type == "date" || type == "time") {
        cell.text = valid_utf8(std::move(attributes.value));
    } else if (type == "string" && !attributes.value.empty()) {
        // The stored string wins over the paragraphs, which are used only when it is absent or
        // empty.
        cell.text = valid_utf8(std::move(attributes.value));
    } else if (!attributes.formula || !type.empty()) {
        cell.text = std::move(paragraphs);  // a formula without a type was never computed
    }
    // A cell is empty when its text is, whatever its type; this also covers a formula that was
    // never computed, whose text was left unset above.
    if (cell.text.empty())
        return std::nullopt;
    // Needed for the text taken from the paragraphs, which no branch above has mended.
    if (cell.kind == CellKind::Text || cell.kind == CellKind::Error)
        cell.text = valid_utf8(std::move(cell.text));
    return cell;
}

// Holds the archive, the stream over its content.xml and the last row read. next_row hands out a
// pointer to row_, which the following call changes, so a caller must copy what it wants to keep.
class OdsTableStream : public SheetStream {
  public:
    OdsTableStream(std::string bytes, const std::string& preferred,
                   std::optional<std::size_t> position = std::nullopt)
        : archive_(std::move(bytes), REFUSAL,
                   "ce n'est pas un classeur .ods (le fichier n'est pas une archive zip).") {
        if (!archive_.has("content.xml"))
            throw archive_.unreadable("l'archive ne contient pas de classeur.");
        // Checked before content.xml is opened, so that a protected file is refused with a message
        // about its password and not as broken XML.
        if (is_encrypted(archive_)) {
            throw archive_.unreadable(
                "il est protégé par un mot de passe ; enregistrez-le sans mot de passe.");
        }
        position_ = position;
        // By name, the order is the preferred table, the active one, then the first. A position
        // replaces the names altogether, and settings.xml is then not read.
        if (!position) {
            if (!preferred.empty())
                wanted_.push_back(preferred);
            wanted_.push_back(active_table_name(archive_));
        }
        enter_table();
    }

    // The table asked for by its place is not in the document.
    bool missing() const { return missing_; }

    const SheetRow* next_row() override {
        // A row 5 repeated 3 times is read once as row 5, leaving 2 repeats; the next two calls
        // give the same cells as rows 6 and 7. The limit is tested on each copy because read_row
        // tests only the first.
        if (repeats_left_ > 0) {
            --repeats_left_;
            if (row_.number >= MAX_SHEET_ROWS)
                throw archive_.unreadable("la feuille dépasse 100 000 lignes.");
            ++row_.number;
            archive_.spend(row_bytes_);
            return &row_;
        }
        while (!finished_) {
            const Event event = xml_->next();
            // The depth has already dropped when an End event arrives, so a depth below the
            // table's means the table itself has closed; later tables are not read.
            if (event == Event::Finished || (event == Event::End && xml_->depth() < table_depth_)) {
                finished_ = true;
            } else if (event == Event::Start) {
                // Row groups and header rows are entered simply by not being skipped, so the rows
                // inside them come out in order with the others.
                const std::string_view name = xml_->name();
                if (name == "table-row") {
                    // A row without a value gives false and the loop goes on, so callers see gaps
                    // in the row numbers instead of empty rows.
                    if (read_row())
                        return &row_;
                } else if (name != "table-row-group" && name != "table-header-rows" &&
                           name != "table-rows") {
                    xml_->skip_element();  // columns, shapes, named ranges…
                }
            }
        }
        return nullptr;
    }

  private:
    // Moves the stream just inside the wanted table, or the first one when none has its name.
    void enter_table() {
        xml_.emplace(archive_, "content.xml");
        bool table_seen = false;
        std::size_t tables_passed = 0;
        for (;;) {
            const Event event = xml_->next();
            if (event == Event::Finished) {
                // Stops the search when no table exists, even with a position asked for. Without
                // this, the restarts below would never end.
                if (!table_seen)
                    throw archive_.unreadable("le classeur ne contient aucune feuille.");
                if (position_) {
                    missing_ = finished_ = true;
                    return;
                }
                // The name just tried was not found: it is dropped and the document is read again
                // from the start for the next one. Once the list is empty the first table is
                // taken, so the loop ends.
                if (!wanted_.empty())
                    wanted_.erase(wanted_.begin());
                xml_.reset();
                xml_.emplace(archive_, "content.xml");
                continue;
            }
            if (event != Event::Start)
                continue;
            const std::string_view name = xml_->name();
            const std::size_t depth = xml_->depth();
            // The path to a table is the root at depth 1, body, spreadsheet, then table at depth
            // 4. Testing the depth too keeps a table nested elsewhere from being taken for a
            // sheet.
            if ((depth == 2 && name == "body") || (depth == 3 && name == "spreadsheet"))
                continue;
            if (depth == 4 && name == "table") {
                table_seen = true;
                const auto table_name = xml_->attribute("name");
                // With position 1, the first table compares 0 and is skipped, the second compares
                // 1 and is chosen. An empty name at the front of the list accepts the first table
                // met.
                const bool chosen = position_ ? tables_passed++ == *position_
                                              : wanted_.empty() || wanted_.front().empty() ||
                                                    (table_name && *table_name == wanted_.front());
                if (chosen) {
                    table_depth_ = depth;
                    return;
                }
            }
            if (depth >= 2)
                xml_->skip_element();
        }
    }

    // Reads the row just started; true when it holds a value.
    bool read_row() {
        const std::uint64_t repeat = repeat_count(xml_->attribute("number-rows-repeated"));
        const std::size_t row_depth = xml_->depth();
        column_ = 0;
        for (;;) {
            const Event event = xml_->next();
            if (event == Event::End && xml_->depth() < row_depth)
                break;
            if (event != Event::Start)
                continue;
            if (xml_->name() == "table-cell")
                read_cell(false);
            else if (xml_->name() == "covered-table-cell")
                read_cell(true);
            else
                xml_->skip_element();
        }
        SheetRow row;
        // Called even for a blank row, since it also empties the collector for the next one.
        cells_.finish(row);
        const std::uint64_t number = next_row_number_;
        // Blank rows move the numbering too: a blank row 4 repeated 3 times makes the next one row
        // 7.
        next_row_number_ = std::min(next_row_number_ + repeat, MAX_REPEAT);
        // Comes before the limit check, so that a huge run of blank rows at the end of a sheet is
        // no error.
        if (row.cells.empty())
            return false;
        if (number > MAX_SHEET_ROWS)
            throw archive_.unreadable("la feuille dépasse 100 000 lignes.");
        row.number = static_cast<std::uint32_t>(number);
        // The size of the row's texts, which next_row charges again for every repeated copy.
        row_bytes_ = 0;
        for (const SheetCell& cell : row.cells)
            row_bytes_ += cell.text.size();
        row_ = std::move(row);
        repeats_left_ = repeat - 1;
        return true;
    }

    // Reads the cell just started; a covered cell (under a spanned one) only takes its place.
    void read_cell(bool covered) {
        // Copied now, because the loop below moves the stream past the start tag.
        CellAttributes attributes = cell_attributes(*xml_);
        std::string paragraphs;
        bool first_paragraph = true;
        const std::size_t cell_depth = xml_->depth();
        for (;;) {
            const Event event = xml_->next();
            if (event == Event::End && xml_->depth() < cell_depth)
                break;
            if (event != Event::Start)
                continue;
            // Only direct children count, so the paragraphs of a comment do not mix with the
            // cell's text.
            if (xml_->depth() == cell_depth + 1 && (xml_->name() == "p" || xml_->name() == "h")) {
                if (!first_paragraph)
                    paragraphs.push_back('\n');
                first_paragraph = false;
                read_paragraph(paragraphs);
            } else {
                xml_->skip_element();  // comments, drawings
            }
        }
        const std::uint64_t first_column = column_;
        // The column moves on before any return below, so that covered and empty cells still push
        // the following ones to their right place.
        column_ = std::min(column_ + attributes.repeat, MAX_REPEAT);
        if (covered || first_column >= MAX_SHEET_COLUMNS)
            return;
        const auto cell = cell_value(attributes, paragraphs);
        if (!cell)
            return;
        // Cells past the last allowed column are dropped silently, whereas too many rows raise an
        // error.
        const std::uint64_t end = std::min<std::uint64_t>(column_, MAX_SHEET_COLUMNS);
        for (std::uint64_t column = first_column; column < end; ++column) {
            SheetCell copy = *cell;
            copy.column = static_cast<std::uint32_t>(column);
            if (column > first_column)
                archive_.spend(copy.text.size());
            cells_.set(std::move(copy));
        }
    }

    // Appends the text of the paragraph just started: spans and links are read through, <s/>
    // gives spaces, <tab/> a tab, <line-break/> a line feed; notes and frames are left out.
    void read_paragraph(std::string& out) {
        const std::size_t depth = xml_->depth();
        for (;;) {
            const Event event = xml_->next();
            if (event == Event::Text) {
                out += xml_->text();
            } else if (event == Event::End && xml_->depth() < depth) {
                return;
            } else if (event == Event::Start) {
                // A span or a link matches no case below: its text simply arrives as further Text
                // events in this same loop.
                const std::string_view name = xml_->name();
                if (name == "s") {
                    const std::uint64_t count = repeat_count(xml_->attribute("c"));
                    // Charged before the spaces are made, since a few bytes of XML can ask for up
                    // to 2^40 of them.
                    archive_.spend(count);
                    out.append(count, ' ');
                } else if (name == "tab") {
                    out.push_back('\t');
                } else if (name == "line-break") {
                    out.push_back('\n');
                } else if (name == "note" || name == "annotation" || name == "ruby-text" ||
                           name == "frame") {
                    xml_->skip_element();
                }
            }
        }
    }

    // Declared before xml_, which is built on it, so that it is destroyed after it.
    ZipArchive archive_;
    // The names looked for, in turn, each by a pass over the tables; none left: the first table.
    std::vector<std::string> wanted_;
    std::optional<XmlStream> xml_;
    std::size_t table_depth_ = 0;
    RowCells cells_;
    SheetRow row_;
    // The sheet number, from 1, that the next table-row element will take, blank rows included.
    std::uint64_t next_row_number_ = 1;
    std::uint64_t column_ = 0;
    // Copies of row_ still to be handed out before the XML is read again.
    std::uint64_t repeats_left_ = 0;
    std::size_t row_bytes_ = 0;
    bool finished_ = false;
    std::optional<std::size_t> position_;
    bool missing_ = false;
};

}  // namespace

std::unique_ptr<SheetStream> open_ods_table(std::string bytes, const std::string& preferred) {
    return std::make_unique<OdsTableStream>(std::move(bytes), preferred);
}

std::unique_ptr<SheetStream> open_ods_table_at(std::string bytes, std::size_t position) {
    auto table = std::make_unique<OdsTableStream>(std::move(bytes), std::string(), position);
    // A constructor cannot return nothing, so it leaves this flag for a position past the last
    // table.
    if (table->missing())
        return nullptr;
    return table;
}

}  // namespace notagrille
