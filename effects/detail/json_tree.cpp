#include <nimbrel/effects/detail/json_tree.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

namespace nimbrel {

namespace {

// The JSON library quotes what it read ("number overflow parsing '1000...'"), which for a number
// of thousands of digits is a line of thousands of characters: keep the start of each quote.
std::string ShortenQuotes(const std::string& message) {
    constexpr std::size_t kMaxQuoted = 40;
    std::string shortened;
    std::size_t from = 0;
    while (from < message.size()) {
        const std::size_t open = message.find('\'', from);
        const std::size_t close =
            open == std::string::npos ? std::string::npos : message.find('\'', open + 1);
        if (close == std::string::npos) {
            break;
        }
        shortened.append(message, from, open + 1 - from);
        if (close - open - 1 > kMaxQuoted) {
            shortened.append(message, open + 1, kMaxQuoted).append("...");
        } else {
            shortened.append(message, open + 1, close - open - 1);
        }
        shortened += '\'';
        from = close + 1;
    }
    shortened.append(message, std::min(from, message.size()));
    return shortened;
}

// The offset of the first byte that does not start well-formed UTF-8 (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or text.size() when all of it is.
std::size_t FirstBadUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= text.size()) {
                return i;
            }
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
                return i;
            }
        }
        i += length;
    }
    return text.size();
}

// Follows the characters that the JSON lexer consumes and remembers where the last token
// began. The lexer reads each character once, and calls the SAX handler as soon as a token
// ends (a number after one character of lookahead, which never starts a token), so at each
// call the last token start is the start of the value or key being reported.
struct TokenTracker {
    std::size_t consumed = 0;
    std::size_t tokenStart = 0;
    bool inString = false;
    bool escaped = false;
    bool inBareToken = false;

    void See(char c) {
        const std::size_t at = consumed++;
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            return;
        }
        const bool bare = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                          (c >= 'A' && c <= 'Z') || c == '-' || c == '+' || c == '.';
        if (c == '"') {
            inString = true;
            tokenStart = at;
        } else if (c == '{' || c == '[') {
            tokenStart = at;
        } else if (bare && !inBareToken) {
            tokenStart = at;
        }
        inBareToken = bare;
    }
};

// A character iterator that reports each character it hands out to a tracker.
class TrackingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator(const char* at, TokenTracker* tracker) : at(at), tracker(tracker) {}
    reference operator*() const { return *at; }
    TrackingIterator& operator++() {
        tracker->See(*at);
        ++at;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return at == other.at; }
    bool operator!=(const TrackingIterator& other) const { return at != other.at; }

  private:
    const char* at;
    TokenTracker* tracker;
};

using Json = nlohmann::json;

// Builds the node tree. Stops at the first error: too deep, or a syntax error, whose offset
// and message it keeps.
class TreeBuilder : public nlohmann::json_sax<Json> {
  public:
    TreeBuilder(const std::string& text, const TokenTracker& tracker, JsonNode& root)
        : text(text), tracker(tracker), root(root) {}

    bool null() override { return Scalar(JsonNode::Kind::Null); }
    bool boolean(bool value) override {
        JsonNode* node = Add(JsonNode::Kind::Boolean);
        node->boolean = value;
        return true;
    }
    bool number_integer(number_integer_t) override { return Number(); }
    bool number_unsigned(number_unsigned_t) override { return Number(); }
    bool number_float(number_float_t, const string_t&) override { return Number(); }
    bool string(string_t& value) override {
        Add(JsonNode::Kind::String)->text = std::move(value);
        return true;
    }
    bool binary(binary_t&) override { return Scalar(JsonNode::Kind::Null); }
    bool start_object(std::size_t) override { return Open(JsonNode::Kind::Object); }
    bool key(string_t& value) override {
        JsonNode* object = open.back();
        object->keys.push_back(std::move(value));
        object->keyOffsets.push_back(tracker.tokenStart);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(JsonNode::Kind::Array); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        // position counts the characters read, the offending one included.
        errorOffset = position == 0 ? 0 : std::min(position - 1, text.size());
        errorMessage = error.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ...":
        // keep what follows the position, which this loader gives itself.
        const std::size_t column = errorMessage.find("column ");
        const std::size_t colon =
            column == std::string::npos ? std::string::npos : errorMessage.find(": ", column);
        if (colon != std::string::npos) {
            errorMessage.erase(0, colon + 2);
        } else if (errorMessage.rfind("[json.exception.", 0) == 0) {
            // "[json.exception.out_of_range.406] number overflow ...": the reason alone.
            const std::size_t bracket = errorMessage.find("] ");
            if (bracket != std::string::npos) {
                errorMessage.erase(0, bracket + 2);
            }
        }
        errorMessage = ShortenQuotes(errorMessage);
        return false;
    }

    bool Failed() const { return !errorMessage.empty(); }
    std::size_t ErrorOffset() const { return errorOffset; }
    const std::string& ErrorMessage() const { return errorMessage; }

  private:
    JsonNode* Add(JsonNode::Kind kind) {
        JsonNode* node = &root;
        if (!open.empty()) {
            open.back()->items.emplace_back();
            node = &open.back()->items.back();
        }
        node->kind = kind;
        node->offset = tracker.tokenStart;
        return node;
    }
    bool Scalar(JsonNode::Kind kind) {
        Add(kind);
        return true;
    }
    bool Number() {
        JsonNode* node = Add(JsonNode::Kind::Number);
        std::size_t end = node->offset;
        while (end < text.size() &&
               (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                text[end] == '+' || text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
            ++end;
        }
        node->text.assign(text, node->offset, end - node->offset);
        return true;
    }
    bool Open(JsonNode::Kind kind) {
        if (static_cast<std::int32_t>(open.size()) >= JsonTree::kMaxDepth) {
            errorOffset = tracker.tokenStart;
            errorMessage = "nested too deeply (more than " + std::to_string(JsonTree::kMaxDepth) +
                           " levels of arrays and objects)";
            return false;
        }
        open.push_back(Add(kind));
        return true;
    }
    bool Close() {
        open.pop_back();
        return true;
    }

    const std::string& text;
    const TokenTracker& tracker;
    JsonNode& root;
    std::vector<JsonNode*> open;
    std::size_t errorOffset = 0;
    std::string errorMessage;
};

}  // namespace

JsonTree::JsonTree(std::string documentText, const std::string& fileName)
    : text(std::move(documentText)), file(fileName) {
    lineStarts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lineStarts.push_back(i + 1);
        }
    }
    if (text.size() > kMaxBytes) {
        throw EffectError(file, PositionOf(0),
                          "the file is larger than " + std::to_string(kMaxBytes) + " bytes");
    }
    // A BOM is skipped by the parser and shown by no editor: it has no column.
    const bool mark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    columnMarks.reserve(text.size() / kColumnStep + 1);
    std::int32_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % kColumnStep == 0) {
            columnMarks.push_back(column);
        }
        if (text[i] == '\n') {
            column = 0;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && !(mark && i < 3)) {
            ++column;
        }
    }
    // The JSON library's input ends at a NUL byte: what follows it would go unread.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        throw EffectError(file, PositionOf(nul),
                          "syntax error: a NUL byte (JSON writes U+0000 as \\u0000 in a string)");
    }
    const std::size_t bad = FirstBadUtf8(text);
    if (bad < text.size()) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text[bad]));
        throw EffectError(file, PositionOf(bad),
                          std::string("not UTF-8 text (the byte ") + byte +
                              " does not start a valid UTF-8 sequence)");
    }
    TokenTracker tracker;
    TreeBuilder builder(text, tracker, root);
    const TrackingIterator begin(text.data(), &tracker);
    const TrackingIterator end(text.data() + text.size(), &tracker);
    Json::sax_parse(begin, end, &builder, nlohmann::json::input_format_t::json, true, false);
    if (builder.Failed()) {
        throw EffectError(file, PositionOf(builder.ErrorOffset()), builder.ErrorMessage());
    }
}

SourcePosition JsonTree::PositionOf(std::size_t offset, std::string path) const {
    offset = std::min(offset, text.size());
    const auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    const std::size_t lineStart = *(next - 1);
    SourcePosition position;
    position.line = static_cast<std::int32_t>(next - lineStarts.begin());
    std::int32_t column = 1;
    std::size_t from = lineStart;
    // Counted from the last mark on the same line.
    const std::size_t mark = offset / kColumnStep;
    if (mark < columnMarks.size() && mark * kColumnStep >= lineStart) {
        from = mark * kColumnStep;
        column += columnMarks[mark];
    }
    // A byte order mark is skipped by the parser and shown by no editor.
    if (from < 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        from = std::min<std::size_t>(3, offset);
    }
    for (std::size_t i = from; i < offset; ++i) {
        // Continuation bytes belong to the character before them.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    position.column = column;
    position.path = std::move(path);
    return position;
}

}  // namespace nimbrel
