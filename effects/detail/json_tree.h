#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nimbrel/effects/effect_error.h>

namespace nimbrel {

// One value of a JSON document with where it starts, as the effect loader reads it: numbers keep
// their text exactly as written, so that each reader converts it straight to its own type.
struct JsonNode {
    enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::size_t offset = 0;       // byte offset of the value's first character in the document
    std::string text;             // a string's value, or a number's text
    std::vector<JsonNode> items;  // an array's items, or an object's member values
    // An object's keys and the byte offsets of their opening quotes, parallel to items, in
    // document order (a key given twice stays twice).
    std::vector<std::string> keys;
    std::vector<std::size_t> keyOffsets;
};

// A parsed document and its text, which maps offsets to lines and columns.
class JsonTree {
  public:
    // Documents longer than this many bytes are refused before they are parsed.
    static constexpr std::size_t kMaxBytes = 1 << 20;
    // Arrays and objects nest at most this deep (the document's top level is depth 1).
    static constexpr std::int32_t kMaxDepth = 64;

    // Parses text (named file in errors). Throws EffectError for text that is not UTF-8, not
    // JSON (a NUL byte included, which would end it early), longer than kMaxBytes or nested
    // deeper than kMaxDepth, at the position where it stops being valid.
    JsonTree(std::string text, const std::string& file);

    const JsonNode& Root() const { return root; }
    const std::string& File() const { return file; }
    // The line and column of a byte offset (the end of the text is allowed).
    SourcePosition PositionOf(std::size_t offset, std::string path = {}) const;

  private:
    std::string text;
    std::string file;
    JsonNode root;
    std::vector<std::size_t> lineStarts;
    // Every kColumnStep bytes, the characters between the start of that byte's line and it, so
    // that a position counts at most kColumnStep bytes however long its line.
    static constexpr std::size_t kColumnStep = 1024;
    std::vector<std::int32_t> columnMarks;
};

}  // namespace nimbrel
