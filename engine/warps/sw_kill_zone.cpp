/*
 * Decides from a particle's position alone whether it should be retired, testing a rectangle or a
 * circle. Both shapes share low, which circle says how to read, so the setters write the flag and
 * the numbers together. Apply only answers; it changes nothing in the particle.
 */
#include <nimbrel/engine/warps/sw_kill_zone.h>

namespace nimbrel {

SW_KillZone::SW_KillZone(const char* name, float x1, float y1, float x2, float y2)
    : SpaceWarp(name, WarpKind::Force), circle(false) {
    DeclareReach(Reach::PositionRetires);
    SetBox(x1, y1, x2, y2);
}

SW_KillZone::SW_KillZone(const char* name, float x, float y, float radius)
    : SpaceWarp(name, WarpKind::Force), circle(true) {
    DeclareReach(Reach::PositionRetires);
    SetCircle(x, y, radius);
}

void SW_KillZone::SetBox(float x1, float y1, float x2, float y2) {
    circle = false;
    // Corners (9, 2) and (1, 7) are stored as low (1, 2) and high (9, 7), the order Contains
    // relies on.
    low = Vector2(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2);
    high = Vector2(x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
    radius = 0.0f;
}

void SW_KillZone::SetCircle(float x, float y, float newRadius) {
    circle = true;
    low = Vector2(x, y);
    high = Vector2();
    radius = newRadius;
}

void SW_KillZone::MoveTo(float x1, float y1, float x2, float y2) {
    low = Vector2(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2);
    high = Vector2(x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
}

void SW_KillZone::MoveTo(float x, float y, float newRadius) {
    low = Vector2(x, y);
    radius = newRadius;
}

bool SW_KillZone::Contains(Vector2 p) const {
    if (!circle) {
        return low.x <= p.x && p.x <= high.x && low.y <= p.y && p.y <= high.y;
    }
    // Squaring would turn a radius of -5 into 25, so negative and NaN radii are turned away first.
    if (!(radius >= 0.0f)) {
        return false;
    }
    const double dx = static_cast<double>(p.x) - static_cast<double>(low.x);
    const double dy = static_cast<double>(p.y) - static_cast<double>(low.y);
    const double r = static_cast<double>(radius);
    return dx * dx + dy * dy <= r * r;
}

WarpResult SW_KillZone::Apply(Particle& particle) {
    const Vector2 p = particle.position;
    // A NaN position is in no zone, inverted or not.
    if (p.x != p.x || p.y != p.y) {
        return WarpResult::Inactive;
    }
    // Inverted swaps the two answers, so a circle with a negative radius then retires every
    // particle whose position is not NaN.
    return Contains(p) != inverted ? WarpResult::Retire : WarpResult::Inactive;
}

}  // namespace nimbrel
