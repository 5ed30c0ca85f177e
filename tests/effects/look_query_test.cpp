// The batched look query gives what the per-particle queries give, bit for bit, on every
// shipped effect's emitters partway through their lives.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/spot_emitter.h>

namespace nimbrel {
namespace {

// Gathers the JSON files that lie directly in the effects directory and leaves out those whose
// path holds ".schema.". Directory iteration promises no order, so callers name the file in their
// failure messages.
std::vector<std::string> Effects() {
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(NIMBREL_SOURCE_DIR) + "/effects")) {
        const std::string path = entry.path().string();
        if (entry.path().extension() == ".json" && path.find(".schema.") == std::string::npos) {
            files.push_back(path);
        }
    }
    return files;
}

// Asks for the whole range in one call, then compares it slot by slot with ParticleColor and
// ParticleSize. Output index 0 stands for slot first, so slot first + i is held against element i.
// A failed ASSERT returns from this helper alone; the calling test goes on to its next range.
void ExpectSameLooks(const Emitter& emitter, std::int32_t first, std::int32_t count,
                     const std::string& where) {
    std::vector<RgbaColor> colours(static_cast<std::size_t>(count));
    std::vector<float> sizes(static_cast<std::size_t>(count));
    emitter.ComputeLooks(first, count, colours.data(), sizes.data());
    for (std::int32_t i = 0; i < count; ++i) {
        const RgbaColor c = emitter.ParticleColor(first + i);
        const RgbaColor& got = colours[static_cast<std::size_t>(i)];
        ASSERT_TRUE(c.red == got.red && c.green == got.green && c.blue == got.blue &&
                    c.alpha == got.alpha)
            << where << ", particle " << first + i;
        // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 differ here,
        // while two NaNs with the same bits agree.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(emitter.ParticleSize(first + i)),
                  std::bit_cast<std::uint32_t>(sizes[static_cast<std::size_t>(i)]))
            << where << ", particle " << first + i;
    }
}

TEST(ComputeLooks, GivesEveryShippedEffectsParticleColoursAndSizes) {
    std::int32_t checked = 0;
    for (const std::string& file : Effects()) {
        EffectScene scene(ReadEffectFile(file));
        // Emission falls on steps 0, 10, up to 140, fifteen times in all, and the pointer moves in
        // between, so that particles of different ages and places can be alive together.
        for (int step = 0; step < 150; ++step) {
            scene.FollowPointer(300 + 2 * step, 200 + step, 0, 0);
            if (step % 10 == 0) {
                scene.Emit();
            }
            scene.Step();
        }
        for (std::int32_t e = 0; e < scene.EmitterCount(); ++e) {
            const Emitter& emitter = scene.EmitterAt(e);
            const std::int32_t n = emitter.ParticleCount();
            const std::string where = file + ", emitter " + std::to_string(e);
            ExpectSameLooks(emitter, 0, n, where);
            // A range that starts past slot 0 would show up a mix-up of slot index and output
            // index. With n = 10 it starts at 3 and covers 7 slots; with n = 0 both ranges are
            // empty.
            ExpectSameLooks(emitter, n / 3, n - n / 3, where);
            checked += n;
        }
    }
    // Without this the test would pass even if no emitter had a live particle to compare.
    EXPECT_GT(checked, 0);
}

// A pool longer than the lifetime, with lifetimes spread about it and ages past it, under each
// kind of look: the ramp alone, a gradient and a size curve, and those with an alpha curve.
TEST(ComputeLooks, GivesEachLookForPoolsLongerThanTheLifetime) {
    for (int kind = 0; kind < 3; ++kind) {
        SpotEmitter emitter("e", 4000, 0);
        emitter.Lifetime() = 40;
        emitter.LifetimeSpread() = kind == 0 ? 0 : 12;
        emitter.EmitCount() = 100;
        emitter.SetStartColor(250, 10, 90);
        emitter.SetEndColor(3, 200, 7);
        if (kind > 0) {
            // Two stops share 0.3, so the colour jumps there instead of blending, and both queries
            // must pick the same side of the jump.
            emitter.SetColorGradient(ColorGradient{{0.0f, {255, 240, 200, 255}},
                                                   {0.3f, {250, 160, 40, 230}},
                                                   {0.3f, {20, 60, 40, 30}},
                                                   {1.0f, {60, 60, 60, 0}}});
            // The keys begin at 0.1 and end at 0.9, which leaves stretches of life before the
            // first and after the last key.
            emitter.SetSizeCurve(LifeCurve{{0.1f, 2.0f}, {0.5f, 6.5f}, {0.9f, 1.0f}});
        }
        if (kind == 2) {
            emitter.SetAlphaCurve(LifeCurve{{0.0f, 1.0f}, {1.0f, 0.25f}});
        }
        for (int step = 0; step < 45; ++step) {
            emitter.Emit();
            emitter.Step();
        }
        ASSERT_GT(emitter.ParticleCount(), 1000);
        // Ages written straight into live slots, with no Step afterwards to change them: far past
        // the lifetime of 40, before birth, and just past the lifetime. The assertion above
        // guarantees that these three slots exist.
        emitter.Particles()[0].age = 5000;
        emitter.Particles()[1].age = -3;
        emitter.Particles()[2].age = 41;
        const std::string where = "look " + std::to_string(kind);
        ExpectSameLooks(emitter, 0, emitter.ParticleCount(), where);
        ExpectSameLooks(emitter, 7, 60, where);
    }
}

TEST(ComputeLooks, SkipsANullOutputAndRefusesARangeBeyondTheLiveSlots) {
    EffectScene scene(ReadEffectFile(std::string(NIMBREL_SOURCE_DIR) + "/effects/fire.json"));
    for (int step = 0; step < 30; ++step) {
        scene.Emit();
        scene.Step();
    }
    const Emitter& emitter = scene.EmitterAt(0);
    const std::int32_t n = emitter.ParticleCount();
    // The range cases below need slot 2 to be live, so that {2, INT32_MAX} fails because of its
    // count and not its start.
    ASSERT_GT(n, 2);
    std::vector<float> sizes(static_cast<std::size_t>(n));
    // With no colour output the sizes must still be written, up to the last slot.
    emitter.ComputeLooks(0, n, nullptr, sizes.data());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(emitter.ParticleSize(n - 1)),
              std::bit_cast<std::uint32_t>(sizes.back()));
    // An empty range that starts right at the end is valid, even with both outputs null; an
    // exception here would fail the test.
    emitter.ComputeLooks(n, 0, nullptr, nullptr);
    // A negative start, one slot too many, a negative count, a start at the end, and a sum of
    // first and count that does not fit in 32 bits. As sizes has room for n values, the refusal
    // has to come before anything is written.
    for (const auto& [first, count] : {std::pair{-1, 1}, std::pair{0, n + 1}, std::pair{1, -1},
                                       std::pair{n, 1}, std::pair{2, INT32_MAX}}) {
        EXPECT_THROW(emitter.ComputeLooks(first, count, nullptr, sizes.data()), std::out_of_range)
            << first << ", " << count;
    }
}

}  // namespace
}  // namespace nimbrel
