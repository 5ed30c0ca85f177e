// Ownership that cannot be misused: every emitter and warp may be destroyed through its bases,
// warps leave an emitter's list as they joined it, and warps with derived state keep it
// current through their setters.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <nimbrel/engine/line_emitter.h>
#include <nimbrel/engine/rect_emitter.h>
#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_circle.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_kill_zone.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_vortex.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::ScriptedWarp;

// Deleting an object through a base without a virtual destructor is undefined behaviour and may go
// unnoticed at run time, so these stop the build instead. SpotEmitter is listed as well as Emitter
// because the test below holds a RingEmitter through it.
static_assert(std::has_virtual_destructor_v<Emitter>);
static_assert(std::has_virtual_destructor_v<SpotEmitter>);
static_assert(std::has_virtual_destructor_v<SpaceWarp>);

// Under AddressSanitizer a destruction through a base without a virtual destructor is a
// new-delete type mismatch; with it, each object is released as what it is.
TEST(Ownership, AnEmitterIsDestroyedThroughAnyOfItsBases) {
    std::unique_ptr<SpotEmitter> ring = std::make_unique<RingEmitter>("Ring", 64, 2);
    // Emitting first means the ring is destroyed after real use, not just after construction.
    ring->EmitCount() = 10;
    EXPECT_TRUE(ring->Emit());
    ring.reset();
    std::vector<std::unique_ptr<Emitter>> emitters;
    emitters.push_back(std::make_unique<LineEmitter>("Line", 8, 0));
    emitters.push_back(std::make_unique<RectEmitter>("Rect", 8, 0));
    emitters.push_back(std::make_unique<SpotEmitter>("Spot", 8, 0));
    emitters.clear();
    // The same destruction with a plain delete, which also relies on the virtual destructor of
    // SpotEmitter.
    SpotEmitter* raw = new RingEmitter("Raw", 16, 0);
    delete raw;
}

TEST(Ownership, AWarpIsDestroyedThroughItsBase) {
    std::vector<std::unique_ptr<SpaceWarp>> warps;
    warps.push_back(std::make_unique<SW_Field>("Field", 0.0f, 1.0f));
    warps.push_back(std::make_unique<SW_DeflectorCircle>("Ball", 0.0f, 0.0f, 5.0f, 0.5f));
    warps.push_back(std::make_unique<SW_KillZone>("Zone", 0.0f, 0.0f, 5.0f));
    // Kind and IsCollisionWarp are asked through the base pointer. The kill zone has the same
    // centre and radius as the ball and yet does not count as a collision warp.
    EXPECT_EQ(warps[0]->Kind(), WarpKind::Force);
    EXPECT_EQ(warps[1]->Kind(), WarpKind::Collision);
    EXPECT_TRUE(warps[1]->IsCollisionWarp());
    EXPECT_FALSE(warps[2]->IsCollisionWarp());
    warps.clear();
}

// Copies the emitter's warps in list order as pointers, so the tests compare which warp sits where
// and not what it holds. The loop has to stop at WarpCount, since WarpAt throws past it.
std::vector<const SpaceWarp*> ListOf(const Emitter& emitter) {
    std::vector<const SpaceWarp*> list;
    for (std::int32_t k = 0; k < emitter.WarpCount(); ++k) {
        list.push_back(emitter.WarpAt(k));
    }
    return list;
}

TEST(Emitter, RemoveWarpTakesAWarpOutKeepingBothGroupsInOrder) {
    SpotEmitter emitter("E", 4, 6);
    ScriptedWarp f1("f1", false);
    ScriptedWarp f2("f2", false);
    ScriptedWarp c1("c1", true);
    ScriptedWarp c2("c2", true);
    // Added alternately, yet the list comes out as forces first and collision warps after them,
    // each group in the order of joining. FirstCollisionWarp is the index where the second group
    // starts, which is also the number of force warps: 2 here.
    for (SpaceWarp* warp : std::vector<SpaceWarp*>{&f1, &c1, &f2, &c2}) {
        ASSERT_TRUE(emitter.AddWarp(warp));
    }
    ASSERT_EQ(ListOf(emitter), (std::vector<const SpaceWarp*>{&f1, &f2, &c1, &c2}));
    ASSERT_EQ(emitter.FirstCollisionWarp(), 2);

    // Taking out a force warp moves the later ones down by one, so the start of the collision
    // group must drop too, from 2 to 1. If it stayed at 2, c1 would be counted among the forces.
    EXPECT_TRUE(emitter.RemoveWarp(&f1));
    EXPECT_EQ(ListOf(emitter), (std::vector<const SpaceWarp*>{&f2, &c1, &c2}));
    EXPECT_EQ(emitter.FirstCollisionWarp(), 1);
    // The freed slot is past the registered ones.
    EXPECT_THROW(emitter.WarpAt(3), std::out_of_range);

    // Taking out a collision warp leaves the start of its group alone: f2 is still the only force
    // ahead of it.
    EXPECT_TRUE(emitter.RemoveWarp(&c2));
    EXPECT_EQ(ListOf(emitter), (std::vector<const SpaceWarp*>{&f2, &c1}));
    EXPECT_EQ(emitter.FirstCollisionWarp(), 1);

    // Not registered, or null: nothing changes.
    EXPECT_FALSE(emitter.RemoveWarp(&f1));
    EXPECT_FALSE(emitter.RemoveWarp(nullptr));
    EXPECT_EQ(emitter.WarpCount(), 2);

    // The slot is free again, and a force warp still joins ahead of the walls.
    EXPECT_TRUE(emitter.AddWarp(&f1));
    EXPECT_EQ(ListOf(emitter), (std::vector<const SpaceWarp*>{&f2, &f1, &c1}));
    EXPECT_EQ(emitter.FirstCollisionWarp(), 2);

    EXPECT_TRUE(emitter.RemoveWarp(&f2));
    EXPECT_TRUE(emitter.RemoveWarp(&f1));
    // With no force warp left the collision group starts at 0. The empty list below gives 0 as
    // well, so this index alone does not say that a collision warp exists; compare it with
    // WarpCount.
    EXPECT_EQ(emitter.FirstCollisionWarp(), 0);
    EXPECT_TRUE(emitter.RemoveWarp(&c1));
    EXPECT_EQ(emitter.WarpCount(), 0);
    EXPECT_EQ(emitter.FirstCollisionWarp(), 0);
}

TEST(Emitter, RemoveWarpTakesTheFirstOfAWarpRegisteredTwice) {
    SpotEmitter emitter("E", 4, 4);
    ScriptedWarp f("f", false);
    ScriptedWarp g("g", false);
    emitter.AddWarp(&f);
    emitter.AddWarp(&g);
    // A warp may be registered more than once, and the list is now f, g, f. One RemoveWarp takes
    // out one entry, so the remaining f still refers to the warp and needs a removal of its own.
    emitter.AddWarp(&f);
    EXPECT_TRUE(emitter.RemoveWarp(&f));
    EXPECT_EQ(ListOf(emitter), (std::vector<const SpaceWarp*>{&g, &f}));
}

TEST(Emitter, ARemovedWarpNoLongerActs) {
    SpotEmitter emitter("E", 4, 2);
    // Long enough that the one particle outlives both steps; the test reads it by index 0 each
    // time.
    emitter.Lifetime() = 100;
    SW_Field push("Push", 1.0f, 0.0f);
    emitter.AddWarp(&push);
    emitter.Emit();
    emitter.Step();
    EXPECT_EQ(emitter.Particles()[0].velocity.x, 1.0f);
    EXPECT_TRUE(emitter.RemoveWarp(&push));
    emitter.Step();
    // The field adds 1 to the velocity in a step, so a warp that still acted would give 2 here.
    // The velocity gained before the removal stays.
    EXPECT_EQ(emitter.Particles()[0].velocity.x, 1.0f);
}

TEST(Emitter, RestartRetiresEveryParticleAndStartsTheScheduleOver) {
    SpotEmitter emitter("E", 100, 0);
    emitter.Lifetime() = 100;
    // Seven steps at 2.5 make 17.5, so 17 particles are out and a half is carried over. With a
    // lifetime of 100 none has expired by then, and the count equals the number emitted.
    emitter.Schedule().SetRate(2.5f);
    RandomSource source;
    emitter.SetRandomSource(&source);
    for (int step = 0; step < 7; ++step) {
        emitter.Step();
    }
    ASSERT_EQ(emitter.ParticleCount(), 17);
    emitter.Restart();
    EXPECT_EQ(emitter.ParticleCount(), 0);
    EXPECT_EQ(emitter.Schedule().StepsDone(), 0);
    EXPECT_EQ(emitter.GetRandomSource(), &source) << "the source stays, at its state";
    emitter.Step();
    // A fresh schedule emits 2 of its 2.5 in the first step. Had the half from before the restart
    // survived, it would be 3.
    EXPECT_EQ(emitter.ParticleCount(), 2);
}

// A setter leaves a warp exactly as the constructor with the same settings would.
void ExpectSamePromise(const SpaceWarp& a, const SpaceWarp& b) {
    // The box is derived from the wall's shape and has to be recomputed by a setter. Comparing
    // only the ends or the centre would miss a box left over from the old shape.
    EXPECT_SAME_FLOAT(a.PromisedMissBox().left, b.PromisedMissBox().left);
    EXPECT_SAME_FLOAT(a.PromisedMissBox().top, b.PromisedMissBox().top);
    EXPECT_SAME_FLOAT(a.PromisedMissBox().right, b.PromisedMissBox().right);
    EXPECT_SAME_FLOAT(a.PromisedMissBox().bottom, b.PromisedMissBox().bottom);
}

TEST(WarpSetters, AMovedLineWallIsTheWallBuiltThere) {
    SW_DeflectorLine moved("Wall", 0.0f, 0.0f, 10.0f, 0.0f, 0.5f);
    moved.SetEnds(Vector2(3.5f, 90.0f), Vector2(-20.25f, 7.0f));
    moved.SetBounce(0.75f);
    const SW_DeflectorLine built("Wall", 3.5f, 90.0f, -20.25f, 7.0f, 0.75f);
    EXPECT_SAME_VECTOR(built.Start(), moved.Start());
    EXPECT_SAME_VECTOR(built.End(), moved.End());
    EXPECT_SAME_VECTOR(built.Direction(), moved.Direction());
    EXPECT_SAME_FLOAT(built.Bounce(), moved.Bounce());
    ExpectSamePromise(built, moved);
    // The old box no longer promises anything: a path crossing the new wall is seen.
    Particle particle;
    // The step leads from (-20, 40) to (0, 40). The new wall crosses the height 40 at about x =
    // -10.8, so the step meets it, while the old wall lay far off along y = 0.
    particle.position = Vector2(-20.0f, 40.0f);
    particle.velocity = Vector2(20.0f, 0.0f);
    EXPECT_FALSE(moved.PathMisses(particle.position, Vector2(0.0f, 40.0f)));
    EXPECT_EQ(moved.Apply(particle), WarpResult::Contact);
}

TEST(WarpSetters, AMovedRoundWallIsTheWallBuiltThere) {
    SW_DeflectorCircle moved("Ball", 0.0f, 0.0f, 5.0f, 0.5f);
    // These decimals have no exact float form, so the boxes agree to the bit only if the setter
    // derives its box with the same arithmetic as the constructor.
    moved.SetCircle(Vector2(100.1f, -3.3f), 17.7f);
    const SW_DeflectorCircle built("Ball", 100.1f, -3.3f, 17.7f, 0.5f);
    EXPECT_SAME_VECTOR(built.Center(), moved.Center());
    EXPECT_SAME_FLOAT(built.Radius(), moved.Radius());
    ExpectSamePromise(built, moved);
    // A wall without a box (a negative radius) promises nothing, also after one that had one.
    moved.SetCircle(Vector2(1.0f, 1.0f), -1.0f);
    const SW_DeflectorCircle unboxed("Ball", 1.0f, 1.0f, -1.0f, 0.5f);
    ExpectSamePromise(unboxed, moved);
    // False does not mean that the path hits, only that a miss is not promised. Even a path this
    // far away gets false, because there is no box to rule it out, and the wall itself has to be
    // tested.
    EXPECT_FALSE(moved.PathMisses(Vector2(1000.0f, 1000.0f), Vector2(1001.0f, 1000.0f)));
}

TEST(WarpSetters, AReshapedKillZoneIsTheZoneBuiltSo) {
    SW_KillZone zone("Zone", 0.0f, 0.0f, 1.0f);
    // The corners may come in any order: here the second is below the first in both coordinates.
    // The zone spans -5 to 10 and 2 to 20, so (0, 10) is inside.
    zone.SetBox(10.0f, 20.0f, -5.0f, 2.0f);
    const SW_KillZone box("Zone", 10.0f, 20.0f, -5.0f, 2.0f);
    EXPECT_FALSE(zone.IsCircle());
    EXPECT_SAME_VECTOR(box.Corner1(), zone.Corner1());
    EXPECT_SAME_VECTOR(box.Corner2(), zone.Corner2());
    EXPECT_TRUE(zone.Contains(Vector2(0.0f, 10.0f)));
    zone.SetCircle(50.0f, 50.0f, 2.0f);
    EXPECT_TRUE(zone.IsCircle());
    EXPECT_SAME_FLOAT(2.0f, zone.Radius());
    // The point is about 1.41 from the centre, within the radius of 2. The point checked next was
    // inside the box, so it would still be contained if the old shape were in use.
    EXPECT_TRUE(zone.Contains(Vector2(51.0f, 51.0f)));
    EXPECT_FALSE(zone.Contains(Vector2(0.0f, 10.0f)));
}

TEST(WarpSetters, PointsMoveThroughSetPosition) {
    SW_PointAttractor attractor("A", 1.0f, 2.0f, 0.5f, 2);
    // Both coordinates differ from the old ones and from each other, so a swapped or half-copied
    // vector would show.
    attractor.SetPosition(Vector2(-7.0f, 9.5f));
    EXPECT_SAME_VECTOR(Vector2(-7.0f, 9.5f), attractor.Position());
    SW_Vortex vortex("V", 1.0f, 2.0f, 0.5f, 2);
    vortex.SetPosition(Vector2(4.0f, -4.0f));
    EXPECT_SAME_VECTOR(Vector2(4.0f, -4.0f), vortex.Position());
    SpotEmitter emitter("E", 1, 0);
    emitter.SetPosition(Vector2(3.0f, 5.0f));
    EXPECT_SAME_VECTOR(Vector2(3.0f, 5.0f), emitter.Position());
}

// Only phases a saved state can hold: one past the stride would save a state that cannot load.
TEST(WarpSetters, APhaseIsSetWithinTheStride) {
    SpotEmitter sources("S", 8, 0);
    SW_PointAttractor attractor("A", 0.0f, 0.0f, 1.0f, 2);
    SW_ParticleForces forces("F", sources, attractor);
    // The stride has to be set before the phase, because SetPhase checks against the current one.
    // With a stride of 3 the phases 0 to 2 are accepted.
    forces.Stride() = 3;
    forces.SetPhase(2);
    EXPECT_EQ(2, forces.Phase());
    // The nearest values outside the range on either side. The check has to come before the
    // assignment, so that a refused call leaves the phase at 2.
    for (const std::int32_t bad : {3, -1}) {
        EXPECT_THROW(forces.SetPhase(bad), std::invalid_argument);
        EXPECT_EQ(2, forces.Phase());
    }
}

}  // namespace
}  // namespace nimbrel
