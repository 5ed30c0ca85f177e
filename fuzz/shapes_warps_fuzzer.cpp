// The shaped emitters, emission schedules, curves over life and the added warps on arbitrary
// floats and settings. Warps change only the velocity, answer only their own results and leave
// the velocity alone when they do nothing; a kill zone retires exactly what its shape holds;
// turbulence gives the same bits twice. Emitters never overfill their pool, place particles
// within their shape, and refuse bad schedules and curves with std::invalid_argument only.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <nimbrel/engine/color_gradient.h>
#include <nimbrel/engine/life_curve.h>
#include <nimbrel/engine/line_emitter.h>
#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/rect_emitter.h>
#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_circle.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_kill_zone.h>
#include <nimbrel/engine/warps/sw_turbulence.h>
#include <nimbrel/engine/warps/sw_vortex.h>
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

namespace {

using nimbrel::Particle;
using nimbrel::Vector2;
using nimbrel::WarpResult;
using nimbrel::fuzz::ConsumeFloat;

// Unlike ==, this takes a NaN as equal to itself when the bits match and tells 0.0 from -0.0, so
// even a change of sign on a zero shows.
bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool SameBits(const Vector2& a, const Vector2& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y);
}

// The age may be any 32-bit value, negative ones included, so warps also meet particles that a
// normal run would not produce.
Particle ConsumeParticle(FuzzedDataProvider& in) {
    Particle particle;
    particle.position = Vector2(ConsumeFloat(in), ConsumeFloat(in));
    particle.velocity = Vector2(ConsumeFloat(in), ConsumeFloat(in));
    particle.age = in.ConsumeIntegral<std::int32_t>();
    return particle;
}

// The particle comes by value: the warp changes this copy, and the caller can use its own again
// for further checks. The answer and the velocity are judged together, since the answer decides
// whether the velocity may have changed.
void CheckWarp(nimbrel::SpaceWarp& warp, Particle particle, const char* name) {
    const Particle before = particle;
    const WarpResult result = warp.Apply(particle);
    NIMBREL_FUZZ_CHECK(SameBits(before.position, particle.position) && before.age == particle.age,
                       "%s moved or aged the particle", name);
    // These three answers promise an untouched velocity; with any other the warp is free to change
    // it.
    if (result == WarpResult::Inactive || result == WarpResult::NoContact ||
        result == WarpResult::Retire) {
        NIMBREL_FUZZ_CHECK(SameBits(before.velocity, particle.velocity),
                           "%s changed the velocity without acting", name);
    }
    // The two kinds of warp have separate answers: a collision warp may give only NoContact or
    // Contact, and the others must give neither.
    if (warp.IsCollisionWarp()) {
        NIMBREL_FUZZ_CHECK(result == WarpResult::NoContact || result == WarpResult::Contact,
                           "%s answered %d", name, static_cast<int>(result));
    } else {
        NIMBREL_FUZZ_CHECK(result != WarpResult::NoContact && result != WarpResult::Contact,
                           "%s answered %d", name, static_cast<int>(result));
    }
}

// Builds one of five warps from the input, puts it through CheckWarp, and for turbulence and the
// kill zone adds a check of its own.
void CheckWarps(FuzzedDataProvider& in, const Particle& particle) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            // The last argument runs from -4 to 40, so zero and negative values are tried as well.
            nimbrel::SW_Vortex vortex("V", ConsumeFloat(in), ConsumeFloat(in), ConsumeFloat(in),
                                      in.ConsumeIntegralInRange(-4, 40));
            // The two ranges are drawn independently, so the minimum may lie above the maximum.
            vortex.MaxRange() = ConsumeFloat(in);
            vortex.MinRange() = ConsumeFloat(in);
            CheckWarp(vortex, particle, "SW_Vortex");
            break;
        }
        case 1: {
            nimbrel::SW_Turbulence turbulence("T", ConsumeFloat(in), ConsumeFloat(in),
                                              in.ConsumeIntegral<std::uint32_t>());
            CheckWarp(turbulence, particle, "SW_Turbulence");
            // Both copies start from the same particle and go through the same warp object, so
            // anything it carried over from one call to the next would show as a difference.
            Particle once = particle;
            Particle again = particle;
            turbulence.Apply(once);
            turbulence.Apply(again);
            // A NaN result is let through, because the bits of a NaN are not fixed by the
            // arithmetic that made it.
            NIMBREL_FUZZ_CHECK(SameBits(once.velocity, again.velocity) ||
                                   (std::isnan(once.velocity.x) || std::isnan(once.velocity.y)),
                               "SW_Turbulence gave two answers");
            break;
        }
        case 2: {
            nimbrel::SW_Drag drag("D", ConsumeFloat(in));
            drag.Flow() = Vector2(ConsumeFloat(in), ConsumeFloat(in));
            CheckWarp(drag, particle, "SW_Drag");
            break;
        }
        case 3: {
            const bool circle = in.ConsumeBool();
            const float a = ConsumeFloat(in);
            const float b = ConsumeFloat(in);
            const float c = ConsumeFloat(in);
            // Only the chosen branch is evaluated, so the fourth float is drawn from the input
            // only for the form that needs it.
            nimbrel::SW_KillZone zone = circle
                                            ? nimbrel::SW_KillZone("K", a, b, c)
                                            : nimbrel::SW_KillZone("K", a, b, c, ConsumeFloat(in));
            zone.Inverted() = in.ConsumeBool();
            CheckWarp(zone, particle, "SW_KillZone");
            Particle copy = particle;
            const bool nan = std::isnan(particle.position.x) || std::isnan(particle.position.y);
            const bool retire = zone.Apply(copy) == WarpResult::Retire;
            // Comparing Contains with Inverted covers both modes: a plain zone retires what is
            // inside, an inverted one what is outside. NaN is handled apart, since a position that
            // is not contained would otherwise have to be retired by an inverted zone.
            NIMBREL_FUZZ_CHECK(
                retire == (!nan && zone.Contains(particle.position) != zone.Inverted()),
                "SW_KillZone retired against its shape");
            break;
        }
        default: {
            nimbrel::SW_DeflectorCircle wall("C", ConsumeFloat(in), ConsumeFloat(in),
                                             ConsumeFloat(in), ConsumeFloat(in));
            CheckWarp(wall, particle, "SW_DeflectorCircle");
            break;
        }
    }
}

// Far enough from the float range's ends that sums of a few terms stay exact enough to check.
bool Tame(float value) {
    // The bound is strict and applies to the magnitude: -999999 passes, 1e6 does not, and neither
    // does a NaN or an infinity.
    return std::isfinite(value) && std::fabs(value) < 1e6f;
}

// All three emitters are built and set up whatever the kind, with a and b serving as spans, sides
// or radii. The input is therefore consumed in the same way for each kind, and only the chosen
// emitter emits and steps.
void CheckEmitter(FuzzedDataProvider& in) {
    // A capacity of 0 is included, where no particle may ever appear.
    const std::int32_t capacity = in.ConsumeIntegralInRange(0, 64);
    const Vector2 p(ConsumeFloat(in), ConsumeFloat(in));
    const float a = ConsumeFloat(in);
    const float b = ConsumeFloat(in);
    const int kind = in.ConsumeIntegralInRange(0, 2);
    nimbrel::LineEmitter line("L", capacity, 0);
    nimbrel::RectEmitter rect("R", capacity, 0);
    nimbrel::RingEmitter ring("G", capacity, 0);
    // The conditional operator needs a common type, which pointers to two sibling classes lack;
    // the casts to the base supply it.
    nimbrel::ShapeEmitter* emitter = kind == 0   ? static_cast<nimbrel::ShapeEmitter*>(&line)
                                     : kind == 1 ? static_cast<nimbrel::ShapeEmitter*>(&rect)
                                                 : &ring;
    line.SpanX() = a;
    line.SpanY() = b;
    rect.Width() = a;
    rect.Height() = b;
    ring.InnerRadius() = a;
    ring.OuterRadius() = b;
    ring.SetArc(ConsumeFloat(in), ConsumeFloat(in));
    emitter->PositionX() = p.x;
    emitter->PositionY() = p.y;
    emitter->Speed() = ConsumeFloat(in);
    emitter->SpeedSpread() = ConsumeFloat(in);
    emitter->SetAngleRange(ConsumeFloat(in), ConsumeFloat(in));
    emitter->SetDirection(in.ConsumeBool() ? nimbrel::EmissionDirection::Outward
                                           : nimbrel::EmissionDirection::AngleRange);
    // With a pool of at most 64, this asks for negative, zero and too many particles.
    emitter->EmitCount() = in.ConsumeIntegralInRange(-2, 100);
    emitter->Lifetime() = in.ConsumeIntegral<std::int32_t>();
    emitter->LifetimeSpread() = in.ConsumeIntegral<std::int32_t>();
    const float rate = ConsumeFloat(in);
    // The two checks together fix the rule from both sides. Writing it as !(rate >= 0) puts NaN
    // with the refused rates, which rate < 0 would miss; -0.0 and positive infinity count as
    // acceptable.
    try {
        emitter->Schedule().SetRate(rate);
        NIMBREL_FUZZ_CHECK(rate >= 0.0f, "a rate of %a was taken", rate);
    } catch (const std::invalid_argument&) {
        NIMBREL_FUZZ_CHECK(!(rate >= 0.0f), "a rate of %a was refused", rate);
    }
    // Either outcome is fine for a burst, but an exception of another type is not caught here and
    // ends the run.
    try {
        emitter->Schedule().AddBurst(
            {in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>(),
             in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>()});
    } catch (const std::invalid_argument&) {
    }
    emitter->Schedule().Duration() = in.ConsumeIntegral<std::int32_t>();
    emitter->Emit();
    for (int s = in.ConsumeIntegralInRange(0, 4); s > 0; --s) {
        emitter->Step();
    }
    // The count is looked at once, after the emission and up to four steps.
    NIMBREL_FUZZ_CHECK(emitter->ParticleCount() >= 0 && emitter->ParticleCount() <= capacity,
                       "%d particles in a pool of %d", emitter->ParticleCount(), capacity);
    // Where the shape is tame, fresh particles lie in it (the step moves them, so emit anew).
    nimbrel::RingEmitter fresh("F", capacity, 0);
    // Only the centre and the radii are carried over to the fresh ring, so the arc, speed and
    // schedule drawn above play no part. Asking for capacity particles fills the pool at most
    // once.
    if (kind == 2 && Tame(p.x) && Tame(p.y) && Tame(a) && Tame(b)) {
        fresh.PositionX() = p.x;
        fresh.PositionY() = p.y;
        fresh.InnerRadius() = a;
        fresh.OuterRadius() = b;
        fresh.EmitCount() = capacity;
        fresh.Emit();
        // Radii may come in either order and with either sign: -5 and 3 give a band from 3 to 5.
        const double low = std::min(std::fabs(a), std::fabs(b));
        const double high = std::max(std::fabs(a), std::fabs(b));
        for (std::int32_t i = 0; i < fresh.ParticleCount(); ++i) {
            const Vector2 q = fresh.Particles()[i].position;
            const double d =
                std::hypot(static_cast<double>(q.x) - p.x, static_cast<double>(q.y) - p.y);
            // Rounding in a float position grows with the size of the coordinates, so the slack
            // scales with radius and centre: a radius of 10 around (1000, 0) allows about 0.0101.
            // The tiny constant keeps it above zero when everything is zero.
            const double slack = 1e-5 * (high + std::fabs(p.x) + std::fabs(p.y)) + 1e-30;
            NIMBREL_FUZZ_CHECK(d >= low - slack && d <= high + slack,
                               "ring of %g to %g placed a particle at %g", low, high, d);
        }
    }
}

// Counts from -1 to 10 reach past both ends of the accepted 1 to 8.
void CheckCurve(FuzzedDataProvider& in) {
    const std::int32_t count = in.ConsumeIntegralInRange(-1, 10);
    std::vector<nimbrel::CurveStop> stops;
    // A count of -1 adds no stops here, yet the constructor below still receives it as -1.
    for (std::int32_t k = 0; k < std::max(count, 0); ++k) {
        stops.push_back({ConsumeFloat(in), ConsumeFloat(in)});
    }
    try {
        const nimbrel::LifeCurve curve(stops.data(), count);
        // Reading the first stop relies on the constructor having thrown for a count below 1.
        float low = stops[0].value;
        float high = stops[0].value;
        for (const nimbrel::CurveStop& stop : stops) {
            low = std::min(low, stop.value);
            high = std::max(high, stop.value);
        }
        const std::int32_t age = in.ConsumeIntegral<std::int32_t>();
        const std::int32_t lifetime = in.ConsumeIntegral<std::int32_t>();
        const float value = curve.At(age, lifetime);
        // Age and lifetime are arbitrary, zero and negative included, and the curve must still
        // stay between its lowest and highest stop. A NaN fails both comparisons.
        NIMBREL_FUZZ_CHECK(value >= low && value <= high, "%a outside the stops' %a to %a", value,
                           low, high);
    } catch (const std::invalid_argument&) {
        // A refusal must have a cause: the count, a position outside 0 to 1 or NaN, a value that
        // is not finite, or positions that go backwards. Equal neighbours, such as 0.5 and 0.5,
        // are no cause.
        bool bad = count < 1 || count > 8;
        for (std::int32_t k = 0; !bad && k < count; ++k) {
            bad = !(stops[k].position >= 0.0f && stops[k].position <= 1.0f) ||
                  !std::isfinite(stops[k].value) ||
                  (k > 0 && stops[k].position < stops[k - 1].position);
        }
        NIMBREL_FUZZ_CHECK(bad, "a good curve of %d stops was refused", count);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // An exhausted provider answers with the low end of a range, so short inputs still run
    // through: an empty one takes case 0 here and the vortex in CheckWarps.
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            // The particle is drawn as an argument, so its bytes are consumed before CheckWarps
            // picks a warp.
            CheckWarps(in, ConsumeParticle(in));
            break;
        case 1:
            CheckEmitter(in);
            break;
        default:
            CheckCurve(in);
            break;
    }
    return 0;
}
