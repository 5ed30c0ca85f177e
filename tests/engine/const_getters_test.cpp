/*
 * Writes properties of emitters and warps through their non-const accessors, then reads them back
 * through a const reference to the same object. Nothing is emitted, stepped or applied, so only
 * the storing and reading of the values is tested. The assertions at the end check at compile time
 * that a sample of the const getters return by value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include <nimbrel/engine/line_emitter.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_kill_zone.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>
#include <nimbrel/engine/warps/sw_turbulence.h>
#include <nimbrel/engine/warps/sw_vortex.h>

namespace nimbrel {
namespace {

// Every property with a writable reference can be read from a const object, and the const getter
// reads the field the reference wrote: each property gets a value no other one has.
TEST(ConstGetters, ReadWhatTheWritableReferencesWrote) {
    // The numbers written differ from the constructor's arguments, here 8 and 1, so a write that
    // went nowhere cannot pass by reading back what the constructor stored.
    SpotEmitter spot("Spot", 8, 1);
    spot.PositionX() = 1.5f;
    spot.PositionY() = -2.5f;
    spot.EmitCount() = 3;
    spot.Speed() = 4.25f;
    spot.SpeedSpread() = 0.125f;
    spot.Lifetime() = 70;
    spot.Blend() = true;
    // A reference, not a copy: it sees the writes above, and calls through it pick the const
    // overloads. The same calls on spot itself would pick the writable ones.
    const SpotEmitter& constSpot = spot;
    EXPECT_EQ(1.5f, constSpot.PositionX());
    EXPECT_EQ(-2.5f, constSpot.PositionY());
    EXPECT_EQ(3, constSpot.EmitCount());
    EXPECT_EQ(4.25f, constSpot.Speed());
    EXPECT_EQ(0.125f, constSpot.SpeedSpread());
    EXPECT_EQ(70, constSpot.Lifetime());
    EXPECT_TRUE(constSpot.Blend());

    SW_Field field("Field", 0.0f, 0.0f);
    // The vector is assigned as a whole; its two components differ, so a getter that swapped them
    // would fail.
    field.Acceleration() = Vector2(0.75f, -6.0f);
    const SW_Field& constField = field;
    EXPECT_EQ(0.75f, constField.Acceleration().x);
    EXPECT_EQ(-6.0f, constField.Acceleration().y);

    SW_SpeedMultiplier multiplier("Drag", 1.0f);
    multiplier.Factor() = 0.5f;
    multiplier.MaxSpeed() = 9.0f;
    const SW_SpeedMultiplier& constMultiplier = multiplier;
    EXPECT_EQ(0.5f, constMultiplier.Factor());
    EXPECT_EQ(9.0f, constMultiplier.MaxSpeed());

    SW_PointAttractor attractor("Attractor", 0.0f, 0.0f, 1.0f, 2);
    attractor.PositionX() = 11.0f;
    attractor.PositionY() = 12.0f;
    // The minimum is above the maximum, which does not matter here because no particle is tested
    // against the band. What counts is that the four values differ, so a getter returning its
    // neighbour's field fails.
    attractor.MaxRange() = 13.0f;
    attractor.MinRange() = 14.0f;
    const SW_PointAttractor& constAttractor = attractor;
    EXPECT_EQ(11.0f, constAttractor.PositionX());
    EXPECT_EQ(12.0f, constAttractor.PositionY());
    EXPECT_EQ(13.0f, constAttractor.MaxRange());
    EXPECT_EQ(14.0f, constAttractor.MinRange());

    // Takes the emitter and the attractor built above. As locals declared earlier they are
    // destroyed after forces, so they outlive it.
    SW_ParticleForces forces("Forces", spot, attractor);
    forces.Stride() = 5;
    const SW_ParticleForces& constForces = forces;
    EXPECT_EQ(5, constForces.Stride());

    LineEmitter line("Line", 8, 1);
    line.SpanX() = 21.0f;
    line.SpanY() = 22.0f;
    // The direction is written by a setter rather than through a reference, and both Direction and
    // GetDirection must report it.
    line.SetDirection(EmissionDirection::Outward);
    const LineEmitter& constLine = line;
    EXPECT_EQ(21.0f, constLine.SpanX());
    EXPECT_EQ(22.0f, constLine.SpanY());
    EXPECT_EQ(EmissionDirection::Outward, constLine.Direction());
    EXPECT_EQ(EmissionDirection::Outward, constLine.GetDirection());

    SW_Turbulence turbulence("Turbulence", 1.0f, 1.0f, 1);
    turbulence.Strength() = 31.0f;
    turbulence.CellSize() = 32.0f;
    turbulence.Seed() = 33;
    const SW_Turbulence& constTurbulence = turbulence;
    EXPECT_EQ(31.0f, constTurbulence.Strength());
    EXPECT_EQ(32.0f, constTurbulence.CellSize());
    EXPECT_EQ(33u, constTurbulence.Seed());

    SW_KillZone zone("Zone", 0.0f, 0.0f, 1.0f);
    zone.Inverted() = true;
    const SW_KillZone& constZone = zone;
    EXPECT_TRUE(constZone.Inverted());

    SW_Vortex vortex("Vortex", 0.0f, 0.0f, 1.0f, 2);
    vortex.PositionX() = 41.0f;
    vortex.PositionY() = 42.0f;
    vortex.MaxRange() = 43.0f;
    vortex.MinRange() = 44.0f;
    const SW_Vortex& constVortex = vortex;
    EXPECT_EQ(41.0f, constVortex.PositionX());
    EXPECT_EQ(42.0f, constVortex.PositionY());
    EXPECT_EQ(43.0f, constVortex.MaxRange());
    EXPECT_EQ(44.0f, constVortex.MinRange());

    SW_Drag drag("Drag", 1.0f);
    drag.Coefficient() = 51.0f;
    // Three different numbers over two properties: 51 in the coefficient, 52 and 53 in the flow,
    // so neither can be mistaken for the other.
    drag.Flow() = Vector2(52.0f, 53.0f);
    const SW_Drag& constDrag = drag;
    EXPECT_EQ(51.0f, constDrag.Coefficient());
    EXPECT_EQ(52.0f, constDrag.Flow().x);
    EXPECT_EQ(53.0f, constDrag.Flow().y);

    // A const object hands out copies, never a way to change the property.
    static_assert(std::is_same_v<float, decltype(constSpot.Speed())>);
    // decltype gives the declared return type without making the call. A getter changed to return
    // const std::int32_t& would no longer match std::int32_t, and the test would not compile.
    static_assert(std::is_same_v<std::int32_t, decltype(constSpot.EmitCount())>);
    // For a class type the match is stricter than for the numbers: returning const Vector2 by
    // value would fail too, while a const on a returned float is dropped.
    static_assert(std::is_same_v<Vector2, decltype(constField.Acceleration())>);
    static_assert(std::is_same_v<float, decltype(constMultiplier.MaxSpeed())>);
    static_assert(std::is_same_v<float, decltype(constAttractor.PositionX())>);
    static_assert(std::is_same_v<bool, decltype(constZone.Inverted())>);
    static_assert(std::is_same_v<Vector2, decltype(constDrag.Flow())>);
}

}  // namespace
}  // namespace nimbrel
