/*
 * Opens a zip archive held in memory and serves its parts, either whole as a pugixml document or
 * as a stream of events, with failures of libzip and pugixml reworded in French. Inflated bytes
 * pass through Entry::read, which charges them to the archive's budget, whether they are bound for
 * ZipArchive::read or for XmlStream::fill. The stream keeps a window of the part in buffer_, with
 * position_ at the first unread byte; next() looks at that byte and passes control to the markup
 * or text readers, which move position_ forward. Text may be a view into buffer_ or decoded_, so a
 * caller copies what it keeps before calling next() again.
 */
#include "core/spreadsheet/zip_xml.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/base/text.h"

namespace notagrille {

namespace {

constexpr std::size_t CHUNK_BYTES = 64 * 1024;
// Also bounds comments, CDATA sections and processing instructions, through find_in_token. It is
// tested before a refill, so a token can pass it by up to one chunk when its end arrives with that
// chunk.
constexpr std::size_t MAX_TAG_BYTES = 1024 * 1024;
constexpr std::size_t MAX_XML_DEPTH = 256;
constexpr std::size_t MAX_ENTITY_BYTES = 12;  // "&#x10FFFF;" and a little room

// The teacher's words for what libzip reports; libzip's own texts are English.
std::string zip_failure_text(zip_error_t* error, const std::string& not_a_zip) {
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOZIP:
            return not_a_zip;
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
        case ZIP_ER_MULTIDISK:
            return "l'archive est découpée en plusieurs morceaux, ce qui n'est pas pris en charge.";
        case ZIP_ER_MEMORY:
            return "mémoire insuffisante pour l'ouvrir.";
        default:
            return "l'archive est endommagée ou illisible (erreur d'archive n° " +
                   std::to_string(zip_error_code_zip(error)) + ").";
    }
}

// pugixml's reasons, in the teacher's language.
std::string parse_failure_text(pugi::xml_parse_status status) {
    switch (status) {
        case pugi::status_out_of_memory:
            return "mémoire insuffisante";
        case pugi::status_bad_doctype:
            return "déclaration de type de document";
        case pugi::status_end_element_mismatch:
            return "balises mal imbriquées";
        case pugi::status_no_document_element:
            return "aucun élément";
        case pugi::status_bad_pcdata:
        case pugi::status_bad_cdata:
            return "texte mal formé";
        case pugi::status_bad_attribute:
            return "attribut mal formé";
        default:
            return "balise mal formée";
    }
}

// A search for one of a few characters, for the short texts of a sheet's cells: the standard
// find_first_of makes a call for each character searched.
bool contains_any(std::string_view text, char a, char b, char c = 0, char d = 0) {
    // A zero in c or d means the slot is unused; the tests against 0 keep a NUL byte in the text
    // from matching such a slot.
    for (const char x : text) {
        if (x == a || x == b || (x == c && c != 0) || (x == d && d != 0))
            return true;
    }
    return false;
}

std::string_view local_part(std::string_view name) {
    // The last colon counts: "x:row" gives "row", and a name without a colon comes back whole. The
    // result is a view into the argument and lives no longer than it.
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_valid_code_point(std::uint32_t c) {
    // Surrogates, 0xD800 to 0xDFFF, are halves of UTF-16 pairs and not characters of their own, so
    // a reference to one is not valid.
    return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The character of an entity or character reference (without & and ;), or nothing.
std::optional<char32_t> entity_value(std::string_view name) {
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "amp")
        return U'&';
    if (name == "quot")
        return U'"';
    if (name == "apos")
        return U'\'';
    // Nothing is returned for an unknown name, and decode_into then leaves the reference as
    // written. A numeric reference that is malformed or out of range gives U+FFFD instead.
    if (name.size() < 2 || name[0] != '#')
        return std::nullopt;
    // Only a lower-case x announces hexadecimal: in "&#X41;" the X is read as a decimal digit,
    // fails, and the result is U+FFFD.
    const bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty())
        return U'\uFFFD';
    std::uint32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return U'\uFFFD';
        // For "#x41" the value goes 4, then 4 * 16 + 1 = 65, the letter A. The cap, one above the
        // last code point, keeps a long run of digits from wrapping round 32 bits into a valid
        // character; once reached by a number too large, it stays until the final check refuses
        // it.
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    return is_valid_code_point(value) ? static_cast<char32_t>(value) : U'\uFFFD';
}

}  // namespace

// ---- archive
// -------------------------------------------------------------------------------------

ZipArchive::ZipArchive(std::string bytes, std::string refusal, std::string_view not_a_zip)
    : bytes_(std::move(bytes)), refusal_(std::move(refusal)), not_a_zip_(not_a_zip) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from bytes_, which must
    // therefore stay unchanged for as long as zip_ is open.
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
    if (source)
        zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!zip_) {
        // libzip takes over the source only when the opening succeeds; after a failure it still
        // belongs to this constructor.
        if (source)
            zip_source_free(source);
        // The message is built before zip_error_fini, which releases what the error holds.
        const std::string message = zip_failure_text(&error, not_a_zip_);
        zip_error_fini(&error);
        throw unreadable(message);
    }
    zip_error_fini(&error);
    if (zip_get_num_entries(zip_, 0) > static_cast<zip_int64_t>(MAX_ARCHIVE_ENTRIES)) {
        // A constructor that throws does not run its destructor, so the archive has to be closed
        // here. Exactly 1000 entries are accepted; 1001 are refused.
        zip_discard(zip_);
        throw unreadable("l'archive contient plus de 1 000 fichiers.");
    }
}

ZipArchive::~ZipArchive() {
    // This runs before the members are destroyed, so bytes_ is still there while libzip lets go of
    // it. Entries refer to this object and must be destroyed before it.
    zip_discard(zip_);
}

Error ZipArchive::unreadable(std::string_view detail) const {
    return Error(refusal_ + std::string(detail));
}

bool ZipArchive::has(const std::string& name) const {
    return locate(name).has_value();
}

std::optional<std::uint64_t> ZipArchive::locate(const std::string& name) const {
    // The exact spelling wins; a match that ignores case is tried only when there is none, so
    // "xl/workbook.xml" also finds "XL/Workbook.xml".
    zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
    if (index < 0)
        index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

void ZipArchive::spend(std::size_t bytes) {
    // Comparing before subtracting keeps the unsigned remaining_ from wrapping. Spending exactly
    // what is left is allowed and leaves 0; a refused amount leaves the budget as it was.
    if (bytes > remaining_)
        throw unreadable("son contenu décompressé dépasse 50 Mo.");
    remaining_ -= bytes;
}

std::string ZipArchive::read(const std::string& name) {
    const auto index = locate(name);
    if (!index)
        throw unreadable("la partie " + name + " manque dans l'archive.");
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size the archive declares serves only for an early refusal. It may be absent or wrong,
    // so the loop below checks the bytes that really come out.
    if (zip_stat_index(zip_, *index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        // spend() is called only when it is bound to throw. Charging the declared size here would
        // count the part twice, since Entry::read charges each chunk as it delivers it.
        if (stat.size > remaining_)
            spend(stat.size);  // refuses before inflating anything
        if (stat.size > MAX_WHOLE_PART_BYTES)
            throw unreadable("la partie " + name + " dépasse 4 Mo.");
    }
    Entry entry(*this, name);
    std::string content;
    char buffer[CHUNK_BYTES];
    while (const std::size_t got = entry.read(buffer, sizeof buffer)) {
        // Tested before the append, so content never grows past the limit.
        if (content.size() + got > MAX_WHOLE_PART_BYTES)
            throw unreadable("la partie " + name + " dépasse 4 Mo.");
        content.append(buffer, got);
    }
    return content;
}

ZipArchive::Entry::Entry(ZipArchive& archive, const std::string& name)
    : archive_(archive), name_(name) {
    const auto index = archive.locate(name);
    if (!index)
        throw archive.unreadable("la partie " + name + " manque dans l'archive.");
    file_ = zip_fopen_index(archive.zip_, *index, 0);
    if (!file_)
        throw archive.unreadable(zip_failure_text(zip_get_error(archive.zip_), archive.not_a_zip_));
}

ZipArchive::Entry::~Entry() {
    // The constructor throws when the file does not open, and then no destructor runs, so file_ is
    // an open file here.
    zip_fclose(file_);
}

std::size_t ZipArchive::Entry::read(char* out, std::size_t size) {
    const zip_int64_t got = zip_fread(file_, out, size);
    if (got < 0)
        throw archive_.unreadable(zip_failure_text(zip_file_get_error(file_), archive_.not_a_zip_));
    // The charge follows the inflation because the true count is known only now. When it throws,
    // the chunk is already in `out` but the caller gets no count for it.
    archive_.spend(static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got);
}

// ---- parts read whole
// ------------------------------------------------------------------------------

std::string_view local_name(const char* name) {
    return local_part(name);
}

pugi::xml_node child(pugi::xml_node node, std::string_view name) {
    // Looks at direct children only and returns the first match. A miss gives a null node, which
    // has no children in pugixml, so lookups can be chained and tested once at the end.
    for (pugi::xml_node item : node.children()) {
        if (item.type() == pugi::node_element && local_name(item.name()) == name)
            return item;
    }
    return {};
}

const char* attribute(pugi::xml_node node, std::string_view name) {
    // A null result means the attribute is absent, which differs from an empty value. The pointer
    // belongs to the document and must not outlive it.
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

void parse_part(ZipArchive& archive, const std::string& name, pugi::xml_document& document) {
    const std::string content = archive.read(name);
    // load_buffer parses its own copy of the bytes, so the document stays valid once content is
    // gone.
    const auto parsed = document.load_buffer(content.data(), content.size(), pugi::parse_default);
    if (!parsed || !root_element(document)) {
        // A parse that succeeds but yields no element carries no failure status of its own, so one
        // is supplied for the message.
        const auto status = parsed ? pugi::status_no_document_element : parsed.status;
        throw archive.unreadable("la partie " + name + " n'est pas un XML valide (" +
                                 parse_failure_text(status) + ").");
    }
}

// ---- parts read as a stream
// ----------------------------------------------------------------------

XmlStream::XmlStream(ZipArchive& archive, const std::string& part)
    : archive_(archive), entry_(archive, part) {}

XmlStream::~XmlStream() = default;

Error XmlStream::malformed(std::string_view detail) const {
    return archive_.unreadable("la partie " + entry_.name() + " n'est pas un XML valide (" +
                               std::string(detail) + ").");
}

bool XmlStream::fill() {
    if (at_end_)
        return false;
    // Moves the unread bytes to the front before adding a chunk: with 65 536 bytes held and
    // position_ at 60 000, 5 536 are kept. Views and pointers into buffer_ are lost here, while
    // offsets counted from position_ still hold, which is why the searches below count that way.
    if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
    }
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + CHUNK_BYTES);
    const std::size_t got = entry_.read(buffer_.data() + kept, CHUNK_BYTES);
    buffer_.resize(kept + got);
    // Only a read of 0 bytes marks the end; a short chunk does not.
    at_end_ = got == 0;
    return got > 0;
}

bool XmlStream::ensure(std::size_t count) {
    // False means that the part ended first; the bytes that did arrive stay in the buffer.
    while (buffer_.size() - position_ < count) {
        if (!fill())
            return false;
    }
    return true;
}

// Offset from position_ of `terminator`, searching from `from`; npos when the part ends first.
std::size_t XmlStream::find_in_token(std::string_view terminator, std::size_t from) {
    for (;;) {
        const std::size_t found = buffer_.find(terminator, position_ + from);
        if (found != std::string::npos)
            return found - position_;
        const std::size_t available = buffer_.size() - position_;
        if (available > MAX_TAG_BYTES)
            throw malformed("balise de plus de 1 Mo");
        // Resumes just early enough to catch a terminator split between chunks: with 100 bytes
        // searched for "-->", the next search starts at 98 and sees again a final "--" whose ">"
        // is still to come.
        from = available >= terminator.size() ? available - terminator.size() + 1 : 0;
        if (!fill())
            return std::string::npos;
    }
}

// Length from position_ to the '>' closing the start tag there, quotes honoured.
std::size_t XmlStream::start_tag_length() {
    // The characters that matter in a tag; every other one is skipped in a tight loop.
    static constexpr auto marks = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : {'"', '\'', '<', '>'})
            table[c] = true;
        return table;
    }();
    // The quote character now open, or 0 outside quotes. Inside quotes the other marks are
    // ordinary characters: in <a b=">"> the '>' at offset 6 is passed over and the one at offset 8
    // is returned.
    char quote = 0;
    std::size_t i = 1;
    for (;;) {
        // Taken afresh on each round because fill() may move the buffer; i counts from position_
        // and carries on where it stopped.
        const char* data = buffer_.data() + position_;
        const std::size_t available = buffer_.size() - position_;
        for (; i < available; ++i) {
            const char c = data[i];
            if (!marks[static_cast<unsigned char>(c)])
                continue;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            } else {
                throw malformed("balise mal formée");
            }
        }
        if (i > MAX_TAG_BYTES)
            throw malformed("balise de plus de 1 Mo");
        if (!fill())
            throw malformed("la partie se termine au milieu d'une balise");
    }
}

XmlStream::Event XmlStream::next() {
    text_ = {};
    // An empty element stays in open_ after its Start, so that depth() and name() see it as they
    // would any other; it is popped here, when its End is reported.
    if (pending_end_) {
        pending_end_ = false;
        ended_ = std::move(open_.back());
        open_.pop_back();
        root_closed_ = open_.empty();
        return last_ = Event::End;
    }
    // Once the root has closed nothing more of the part is parsed, and further calls keep
    // returning Finished.
    while (!root_closed_) {
        if (position_ >= buffer_.size() && !fill()) {
            throw malformed(root_seen_ ? "la partie se termine avant la fin de ses éléments"
                                       : "aucun élément");
        }
        // Stays empty when a step consumes input without an event to report, such as a comment or
        // text outside the root, or when it only refills the buffer; the loop then goes on.
        std::optional<Event> event;
        if (buffer_[position_] == '<') {
            drop_line_feed_ = false;  // a CR LF cut by the buffer can only be inside text
            event = read_markup();
        } else if (open_.empty()) {
            skip_text();
        } else {
            event = read_text();
        }
        if (event)
            return last_ = *event;
    }
    return last_ = Event::Finished;
}

std::string_view XmlStream::name() const {
    // After Text this is the enclosing element. Before the first Start and after Finished no
    // element is open, so name() must not be called then.
    const std::string& full = last_ == Event::End ? ended_ : open_.back();
    return local_part(full);
}

std::optional<std::string_view> XmlStream::attribute(std::string_view local) const {
    // Slots from attribute_count_ on hold leftovers of earlier tags and must not be read. The
    // views returned last until the next start tag overwrites the slots.
    for (std::size_t i = 0; i < attribute_count_; ++i) {
        if (local_part(attributes_[i].name) == local)
            return std::string_view(attributes_[i].value);
    }
    return std::nullopt;
}

std::optional<std::string_view> XmlStream::attribute_named(std::string_view qualified) const {
    for (std::size_t i = 0; i < attribute_count_; ++i) {
        if (attributes_[i].name == qualified)
            return std::string_view(attributes_[i].value);
    }
    return std::nullopt;
}

void XmlStream::skip_element() {
    // Call this straight after Start, while depth() still counts the element. For a row started at
    // depth 3 the target is 2: a cell inside goes to 4 and back to 3, and only the row's own End
    // reaches 2. Skipped content is still parsed and charged to the budget.
    const std::size_t outside = depth() - 1;
    while (!(next() == Event::End && depth() == outside)) {
    }
}

std::optional<XmlStream::Event> XmlStream::read_markup() {
    if (!ensure(2))
        throw malformed("la partie se termine au milieu d'une balise");
    const char second = buffer_[position_ + 1];
    if (second == '/')
        return read_end_tag();
    if (second == '?') {
        // The XML declaration is passed over here too, so an encoding it names has no effect on
        // how the bytes are read.
        const std::size_t end = find_in_token("?>", 2);
        if (end == std::string::npos)
            throw malformed("la partie se termine au milieu d'une balise");
        position_ += end + 2;
        return std::nullopt;
    }
    if (second != '!')
        return read_start_tag();
    // Nine is the length of both "<![CDATA[" and "<!DOCTYPE". The result can be ignored: a head
    // cut short by the end of the part matches fewer prefixes and ends in a refusal.
    ensure(9);
    const std::string_view head = std::string_view(buffer_).substr(position_, 9);
    if (head.starts_with("<!--")) {
        const std::size_t end = find_in_token("-->", 4);
        if (end == std::string::npos)
            throw malformed("la partie se termine au milieu d'un commentaire");
        position_ += end + 3;
        return std::nullopt;
    }
    if (head == "<![CDATA[")
        return read_cdata();
    throw malformed(head.starts_with("<!DOCTYPE") ? "déclaration de type de document"
                                                  : "balise mal formée");
}

XmlStream::Event XmlStream::read_start_tag() {
    const std::size_t length = start_tag_length();
    // The tag without its '<' and '>'. The whole tag is in the buffer by now and nothing below
    // refills it, so this view holds to the end of the method; position_ moves only once parsing
    // is done.
    const std::string_view tag = std::string_view(buffer_).substr(position_ + 1, length - 1);
    std::size_t i = 0;
    while (i < tag.size() && !is_xml_space(tag[i]) && tag[i] != '/')
        ++i;
    if (i == 0)
        throw malformed("balise mal formée");
    if (open_.size() >= MAX_XML_DEPTH)
        throw malformed("plus de 256 éléments imbriqués");
    // A copy, prefix included, because the buffer will move on before the end tag is compared with
    // it.
    open_.emplace_back(tag.substr(0, i));
    root_seen_ = true;
    // Only the count is reset. The slots and their strings are kept so that later tags reuse their
    // memory.
    attribute_count_ = 0;
    bool empty_element = false;
    while (i < tag.size()) {
        const char c = tag[i];
        if (is_xml_space(c)) {
            ++i;
            continue;
        }
        if (c == '/') {
            empty_element = true;
            ++i;
            continue;
        }
        const std::size_t name_start = i;
        while (i < tag.size() && tag[i] != '=' && !is_xml_space(tag[i]))
            ++i;
        const std::string_view attribute_name = tag.substr(name_start, i - name_start);
        while (i < tag.size() && is_xml_space(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=' || attribute_name.empty())
            throw malformed("attribut mal formé");
        ++i;
        while (i < tag.size() && is_xml_space(tag[i]))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            throw malformed("attribut mal formé");
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos)
            throw malformed("attribut mal formé");
        // The vector grows only for a tag with more attributes than any before it, and does so
        // before the reference to the slot is taken.
        if (attribute_count_ == attributes_.size())
            attributes_.emplace_back();
        Attribute& slot = attributes_[attribute_count_++];
        slot.name.assign(attribute_name);
        const std::string_view raw_value = tag.substr(i + 1, close - i - 1);
        if (!contains_any(raw_value, '&', '\r', '\n', '\t')) {
            slot.value.assign(raw_value);  // the usual value: nothing to decode
        } else {
            slot.value.clear();
            decode_into(raw_value, slot.value, true);
        }
        i = close + 1;
    }
    position_ += length + 1;
    pending_end_ = empty_element;
    return Event::Start;
}

XmlStream::Event XmlStream::read_end_tag() {
    // The usual end tag closes the open element with no space before its '>': read in place.
    if (!open_.empty()) {
        const std::string& open = open_.back();
        // Offset of the '>' expected: for "</row>" it is 3 + 2 = 5. It is worked out before the
        // move below, because `open` refers to the very string that is moved away.
        const std::size_t end = open.size() + 2;
        if (buffer_.size() - position_ > end && buffer_[position_ + end] == '>' &&
            buffer_.compare(position_ + 2, open.size(), open) == 0) {
            position_ += end + 1;
            ended_ = std::move(open_.back());
            open_.pop_back();
            root_closed_ = open_.empty();
            return Event::End;
        }
    }
    // Reached when the tag is cut by the buffer, has space before its '>' or does not match.
    // Trailing space is trimmed, but "</ row>" is refused.
    const std::size_t end = find_in_token(">", 2);
    if (end == std::string::npos)
        throw malformed("la partie se termine au milieu d'une balise");
    std::string_view tag = std::string_view(buffer_).substr(position_ + 2, end - 2);
    while (!tag.empty() && is_xml_space(tag.back()))
        tag.remove_suffix(1);
    if (open_.empty() || tag != open_.back())
        throw malformed("balises mal imbriquées");
    position_ += end + 1;
    ended_ = std::move(open_.back());
    open_.pop_back();
    root_closed_ = open_.empty();
    return Event::End;
}

std::optional<XmlStream::Event> XmlStream::read_cdata() {
    const std::size_t end = find_in_token("]]>", 9);
    if (end == std::string::npos)
        throw malformed("la partie se termine au milieu d'une section CDATA");
    // References are not decoded in CDATA: "&amp;" stays five characters. Since the whole section
    // is in the buffer, a CR LF cannot be cut and drop_line_feed_ is not needed.
    const std::string_view content = std::string_view(buffer_).substr(position_ + 9, end - 9);
    decoded_.clear();
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r') {
            decoded_.push_back('\n');
            if (i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else {
            decoded_.push_back(content[i]);
        }
    }
    // Moves on before the test below, so a section that yields no event is consumed all the same.
    position_ += end + 3;
    if (open_.empty() || decoded_.empty())
        return std::nullopt;
    text_ = decoded_;
    return Event::Text;
}

void XmlStream::skip_text() {
    // Without a '<' in sight the whole buffer is dropped, and next() refills it.
    const std::size_t next_tag = buffer_.find('<', position_);
    position_ = next_tag == std::string::npos ? buffer_.size() : next_tag;
}

// A piece of text: up to the next tag, or to the end of the buffer, stopping before an entity
// that the buffer cuts.
std::optional<XmlStream::Event> XmlStream::read_text() {
    const std::size_t next_tag = buffer_.find('<', position_);
    std::size_t stop = next_tag == std::string::npos ? buffer_.size() : next_tag;
    // At the end of the part nothing can complete a reference, so a last "&am" is then handed out
    // as plain text.
    if (next_tag == std::string::npos && !at_end_) {
        const std::size_t amp = buffer_.rfind('&', stop - 1);
        // With "A &am" at the end of the buffer, the '&' is 3 bytes from the end with no ';' after
        // it, so "A " is given now and "&am" waits for the next chunk.
        if (amp != std::string::npos && amp >= position_ && stop - amp < MAX_ENTITY_BYTES &&
            buffer_.find(';', amp) == std::string::npos) {
            stop = amp;
        }
        // Only the cut reference is left: fetch more and let next() try again. If the part has
        // ended, fill() sets at_end_ and the next attempt takes the bytes as they are.
        if (stop == position_) {
            fill();
            return std::nullopt;
        }
    }
    const std::string_view raw = std::string_view(buffer_).substr(position_, stop - position_);
    // Moving position_ leaves the bytes in place; they are erased only by a later fill(), so raw
    // and a text_ that points at it stay valid until the next call.
    position_ = stop;
    if (!drop_line_feed_ && !contains_any(raw, '&', '\r')) {
        text_ = raw;
    } else {
        decoded_.clear();
        decode_into(raw, decoded_, false);
        text_ = decoded_;
    }
    // Happens when the piece was just the LF of a CR LF whose CR ended the piece before.
    if (text_.empty())
        return std::nullopt;
    return Event::Text;
}

// Decodes references and normalises line ends: CR LF and CR give LF in text, and every white
// space character gives a space in an attribute value.
void XmlStream::decode_into(std::string_view raw, std::string& out, bool attribute_value) {
    std::size_t i = 0;
    // Joins a CR LF split between two pieces: "a\r" gives "a\n" and sets the flag, then "\nb"
    // gives "b". The result is appended to `out`, which the caller clears first.
    if (!attribute_value && drop_line_feed_ && !raw.empty() && raw[0] == '\n')
        i = 1;
    drop_line_feed_ = false;
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '&') {
            const std::size_t semicolon = raw.find(';', i + 1);
            if (semicolon != std::string_view::npos && semicolon - i <= MAX_ENTITY_BYTES) {
                if (const auto value = entity_value(raw.substr(i + 1, semicolon - i - 1))) {
                    append_utf8(out, *value);
                    // Jumping to the semicolon keeps decoded characters from being decoded again:
                    // "&amp;lt;" gives "&lt;" and not "<".
                    i = semicolon;
                    continue;
                }
            }
            // An ampersand that starts no known reference is kept, and the characters after it
            // follow as ordinary text, so "&foo;" comes out unchanged.
            out.push_back('&');
        } else if (c == '\r') {
            out.push_back(attribute_value ? ' ' : '\n');
            // Takes the LF along with its CR, so the pair gives a single LF, or a single space in
            // an attribute value.
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            else if (i + 1 == raw.size() && !attribute_value)
                drop_line_feed_ = true;
        } else if (attribute_value && (c == '\n' || c == '\t')) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace notagrille
