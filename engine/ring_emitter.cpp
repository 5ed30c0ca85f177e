/*
 * Places a batch of particles at random angles and radii within a ring, stopping early when the
 * pool is full.
 */
#include <nimbrel/engine/ring_emitter.h>

#include <cmath>

#include <nimbrel/engine/detail/float_mode_guard.h>

namespace nimbrel {

bool RingEmitter::Emit() {
    const detail::FloatModeGuard floatMode;
    for (std::int32_t n = 0; n < BatchSize(EmitCount()); ++n) {
        if (PoolFull()) {
            return false;
        }
        const Vector2 direction = AngleDirection(Random().Range(arcMin, arcMax));
        float r = innerRadius;
        if (innerRadius != outerRadius) {
            const double u = static_cast<double>(Random().Range(0.0f, 1.0f));
            const double ri = static_cast<double>(innerRadius);
            const double ro = static_cast<double>(outerRadius);
            // Drawing the squared radius evenly makes equal areas equally likely: with radii 0 and
            // 10, u = 0.25 gives r = 5, the circle holding a quarter of the area.
            r = static_cast<float>(std::sqrt(ri * ri + u * (ro * ro - ri * ri)));
        }
        const Vector2 p = Position();
        EmitAt(Vector2(p.x + r * direction.x, p.y + r * direction.y), direction);
    }
    return true;
}

}  // namespace nimbrel
