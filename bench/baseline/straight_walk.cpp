/*
 * Works out the next state of a particle pool in place, one particle after another. Emitter and
 * warp settings are copied into plain values first, then each particle gathers velocity changes
 * from point attractors and from the rest of the pool before it moves. The water step also ages
 * and retires particles, limits or damps their speed, and tests the coming move against three
 * walls. Since the pool is both input and output, slot order and the order of forces affect the
 * result.
 */
#include "bench/baseline/straight_walk.h"

#include <cmath>
#include <limits>

#include <nimbrel/engine/detail/segments_cross.h>

namespace nimbrel::bench {

namespace {

// The sum is rounded to float before the root is taken, and the root is rounded again. These
// roundings are part of the bit-for-bit result, so a float sum or std::hypot could change the last
// bits. A sum beyond float range gives infinity.
float Length(float x, float y) {
    const float squared = static_cast<float>(static_cast<double>(x) * static_cast<double>(x) +
                                             static_cast<double>(y) * static_cast<double>(y));
    return static_cast<float>(std::sqrt(static_cast<double>(squared)));
}

struct StraightWall {
    float x1, y1, x2, y2;
    float directionX, directionY;
    float bounce;
};

StraightWall WallOf(const SW_DeflectorLine& wall) {
    return {wall.Start().x,     wall.Start().y,     wall.End().x, wall.End().y,
            wall.Direction().x, wall.Direction().y, wall.Bounce()};
}

// True on a crossing, with the velocity mirrored about the wall and scaled by its bounce.
bool StraightDeflect(Particle& p, const StraightWall& w) {
    const float vx = p.velocity.x;
    const float vy = p.velocity.y;
    // The tested segment is the whole move the particle would make this step.
    if (!SegmentsCross(p.position.x, p.position.y, p.position.x + vx, p.position.y + vy, w.x1, w.y1,
                       w.x2, w.y2, nullptr)) {
        return false;
    }
    // Mirroring keeps the part along the wall and flips the rest, which needs a direction of unit
    // length. With direction (1, 0), velocity (3, 4) and bounce 0.5, dot is 3 and the result is
    // (1.5, -2).
    const float dot = static_cast<float>(static_cast<double>(vx) * w.directionX +
                                         static_cast<double>(vy) * w.directionY);
    const float alongX = w.directionX * dot;
    const float alongY = w.directionY * dot;
    p.velocity.x = (alongX + (alongX - vx)) * w.bounce;
    p.velocity.y = (alongY + (alongY - vy)) * w.bounce;
    return true;
}

}  // namespace

StraightAttractor StraightAttractor::Of(const SW_PointAttractor& attractor) {
    return {attractor.Position().x, attractor.Position().y, attractor.Strength(),
            attractor.Exponent(),   attractor.MaxRange(),   attractor.MinRange()};
}

void StraightAttract(Particle& particle, const StraightAttractor& a) {
    const float px = particle.position.x;
    const float py = particle.position.y;
    const float distance = Length(a.x - px, a.y - py);
    // A negative range switches that limit off, and a distance exactly on a limit still feels the
    // force.
    if ((a.maxRange >= 0.0f && distance > a.maxRange) ||
        (a.minRange >= 0.0f && distance < a.minRange)) {
        return;
    }
    float falloff = 1.0f;
    if (a.exponent != 0) {
        // Falloff is (distance / 10) to the power of exponent, and stays 1 up to distance 10. At
        // distance 30 with exponent 2 it is 9, so strength 18 gives a scale of -2. Stopping at
        // infinity changes no result but bounds the loop for a huge exponent.
        const float r = static_cast<float>(static_cast<double>(distance) / 10.0);
        if (r > 1.0f) {
            for (std::int32_t k = 0; k < a.exponent && !std::isinf(falloff); ++k) {
                falloff = falloff * r;
            }
        }
    }
    // The direction below points from the attractor to the particle, so the minus sign makes a
    // positive strength pull.
    const float scale = -a.strength / falloff;
    float directionX = 0.0f;
    float directionY = 0.0f;
    const float length = Length(px - a.x, py - a.y);
    // At zero distance the direction stays zero, which avoids dividing zero by zero.
    if (length != 0.0f) {
        directionX = (px - a.x) / length;
        directionY = (py - a.y) / length;
    }
    particle.velocity.x = particle.velocity.x + scale * directionX;
    particle.velocity.y = particle.velocity.y + scale * directionY;
}

void StraightPairForce(Particle& particle, const Particle* pool, std::int32_t count,
                       StraightAttractor a) {
    for (std::int32_t j = 0; j < count; ++j) {
        // Self is recognised by address, so particle must be an element of pool, not a copy.
        if (&pool[j] == &particle) {
            continue;
        }
        a.x = pool[j].position.x;
        a.y = pool[j].position.y;
        StraightAttract(particle, a);
    }
}

void StraightPairForcesStep(Particle* pool, std::int32_t count, const SW_PointAttractor& attract,
                            const SW_PointAttractor& repel) {
    const StraightAttractor a = StraightAttractor::Of(attract);
    const StraightAttractor r = StraightAttractor::Of(repel);
    for (std::int32_t i = 0; i < count; ++i) {
        Particle& p = pool[i];
        ++p.age;
        StraightPairForce(p, pool, count, a);
        StraightPairForce(p, pool, count, r);
        p.position.x = p.position.x + p.velocity.x;
        p.position.y = p.position.y + p.velocity.y;
    }
}

void StraightWaterStep(WaterDemo& demo) {
    SpotEmitter& water = demo.water;
    const StraightAttractor absorb = StraightAttractor::Of(demo.absorb1);
    const StraightAttractor attract = StraightAttractor::Of(demo.attrtIP);
    const StraightAttractor repel = StraightAttractor::Of(demo.repelIP);
    const Vector2 gravity = demo.gravity.Acceleration();
    const float factor = demo.airResistance.Factor();
    const float maxSpeed = demo.airResistance.MaxSpeed();
    const StraightWall walls[] = {WallOf(demo.wall1), WallOf(demo.wall2), WallOf(demo.wall3)};
    Particle* pool = water.Particles();
    for (std::int32_t i = 0; i < water.ParticleCount(); ++i) {
        Particle& p = pool[i];
        // Testing for the maximum first keeps the increment from overflowing. With a lifetime of
        // 100, age 99 becomes 100 and lives on, while age 100 becomes 101 and is removed.
        if (p.age == std::numeric_limits<std::int32_t>::max() || ++p.age > water.Lifetime()) {
            water.RemoveParticle(i);
            continue;
        }
        StraightAttract(p, absorb);
        p.velocity.x = p.velocity.x + gravity.x;
        p.velocity.y = p.velocity.y + gravity.y;
        StraightPairForce(p, pool, water.ParticleCount(), attract);
        StraightPairForce(p, pool, water.ParticleCount(), repel);
        const float speed = Length(p.velocity.x, p.velocity.y);
        // A negative maxSpeed means no limit. With a limit of 5, velocity (6, 8) has speed 10 and
        // becomes (3, 4); the factor applies only when the limit does not.
        if (maxSpeed >= 0.0f && speed > maxSpeed) {
            p.velocity.x = p.velocity.x / speed * maxSpeed;
            p.velocity.y = p.velocity.y / speed * maxSpeed;
        } else {
            p.velocity.x = p.velocity.x * factor;
            p.velocity.y = p.velocity.y * factor;
        }
        std::int32_t passes = 0;
        bool contact = true;
        while (contact && passes < Emitter::kMaxCollisionPasses) {
            ++passes;
            contact = false;
            for (const StraightWall& wall : walls) {
                // The call stands left of || so that every wall is tested even after a contact,
                // each with the velocity the previous one left.
                contact = StraightDeflect(p, wall) || contact;
            }
        }
        // Reaching the pass limit leaves the particle in place for this step, with its deflected
        // velocity kept.
        if (passes < Emitter::kMaxCollisionPasses) {
            p.position.x = p.position.x + p.velocity.x;
            p.position.y = p.position.y + p.velocity.y;
        }
    }
}

}  // namespace nimbrel::bench
