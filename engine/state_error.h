#pragma once

#include <stdexcept>
#include <string>

namespace nimbrel {

// A saved state that RestoreState refuses: truncated, corrupt, of another format version, or of
// another emitter or effect. Nothing of it has been applied when it is thrown.
class StateError : public std::runtime_error {
  public:
    explicit StateError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace nimbrel
