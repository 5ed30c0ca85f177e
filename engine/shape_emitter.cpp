/*
 * Hands a shape's chosen point to AppendParticle, drawing an angle from the range unless particles
 * head Outward.
 */
#include <nimbrel/engine/shape_emitter.h>

namespace nimbrel {

bool ShapeEmitter::EmitAt(Vector2 point, Vector2 outward) {
    if (direction == EmissionDirection::Outward) {
        return AppendParticle(point, outward);
    }
    return AppendParticle(point, AngleDirection(Random().Range(AngleMin(), AngleMax())));
}

}  // namespace nimbrel
