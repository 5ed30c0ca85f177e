/*
 * Holds the script's text as one raw string, so its line breaks reach the parser as written and
 * number the script lines.
 */
#include "tools/default_script.h"

namespace nimbrel {

const std::string_view kDefaultSimScript =
    R"(# A short pour into the cup, which spans x 0 to 100 and y 50 to 150: the emitter sits above
# its middle and 200 particles fall in, 40 at a time, then settle.
mouse 50 40
frame
emit 40
tick 40
frame
emit 40
tick 40
frame
emit 40
tick 40
frame
emit 40
tick 40
frame
emit 40
tick 40
frame
tick 150
frame
png water.png
)";

}  // namespace nimbrel
