/*
 * Places a batch of particles at random points of a rectangle, stopping early when the pool is
 * full.
 */
#include <nimbrel/engine/rect_emitter.h>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/vector2_arithmetic.h>

namespace nimbrel {

bool RectEmitter::Emit() {
    const detail::FloatModeGuard floatMode;
    const float halfWidth = 0.5f * width;
    const float halfHeight = 0.5f * height;
    for (std::int32_t n = 0; n < BatchSize(EmitCount()); ++n) {
        if (PoolFull()) {
            return false;
        }
        // Two separate statements fix the order of the draws; as arguments of one call they could
        // run in either order.
        const float ox = Random().Range(-halfWidth, halfWidth);
        const float oy = Random().Range(-halfHeight, halfHeight);
        const Vector2 p = Position();
        EmitAt(Vector2(p.x + ox, p.y + oy), vector_arithmetic::Normalized(Vector2(ox, oy)));
    }
    return true;
}

}  // namespace nimbrel
