#include <nimbrel/engine/warps/sw_deflector_line.h>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/warps/segments_cross.h>

namespace nimbrel {

SW_Deflector_Line::SW_Deflector_Line(const char* name, float startX, float startY, float endX,
                                     float endY, float bounce)
    : SpaceWarp(name, true), bounce(bounce), start(startX, startY), end(endX, endY) {
    const detail::FloatModeGuard floatMode;
    direction = end.x < start.x ? end.SubtractFrom(start).Normalized()
                                : start.SubtractFrom(end).Normalized();
}

WarpResult SW_Deflector_Line::Apply(Particle& particle) {
    const Vector2 v = particle.velocity;
    const Vector2 next = particle.position.Add(v);
    if (!SegmentsCross(particle.position.x, particle.position.y, next.x, next.y, start.x, start.y,
                       end.x, end.y, nullptr)) {
        return WarpResult::NoContact;
    }
    // v mirrored about the wall's line, 2 (v.d) d - v, in the order that fixes its roundings.
    const Vector2 along = Scale(direction, v.Dot(direction));
    const Vector2 back = v.SubtractFrom(along);
    particle.velocity = Scale(along.Add(back), bounce);
    return WarpResult::Contact;
}

}  // namespace nimbrel
