/*
 * Builds a repeatable pool of resting particles, scattered over a square, with two pair forces
 * attached. Emission serves only to make the slots live: position, velocity and age are then
 * overwritten, and the snapshot is taken last so that it holds the finished state.
 */
#include "bench/index/pair_force_scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nimbrel::bench {

namespace {

// For scene generation only, apart from the engine's random source.
class BenchRandom {
  public:
    explicit BenchRandom(std::uint64_t seed) : state(seed) {}
    double Uniform() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        // The top 53 bits scaled by 2^-53 give a value from 0 up to, but not including, 1.
        return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1p-53;
    }

  private:
    std::uint64_t state;
};

}  // namespace

PairForceScene::PairForceScene(std::int32_t count, double areaPerParticle, SlotOrder order)
    : emitter("Pairs", count, 2),
      repel("Repel_IP", 0.0f, 0.0f, -0.03f, 2),
      attract("Attrt_IP", 0.0f, 0.0f, 0.003f, 1),
      pfa("PFA", emitter, attract),
      pfr("PFR", emitter, repel) {
    attract.MaxRange() = 10.0f;
    repel.MaxRange() = 8.0f;
    emitter.AddWarp(&pfa);
    emitter.AddWarp(&pfr);
    // No particle may retire during the runs, since Restore throws when the live count has
    // changed.
    emitter.Lifetime() = 1 << 30;
    emitter.EmitCount() = count;
    emitter.Emit();
    const double side = std::sqrt(areaPerParticle * count);
    // The seed depends on count alone, so both slot orders get the same positions and differ only
    // in which slot holds which.
    BenchRandom random(static_cast<std::uint64_t>(count) * 31 + 7);
    std::vector<Vector2> positions(static_cast<std::size_t>(count));
    for (Vector2& p : positions) {
        p = Vector2(static_cast<float>(side * random.Uniform()),
                    static_cast<float>(side * random.Uniform()));
    }
    if (order == SlotOrder::Ordered) {
        // Bands 20 pixels high, walked left to right, then right to left.
        std::sort(positions.begin(), positions.end(), [](const Vector2& a, const Vector2& b) {
            // A y of 45 falls in band 2, walked by rising x, and a y of 25 in band 1, walked by
            // falling x; turning at the ends keeps successive slots close.
            const auto bandA = static_cast<std::int64_t>(a.y / 20.0f);
            const auto bandB = static_cast<std::int64_t>(b.y / 20.0f);
            if (bandA != bandB) {
                return bandA < bandB;
            }
            return bandA % 2 == 0 ? a.x < b.x : a.x > b.x;
        });
    }
    Particle* particles = emitter.Particles();
    for (std::int32_t k = 0; k < count; ++k) {
        particles[k].position = positions[static_cast<std::size_t>(k)];
        particles[k].velocity = Vector2();
        particles[k].age = 0;
    }
    snapshot = std::make_unique<PoolSnapshot>(emitter);
}

}  // namespace nimbrel::bench
