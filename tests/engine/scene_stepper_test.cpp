/*
 * Steps eight fountains through SceneStepper and checks which emitters it puts in one group, and
 * that the particles come out the same for every worker count tried. GroupsOf takes a scene
 * through one step and reads the grouping left in the stepper; Play runs 300 steps and returns the
 * particle memory through PoolBytes. The fountains share nothing until a test ties some of them
 * together. The last test covers an emitter that draws from the source of the thread it is stepped
 * on.
 */
#include <nimbrel/engine/event_emission.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/scene_stepper.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/thread_pool.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

// Eight fountains; by default each draws from a source of its own and applies a field of its own.
struct Fountains {
    static constexpr int kCount = 8;
    std::vector<std::unique_ptr<RandomSource>> sources;
    std::vector<std::unique_ptr<SW_Field>> fields;
    // Declared after the sources and fields whose addresses the emitters are given, so the
    // emitters are destroyed before them.
    std::vector<std::unique_ptr<SpotEmitter>> emitters;
    std::vector<Emitter*> list;

    Fountains() {
        for (int i = 0; i < kCount; ++i) {
            sources.push_back(std::make_unique<RandomSource>(RandomSource::FromSeed(i)));
            fields.push_back(std::make_unique<SW_Field>("Gravity", 0.0f, 0.05f));
            auto emitter = std::make_unique<SpotEmitter>("Fountain", 3000, 4);
            emitter->PositionX() = 100.0f * static_cast<float>(i);
            emitter->PositionY() = 300.0f;
            emitter->Speed() = 2.0f;
            emitter->SpeedSpread() = 1.0f;
            emitter->Lifetime() = 120;
            emitter->Schedule().SetRate(9.5f);
            emitter->SetRandomSource(sources.back().get());
            emitter->AddWarp(fields.back().get());
            list.push_back(emitter.get());
            emitters.push_back(std::move(emitter));
        }
    }
    SpotEmitter& operator[](int i) { return *emitters[static_cast<std::size_t>(i)]; }
};

std::vector<std::int32_t> GroupsOf(Fountains& scene) {
    ThreadPool pool(2);
    SceneStepper stepper;
    stepper.Step(scene.list, &pool);
    return stepper.Groups();
}

TEST(SceneStepper, EmittersJoinAGroupThroughWhatTheirStepsShare) {
    using Groups = std::vector<std::int32_t>;
    {
        Fountains scene;
        EXPECT_EQ(GroupsOf(scene), (Groups{0, 1, 2, 3, 4, 5, 6, 7})) << "nothing shared";
    }
    {
        Fountains scene;
        scene[1].AddWarp(scene.fields[5].get());
        scene[6].SetChild(&scene[2]);
        // Numbers go by the first emitter of a group: 5 repeats the 1 of emitter 1, 6 repeats the
        // 2 of its child, and 7 takes the next free number, 5.
        EXPECT_EQ(GroupsOf(scene), (Groups{0, 1, 2, 3, 4, 1, 2, 5})) << "a warp, a child";
    }
    {
        Fountains scene;
        scene[3].SetRandomSource(scene.sources[0].get());
        scene[4].SetOnDeath(EventEmission{.target = &scene[7], .count = 2});
        EXPECT_EQ(GroupsOf(scene), (Groups{0, 1, 2, 0, 3, 4, 5, 3})) << "a source, an event";
    }
    {
        Fountains scene;
        // A source shared with an emitter that never emits in its step is not a tie.
        scene[2].SetRandomSource(scene.sources[1].get());
        scene[2].Schedule().SetRate(0.0f);
        SW_PointAttractor attractor("Pull", 0.0f, 0.0f, 0.5f, 2);
        SW_ParticleForces forces("Forces", scene[6], attractor);
        // Stepping 5 now reads the particles of 6, which would race with 6 moving them on another
        // thread, so both get group 5.
        scene[5].AddWarp(&forces);
        EXPECT_EQ(GroupsOf(scene), (Groups{0, 1, 2, 3, 4, 5, 5, 6})) << "a pool read by forces";
    }
}

// Every live particle's bytes, emitter after emitter.
std::vector<unsigned char> PoolBytes(const Fountains& scene) {
    std::vector<unsigned char> bytes;
    for (const auto& emitter : scene.emitters) {
        const auto* first = reinterpret_cast<const unsigned char*>(emitter->Particles());
        bytes.insert(bytes.end(), first,
                     first + sizeof(Particle) * static_cast<std::size_t>(emitter->ParticleCount()));
    }
    return bytes;
}

enum class Shared { Nothing, OneWarp, SourcesInPairs };

std::vector<unsigned char> Play(std::int32_t workers, Shared shared) {
    Fountains scene;
    // Only the odd fountains are changed: OneWarp ties 0, 1, 3, 5 and 7 through field 0, while
    // SourcesInPairs makes 0 and 1, 2 and 3 and so on draw from one source, where the order of the
    // draws decides the particles.
    for (int i = 1; i < Fountains::kCount; i += 2) {
        if (shared == Shared::OneWarp) {
            scene[i].AddWarp(scene.fields[0].get());
        } else if (shared == Shared::SourcesInPairs) {
            scene[i].SetRandomSource(scene.sources[static_cast<std::size_t>(i - 1)].get());
        }
    }
    // One worker means no pool at all: the stepper gets null, and that run is the baseline for the
    // others.
    std::unique_ptr<ThreadPool> pool =
        workers > 1 ? std::make_unique<ThreadPool>(workers) : nullptr;
    SceneStepper stepper;
    for (int step = 0; step < 300; ++step) {
        stepper.Step(scene.list, pool.get());
        if (step == 150) {
            // The fields change between steps; the steps after see the new ones everywhere.
            scene.fields[0]->Acceleration() = Vector2(0.0f, -0.02f);
        }
    }
    return PoolBytes(scene);
}

TEST(SceneStepper, AnyWorkerCountGivesTheSameParticlesBitForBit) {
    for (const Shared shared : {Shared::Nothing, Shared::OneWarp, Shared::SourcesInPairs}) {
        const std::vector<unsigned char> alone = Play(1, shared);
        // A rate of 9.5 over a lifetime of 120 steps keeps about 1140 particles alive per
        // fountain, so this bound stops nearly empty scenes from passing as equal.
        ASSERT_GT(alone.size(), 8u * 1000 * sizeof(Particle));
        for (const std::int32_t workers : {2, 3, 8}) {
            EXPECT_TRUE(Play(workers, shared) == alone)
                << workers << " workers, sharing " << static_cast<int>(shared);
        }
    }
}

TEST(SceneStepper, EmittersDrawingFromTheirThreadsSourceStayOnTheCallingThread) {
    Fountains scene;
    scene[4].SetRandomSource(nullptr);
    ThreadPool pool(4);
    SceneStepper stepper;
    ThreadRandomSource().SetState(7);
    RandomSource expected = RandomSource::FromSeed(0);
    // State 7 replaces what seed 0 gave, so both sources start level and stay comparable after
    // equal numbers of draws.
    expected.SetState(7);
    stepper.Step(scene.list, &pool);
    // Fountain 4 drew its 9 particles' angle and speed from this thread's source.
    for (int draw = 0; draw < 9 * 2; ++draw) {
        expected.NextDraw();
    }
    // The rate of 9.5 gives 9 whole particles in the first step, hence 18 draws. Had a worker
    // stepped fountain 4, this thread's source would still be at 7.
    EXPECT_EQ(ThreadRandomSource().State(), expected.State());
    EXPECT_EQ(scene[4].ParticleCount(), 9);
}

}  // namespace
}  // namespace nimbrel
