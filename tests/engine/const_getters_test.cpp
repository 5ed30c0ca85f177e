#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>

namespace nimbrel {
namespace {

// Every property with a writable reference can be read from a const object, and the const getter
// reads the field the reference wrote: each property gets a value no other one has.
TEST(ConstGetters, ReadWhatTheWritableReferencesWrote) {
    SpotEmitter spot("Spot", 8, 1);
    spot.PositionX() = 1.5f;
    spot.PositionY() = -2.5f;
    spot.EmitCount() = 3;
    spot.Speed() = 4.25f;
    spot.SpeedSpread() = 0.125f;
    spot.Lifetime() = 70;
    spot.Blend() = true;
    const SpotEmitter& constSpot = spot;
    EXPECT_EQ(1.5f, constSpot.PositionX());
    EXPECT_EQ(-2.5f, constSpot.PositionY());
    EXPECT_EQ(3, constSpot.EmitCount());
    EXPECT_EQ(4.25f, constSpot.Speed());
    EXPECT_EQ(0.125f, constSpot.SpeedSpread());
    EXPECT_EQ(70, constSpot.Lifetime());
    EXPECT_TRUE(constSpot.Blend());

    SW_Field field("Field", 0.0f, 0.0f);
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
    attractor.MaxRange() = 13.0f;
    attractor.MinRange() = 14.0f;
    const SW_PointAttractor& constAttractor = attractor;
    EXPECT_EQ(11.0f, constAttractor.PositionX());
    EXPECT_EQ(12.0f, constAttractor.PositionY());
    EXPECT_EQ(13.0f, constAttractor.MaxRange());
    EXPECT_EQ(14.0f, constAttractor.MinRange());

    SW_ParticleForces forces("Forces", spot, attractor);
    forces.Stride() = 5;
    const SW_ParticleForces& constForces = forces;
    EXPECT_EQ(5, constForces.Stride());

    // A const object hands out copies, never a way to change the property.
    static_assert(std::is_same_v<float, decltype(constSpot.Speed())>);
    static_assert(std::is_same_v<std::int32_t, decltype(constSpot.EmitCount())>);
    static_assert(std::is_same_v<Vector2, decltype(constField.Acceleration())>);
    static_assert(std::is_same_v<float, decltype(constMultiplier.MaxSpeed())>);
    static_assert(std::is_same_v<float, decltype(constAttractor.PositionX())>);
}

}  // namespace
}  // namespace nimbrel
