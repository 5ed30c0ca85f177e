/*
 * Gives a shaped emitter's particle its heading, outward or randomly drawn, and passes on
 * AppendParticle's result, false when the pool is full.
 */
#include <nimbrel/engine/shape_emitter.h>

#include <nimbrel/engine/random_range.h>

namespace nimbrel {

bool ShapeEmitter::EmitAt(Vector2 point, Vector2 outward) {
    if (direction == EmissionDirection::Outward) {
        return AppendParticle(point, outward);
    }
    return AppendParticle(point, AngleDirection(RandomRange(AngleMin(), AngleMax())));
}

}  // namespace nimbrel
