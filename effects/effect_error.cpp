/*
 * Composes the text of an effect error once, at construction: reason "bad" with an empty path in
 * a.json at 1:1 gives "a.json:1:1: bad".
 */
#include <nimbrel/effects/effect_error.h>

namespace nimbrel {

namespace {

std::string PathAndReason(const SourcePosition& where, const std::string& reason) {
    return where.path.empty() ? reason : where.path + ": " + reason;
}

}  // namespace

// The base is built before the members, so its text uses the parameters, which hide the members of
// the same names.
EffectError::EffectError(const std::string& file, const SourcePosition& where,
                         const std::string& reason)
    : std::runtime_error(file + ":" + std::to_string(where.line) + ":" +
                         std::to_string(where.column) + ": " + PathAndReason(where, reason)),
      file(file),
      where(where),
      message(PathAndReason(where, reason)) {}

}  // namespace nimbrel
