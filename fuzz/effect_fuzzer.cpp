// The effect loader on arbitrary bytes. A refused file is one EffectError: a position inside the
// text, one line of message, the file's name in front. An accepted file saves and reads back to
// an equal description, and saving that gives the same text again; when its scene is small
// (and reads no sprite sheet), the scenes built from both play the same particles, bit for bit.

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/effects/effect_writer.h>
#include "fuzz/fuzz_check.h"

namespace {

using nimbrel::EffectDescription;
using nimbrel::EffectError;
using nimbrel::EffectScene;

constexpr std::int64_t kMostParticlesPlayed = 512;
constexpr int kTicksPlayed = 3;

// Small enough to build and play at fuzzing speed, and touching no file.
bool Playable(const EffectDescription& description) {
    std::int64_t capacity = 0;
    for (const nimbrel::EffectObject& emitter : description.emitters) {
        if (emitter.Find("sprites") != nullptr) {
            return false;
        }
        if (const nimbrel::EffectValue* value = emitter.Find("capacity")) {
            capacity += value->integers[0];
        }
    }
    return capacity <= kMostParticlesPlayed;
}

// Every particle of every emitter after a few emissions, ticks and frames, played on a fresh
// scene, whose own random source starts afresh.
std::vector<std::uint32_t> Play(const EffectDescription& description) {
    std::vector<std::uint32_t> state;
    [&] {
        EffectScene scene(description);
        for (int tick = 0; tick < kTicksPlayed; ++tick) {
            scene.FollowPointer(100 + tick, 80 - tick, 0, 0);
            scene.Emit();
            scene.Step();
        }
        for (std::int32_t i = 0; i < scene.EmitterCount(); ++i) {
            const nimbrel::Emitter& emitter = scene.EmitterAt(i);
            state.push_back(static_cast<std::uint32_t>(emitter.ParticleCount()));
            for (std::int32_t p = 0; p < emitter.ParticleCount(); ++p) {
                const nimbrel::Particle& particle = emitter.Particles()[p];
                for (const float value : {particle.position.x, particle.position.y,
                                          particle.velocity.x, particle.velocity.y}) {
                    state.push_back(std::bit_cast<std::uint32_t>(value));
                }
                state.push_back(static_cast<std::uint32_t>(particle.age));
            }
        }
    }();
    return state;
}

std::size_t LineCount(std::string_view text) {
    std::size_t lines = 1;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    EffectDescription description;
    try {
        description = nimbrel::ReadEffect(text, "fuzz.json");
    } catch (const EffectError& error) {
        const std::string what = error.what();
        NIMBREL_FUZZ_CHECK(error.File() == "fuzz.json" && what.rfind("fuzz.json:", 0) == 0,
                           "the file is not named first: %s", what.c_str());
        NIMBREL_FUZZ_CHECK(error.Where().line >= 1 &&
                               static_cast<std::size_t>(error.Where().line) <= LineCount(text),
                           "line %d of %zu", error.Where().line, LineCount(text));
        NIMBREL_FUZZ_CHECK(
            error.Where().column >= 1 && static_cast<std::size_t>(error.Where().column) <= size + 1,
            "column %d", error.Where().column);
        NIMBREL_FUZZ_CHECK(
            what.find('\n') == std::string::npos && what.find('\r') == std::string::npos,
            "the message is more than one line: %s", what.c_str());
        NIMBREL_FUZZ_CHECK(!error.Message().empty(), "no message");
        return 0;
    }

    const std::string saved = nimbrel::WriteEffect(description);
    EffectDescription again;
    try {
        again = nimbrel::ReadEffect(saved, "fuzz.json");
    } catch (const EffectError& error) {
        NIMBREL_FUZZ_CHECK(false, "a saved effect does not load: %s\n%s", error.what(),
                           saved.c_str());
    }
    NIMBREL_FUZZ_CHECK(again == description, "the saved effect reads back different:\n%s",
                       saved.c_str());
    NIMBREL_FUZZ_CHECK(nimbrel::WriteEffect(again) == saved, "saving again gives other text");

    if (Playable(description)) {
        NIMBREL_FUZZ_CHECK(Play(description) == Play(again),
                           "the saved effect plays differently:\n%s", saved.c_str());
    }
    return 0;
}
