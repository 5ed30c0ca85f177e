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
#include <nimbrel/engine/thread_pool.h>
#include <nimbrel/platform/surface.h>

namespace nimbrel {
namespace {

struct Outcome {
    std::vector<unsigned char> particles;
    std::vector<std::uint32_t> pixels;
    bool operator==(const Outcome&) const = default;
};

Outcome Play(const EffectDescription& description, std::int32_t workers) {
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
        const auto* first = reinterpret_cast<const unsigned char*>(emitter.Particles());
        outcome.particles.insert(outcome.particles.end(), first,
                                 first + sizeof(Particle) * emitter.ParticleCount());
    }
    Surface surface(1024, 768);
    scene.Draw(surface);
    outcome.pixels.assign(surface.Pixels(), surface.Pixels() + 1024 * 768);
    return outcome;
}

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
