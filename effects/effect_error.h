#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace nimbrel {

// Where a value of an effect file starts: 1-based line and column (columns count characters,
// not bytes; a tab is one column), and the JSON pointer of the value ("/emitters/0/capacity",
// empty for the document itself or a syntax error).
struct SourcePosition {
    std::int32_t line = 1;
    std::int32_t column = 1;
    std::string path;
};

// An effect file that cannot be read or is not a valid effect. Message() is the reason with the
// path in front ("/emitters/0/capacity: 20000000 is out of range (0 to 16777216)"); what() is the
// whole line users see: "FILE:LINE:COLUMN: MESSAGE".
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
