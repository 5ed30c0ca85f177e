/*
 * Passes each free draw on to the calling thread's own source.
 */
#include <nimbrel/engine/random_range.h>

namespace nimbrel {

std::int32_t NextRandomDraw() {
    return ThreadRandomSource().NextDraw();
}

float RandomRange(float low, float high) {
    return ThreadRandomSource().Range(low, high);
}

}  // namespace nimbrel
