// A scene stepped through a job system gives the same particles and the same picture, bit for
// bit, whatever the number of workers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/thread_pool.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/camera.h>
#include <nimbrel/render/particle_vertices.h>
#include <nimbrel/render/pixel_buffer.h>

namespace nimbrel {
namespace {

// Equality compares all three vectors, so one differing byte or pixel makes two outcomes unequal.
struct Outcome {
    std::vector<unsigned char> particles;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> buffer;  // the game's own pixels, drawn in bands
    bool operator==(const Outcome&) const = default;
};

// Plays the effect from the start with fixed pointer moves and emissions, so that the worker count
// is the one thing that varies between calls. One worker means a null job system.
Outcome Play(const EffectDescription& description, std::int32_t workers) {
    // Declared before the scene, the pool is destroyed after it; the scene is handed a raw pointer
    // and does not own the pool.
    std::unique_ptr<ThreadPool> pool =
        workers > 1 ? std::make_unique<ThreadPool>(workers) : nullptr;
    EffectScene scene(description);
    scene.SetJobSystem(pool.get());
    for (int step = 0; step < 120; ++step) {
        scene.FollowPointer(300 + 3 * step, 200 + step, 0, 0);
        if (step % 10 == 0) {
            scene.Emit();
        }
        scene.Step();
    }
    Outcome outcome;
    for (std::int32_t e = 0; e < scene.EmitterCount(); ++e) {
        const Emitter& emitter = scene.EmitterAt(e);
        // Takes the live particles as raw bytes, emitter after emitter, so their order in the
        // slots counts as well as their values.
        const auto* first = reinterpret_cast<const unsigned char*>(emitter.Particles());
        outcome.particles.insert(outcome.particles.end(), first,
                                 first + sizeof(Particle) * emitter.ParticleCount());
    }
    Surface surface(1024, 768);
    scene.Draw(surface);
    outcome.pixels.assign(surface.Pixels(), surface.Pixels() + 1024 * 768);
    // An odd size and a pitch wider than a row, so that bands end mid-way and skip bytes.
    constexpr std::int32_t kWidth = 1280, kHeight = 723, kPitch = 1284 * 4;
    // A row takes 1284 pixels, of which 1280 are picture. The background value also fills the 4
    // spare ones, and as the whole vector is compared, a stray write there in one run but not
    // another would show.
    outcome.buffer.assign(static_cast<std::size_t>(kPitch / 4) * kHeight, 0xff102030u);
    PixelBuffer buffer(outcome.buffer.data(), outcome.buffer.size() * 4, kWidth, kHeight, kPitch,
                       PixelFormat::ARGB8888);
    scene.Draw(buffer, Camera{-40, 25});
    return outcome;
}

// The fixture comes first, followed by the shipped effects in whatever order the directory gives
// them.
std::vector<std::string> Effects() {
    std::vector<std::string> files{std::string(NIMBREL_SOURCE_DIR) +
                                   "/tests/effects/fixtures/eight_fountains.json"};
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(NIMBREL_SOURCE_DIR) + "/effects")) {
        const std::string path = entry.path().string();
        if (entry.path().extension() == ".json" && path.find(".schema.") == std::string::npos) {
            files.push_back(path);
        }
    }
    return files;
}

TEST(WorkerCount, EveryEffectPlaysTheSameOnOneTwoAndEightWorkers) {
    for (const std::string& file : Effects()) {
        const EffectDescription description = ReadEffectFile(file);
        // The run without a pool is the reference for the other two. It must hold particles, or
        // the comparison would say little.
        const Outcome alone = Play(description, 1);
        EXPECT_FALSE(alone.particles.empty()) << file;
        for (const std::int32_t workers : {2, 8}) {
            EXPECT_TRUE(Play(description, workers) == alone)
                << file << ", " << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace nimbrel

namespace nimbrel {
namespace {

// The vertices of 30,000 particles in three looks, some off every picture, filled alone and by
// ranges: the same quads in the same order.
TEST(WorkerCount, VerticesFilledByRangesAreTheQuadsFilledAlone) {
    // 30 emissions of 1000 fill the capacity of 30000 exactly, and a lifetime of 500 outlasts the
    // 30 steps, so the pool is full when the vertices are made.
    SpotEmitter emitter("Spray", 30000, 0);
    RandomSource source;
    // The emitter is given a pointer, so the source has to stay alive while it emits.
    emitter.SetRandomSource(&source);
    emitter.PositionX() = 600.0f;
    emitter.PositionY() = 300.0f;
    emitter.Speed() = 3.0f;
    emitter.SpeedSpread() = 2.5f;
    emitter.Lifetime() = 500;
    emitter.EmitCount() = 1000;
    for (int step = 0; step < 30; ++step) {
        emitter.Emit();
        emitter.Step();
    }
    ASSERT_EQ(emitter.ParticleCount(), 30000);
    // This moves 4286 particles out of reach and leaves 25714, which is why the check below can
    // ask for more than 25000 quads.
    for (std::int32_t i = 0; i < 30000; i += 7) {
        emitter.Particles()[i].position.x = 1e30f;  // no quad: the ranges have gaps to close
    }
    emitter.SetSizeCurve(LifeCurve{{0.0f, 1.0f}, {1.0f, 6.0f}});
    // The buffer has room for a quad per particle, but only the quads reported as written are
    // returned. Ranges that left a gap or changed the order would therefore differ from the fill
    // without jobs.
    const auto fill = [&](JobSystem* jobs) {
        std::vector<ParticleVertex> vertices(30000 * kVerticesPerQuad);
        const std::int32_t quads = FillParticleVertices(emitter, vertices, Camera{5, -3}, jobs);
        const auto* bytes = reinterpret_cast<const unsigned char*>(vertices.data());
        return std::vector<unsigned char>(
            bytes, bytes + sizeof(ParticleVertex) * kVerticesPerQuad * quads);
    };
    ThreadPool three(3);
    ThreadPool eight(8);
    // The looks build on one another: the first keeps the default shape and order, the second sets
    // soft discs turned along their velocity, and the third keeps those and reverses the draw
    // order to newest first.
    for (int look = 0; look < 3; ++look) {
        if (look == 1) {
            emitter.SetShape(ParticleShape::SoftDisc);  // turned figures
            emitter.SetOrientation(Orientation::Velocity);
        } else if (look == 2) {
            emitter.SetDrawOrder(DrawOrder::NewestFirst);
        }
        const std::vector<unsigned char> alone = fill(nullptr);
        // Makes sure that the comparison covers a large fill and that two empty results cannot
        // pass as equal.
        EXPECT_GT(alone.size(), 25000u * kVerticesPerQuad * sizeof(ParticleVertex)) << look;
        EXPECT_TRUE(fill(&three) == alone) << "look " << look << ", 3 workers";
        EXPECT_TRUE(fill(&eight) == alone) << "look " << look << ", 8 workers";
    }
}

}  // namespace
}  // namespace nimbrel
