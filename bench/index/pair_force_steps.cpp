// Steps the pair-force scene of the index benchmarks a few times, for profilers that count
// instructions and simulate caches (valgrind --tool=callgrind --toggle-collect=
// 'nimbrel::Emitter::Step()'), whose figures a shared machine's load does not move:
//
//   nimbrel_index_steps dense|sparse ordered|shuffled [COUNT [STEPS]]
//
// COUNT particles (default 100000), STEPS steps (default 2), each from the scene as built. The
// first step also allocates the index. Prints one particle's velocity, so that nothing is
// left out as unused.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/index/pair_force_scene.h"

namespace {

bool ParseCount(const char* text, std::int32_t& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > 10000000) {
        return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using nimbrel::bench::PairForceScene;
    using nimbrel::bench::SlotOrder;
    std::int32_t count = 100000;
    std::int32_t steps = 2;
    const bool known =
        argc >= 3 && argc <= 5 &&
        (std::strcmp(argv[1], "dense") == 0 || std::strcmp(argv[1], "sparse") == 0) &&
        (std::strcmp(argv[2], "ordered") == 0 || std::strcmp(argv[2], "shuffled") == 0) &&
        (argc < 4 || ParseCount(argv[3], count)) && (argc < 5 || ParseCount(argv[4], steps));
    if (!known) {
        std::fprintf(stderr, "usage: %s dense|sparse ordered|shuffled [COUNT [STEPS]]\n", argv[0]);
        return 2;
    }
    const double area = std::strcmp(argv[1], "dense") == 0 ? nimbrel::bench::kDenseArea
                                                           : nimbrel::bench::kSparseArea;
    const SlotOrder order =
        std::strcmp(argv[2], "ordered") == 0 ? SlotOrder::Ordered : SlotOrder::Shuffled;
    PairForceScene scene(count, area, order);
    for (std::int32_t step = 0; step < steps; ++step) {
        scene.snapshot->Restore(scene.emitter);
        scene.emitter.Step();
    }
    const nimbrel::Vector2 v = scene.emitter.Particles()[count / 2].velocity;
    std::printf("%a %a\n", static_cast<double>(v.x), static_cast<double>(v.y));
    return 0;
}
