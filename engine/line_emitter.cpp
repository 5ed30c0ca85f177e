/*
 * Scatters a batch of particles at random points along a segment, giving them all one shared
 * direction perpendicular to it.
 */
#include <nimbrel/engine/line_emitter.h>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/vector2_arithmetic.h>

namespace nimbrel {

bool LineEmitter::Emit() {
    const detail::FloatModeGuard floatMode;
    const Vector2 outward = vector_arithmetic::Normalized(Vector2(-span.y, span.x));
    for (std::int32_t n = 0; n < BatchSize(EmitCount()); ++n) {
        // Tested before the draw, so a full pool uses up no random number; a batch that exactly
        // fills the pool still returns true.
        if (PoolFull()) {
            return false;
        }
        const Vector2 p = Position();
        const double t = static_cast<double>(Random().Range(0.0f, 1.0f));
        const Vector2 point(
            static_cast<float>(static_cast<double>(p.x) + t * static_cast<double>(span.x)),
            static_cast<float>(static_cast<double>(p.y) + t * static_cast<double>(span.y)));
        EmitAt(point, outward);
    }
    return true;
}

}  // namespace nimbrel
