#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nimbrel {

// Where a value of an effect file starts: 1-based line and column (columns count characters,
// not bytes; a tab is one column), and the JSON pointer of the value ("/emitters/0/capacity",
// empty for the document itself or a syntax error).
struct SourcePosition {
    std::int32_t line = 1;
    std::int32_t column = 1;
    std::string path;
};

// The text with its control characters (C0, DEL, and C1 as UTF-8 writes them) as \xNN or
// \u00NN: a file name or a path from a stranger reaches the terminal as text, never as an
// escape sequence. Everything else, UTF-8 included, is kept.
std::string PrintableText(std::string_view text);

// An effect file that cannot be read or is not a valid effect. Message() is the reason with the
// path in front ("/emitters/0/capacity: 20000000 is out of range (0 to 16777216)"), made
// printable (PrintableText) and cut to 400 bytes and "..."; what() is the whole line users see:
// "FILE:LINE:COLUMN: MESSAGE", the file printable too. File() and Where() are as given.
class EffectError : public std::runtime_error {
  public:
    EffectError(const std::string& file, const SourcePosition& where, const std::string& reason);

    const std::string& File() const { return file; }
    const SourcePosition& Where() const { return where; }
    // The path and the reason, without the file and the position.
    const std::string& Message() const { return message; }

  private:
    std::string file;
    SourcePosition where;
    std::string message;
};

}  // namespace nimbrel
