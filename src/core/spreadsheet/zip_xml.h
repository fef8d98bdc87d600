#pragma once

// Bounded reading of the XML parts of a zip archive, shared by the xlsx and ods readers. Every
// byte the archive inflates, and every byte of text a reader hands out more than once, is counted
// against one budget per archive. Small parts are read whole into a pugixml document; large ones
// (sheets, shared strings, ods content) are read as a stream of XML events that never holds the
// part whole.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

struct zip;
struct zip_file;

namespace notagrille {

inline constexpr std::size_t MAX_ARCHIVE_ENTRIES = 1000;
inline constexpr std::size_t MAX_ARCHIVE_OUTPUT_BYTES = 50u * 1024 * 1024;
// Parts read whole (relationships, workbook, settings) never come near this size.
inline constexpr std::size_t MAX_WHOLE_PART_BYTES = 4u * 1024 * 1024;

// A read-only zip archive that owns its bytes. Every failure is an Error whose message starts
// with `refusal` ("Le classeur Excel est illisible : ").
class ZipArchive {
  public:
    ZipArchive(std::string bytes, std::string refusal, std::string_view not_a_zip);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    Error unreadable(std::string_view detail) const;
    bool has(const std::string& name) const;
    // The whole part, at most MAX_WHOLE_PART_BYTES.
    std::string read(const std::string& name);
    // Counts `bytes` of output against the budget; throws once the budget is spent.
    void spend(std::size_t bytes);

    // One part inflated chunk by chunk; several may be open at once.
    class Entry {
      public:
        Entry(ZipArchive& archive, const std::string& name);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        // Up to `size` bytes into `out`; 0 at the end of the part.
        std::size_t read(char* out, std::size_t size);
        const std::string& name() const { return name_; }

      private:
        ZipArchive& archive_;
        std::string name_;
        zip_file* file_ = nullptr;
    };

  private:
    std::optional<std::uint64_t> locate(const std::string& name) const;

    std::string bytes_;
    std::string refusal_;
    std::string not_a_zip_;
    zip* zip_ = nullptr;
    std::size_t remaining_ = MAX_ARCHIVE_OUTPUT_BYTES;
};

// ---- parts read whole
// ----------------------------------------------------------------------------

// Names are matched without their namespace prefix: "x:row" is a "row".
std::string_view local_name(const char* name);
pugi::xml_node child(pugi::xml_node node, std::string_view name);
const char* attribute(pugi::xml_node node, std::string_view name);
pugi::xml_node root_element(const pugi::xml_document& document);
// Reads and parses a part whole; throws the archive's refusal for a part that is not XML.
void parse_part(ZipArchive& archive, const std::string& name, pugi::xml_document& document);

// ---- parts read as a stream
// ------------------------------------------------------------------------

// A pull reader of one XML part: elements, their attributes and their text, with the five
// predefined entities and character references decoded, line ends normalised to LF. It reads the
// part in chunks, so memory stays bounded by the largest tag (1 MB) whatever the part's size. A
// document type declaration, unbalanced tags, nesting deeper than 256 elements or a part that
// ends early are refusals.
class XmlStream {
  public:
    enum class Event { Start, End, Text, Finished };

    XmlStream(ZipArchive& archive, const std::string& part);
    ~XmlStream();

    // The next event. An empty element gives Start then End; text may come in several pieces.
    // Text outside the root element is not reported; Finished follows the root's End.
    Event next();
    // Local name of the element just started or ended.
    std::string_view name() const;
    // An attribute of the element just started, by local name (the first one of that name).
    std::optional<std::string_view> attribute(std::string_view local) const;
    // An attribute of the element just started, by its name as written ("calcext:value-type").
    std::optional<std::string_view> attribute_named(std::string_view qualified) const;
    // A piece of text; valid until the next call.
    std::string_view text() const { return text_; }
    // Open elements, the one just started included and the one just ended excluded.
    std::size_t depth() const { return open_.size(); }
    // After Start: reads up to and including the element's End.
    void skip_element();
    // Refusal naming this part.
    Error malformed(std::string_view detail) const;

  private:
    struct Attribute {
        std::string name;
        std::string value;
    };

    bool fill();
    bool ensure(std::size_t count);
    std::size_t find_in_token(std::string_view terminator, std::size_t from);
    std::size_t start_tag_length();
    std::optional<Event> read_markup();
    Event read_start_tag();
    Event read_end_tag();
    std::optional<Event> read_cdata();
    std::optional<Event> read_text();
    void skip_text();
    void decode_into(std::string_view raw, std::string& out, bool attribute_value);

    ZipArchive& archive_;
    ZipArchive::Entry entry_;
    std::string buffer_;
    std::size_t position_ = 0;
    bool at_end_ = false;
    bool root_seen_ = false;
    bool root_closed_ = false;
    bool pending_end_ = false;
    Event last_ = Event::Finished;
    bool drop_line_feed_ = false;
    std::vector<std::string> open_;
    std::string ended_;
    std::vector<Attribute> attributes_;
    std::size_t attribute_count_ = 0;
    std::string_view text_;
    std::string decoded_;
};

}  // namespace notagrille
