// The runner's scripts executed, not only parsed: every script the reader accepts, with counts
// small enough to run quickly and no picture files, is played twice on a fresh "Water" scene,
// once with the neighbour index and once with --brute-force, each scene starting its own random
// source afresh, so that both draw the same sequence. Their standard output, final particles and
// final picture must agree bit for bit.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nimbrel/platform/surface.h>
#include "fuzz/fuzz_check.h"
#include "tools/sim_runner.h"
#include "tools/sim_script.h"

namespace {

using nimbrel::SimCommand;
using nimbrel::SimOp;
using nimbrel::SimScript;

// Enough to fill the pool (1200) and move it for a while; more only slows the search. A tick
// of the brute-force run costs the square of the live particles: their square times the ticks
// stays under kMaxPairSteps, a fraction of a second under AddressSanitizer.
constexpr std::uint64_t kMaxTicks = 48;
constexpr std::uint64_t kMaxFrames = 6;
constexpr std::uint64_t kMaxEmits = 1500;
constexpr std::uint64_t kMaxPairSteps = 6000000;

bool SmallEnough(const SimScript& script) {
    std::uint64_t emits = 0;
    bool picture = false;
    script.ForEachCommand([&](const SimCommand& command) {
        emits += command.op == SimOp::Emit ? command.count : 0;
        // Files are another fuzzer's: the runner would write and read them here.
        picture = picture || command.op == SimOp::Png || command.op == SimOp::Save ||
                  command.op == SimOp::Load;
    });
    const nimbrel::SimSteps steps = nimbrel::CountSteps(script);
    const std::uint64_t live =
        std::min<std::uint64_t>(emits, nimbrel::WaterDemo::kParticleCapacity);
    return !picture && emits <= kMaxEmits && steps.ticks <= kMaxTicks &&
           steps.frames <= kMaxFrames && live * live * steps.ticks <= kMaxPairSteps;
}

struct Outcome {
    std::string output;
    std::vector<nimbrel::Particle> particles;
    std::vector<nimbrel::PackedColor> picture;
    bool ran = false;
};

Outcome Play(const SimScript& script, bool bruteForce) {
    Outcome outcome;
    [&] {
        char* text = nullptr;
        std::size_t length = 0;
        std::FILE* out = open_memstream(&text, &length);
        NIMBREL_FUZZ_CHECK(out != nullptr, "no memory stream");
        {
            nimbrel::SimRunner runner(out, bruteForce);
            outcome.ran = runner.Run(script);
            const nimbrel::SpotEmitter& water = runner.Demo().water;
            outcome.particles.assign(water.Particles(), water.Particles() + water.ParticleCount());
            const nimbrel::Surface& picture = runner.Window().Picture();
            outcome.picture.assign(
                picture.Pixels(),
                picture.Pixels() + std::size_t(picture.Width()) * std::size_t(picture.Height()));
        }
        std::fclose(out);
        outcome.output.assign(text, length);
        std::free(text);
    }();
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SimScript script =
        nimbrel::ParseSimScript(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!script.Ok() || !SmallEnough(script)) {
        return 0;
    }
    const Outcome indexed = Play(script, false);
    const Outcome plain = Play(script, true);
    NIMBREL_FUZZ_CHECK(indexed.ran && plain.ran, "a script without pictures failed to run");
    NIMBREL_FUZZ_CHECK(
        indexed.output == plain.output, "the outputs differ (%zu and %zu bytes):\n%s\n---\n%s",
        indexed.output.size(), plain.output.size(), indexed.output.c_str(), plain.output.c_str());
    NIMBREL_FUZZ_CHECK(indexed.particles.size() == plain.particles.size() &&
                           (indexed.particles.empty() ||
                            std::memcmp(indexed.particles.data(), plain.particles.data(),
                                        indexed.particles.size() * sizeof(nimbrel::Particle)) == 0),
                       "the final particles differ (%zu and %zu live)", indexed.particles.size(),
                       plain.particles.size());
    NIMBREL_FUZZ_CHECK(indexed.picture == plain.picture, "the final pictures differ");
    return 0;
}
