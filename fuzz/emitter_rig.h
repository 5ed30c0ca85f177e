#pragma once

// The rig the emitter fuzzers drive: an emitter with a child and one warp of every kind, played
// from a stream of operations and checked after each against plain models of its pool and of
// its warp list. Shared by emitter_fuzzer.cpp and neighbours_fuzzer.cpp.

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

namespace nimbrel::fuzz {

using nimbrel::NeighbourSearch;
using nimbrel::Particle;
using nimbrel::SpaceWarp;
using nimbrel::SpotEmitter;

// What the pool must hold: the age of every live particle, in slot order.
struct PoolModel {
    std::int32_t capacity = 0;
    std::vector<std::int32_t> ages;

    bool Emit(std::int32_t emitCount) {
        for (std::int32_t n = 0; n < emitCount; ++n) {
            if (static_cast<std::int32_t>(ages.size()) == capacity) {
                return false;
            }
            ages.push_back(0);
        }
        return true;
    }

    void Remove(std::int32_t index) {
        if (index < 0 || index >= static_cast<std::int32_t>(ages.size())) {
            return;
        }
        ages[static_cast<std::size_t>(index)] = ages.back();
        ages.pop_back();
    }
};

// The registration rule: a force warp takes the slot of the first collision warp, which moves to
// the end of the list.
struct WarpListModel {
    std::int32_t capacity = 0;
    std::vector<SpaceWarp*> warps;

    bool Add(SpaceWarp* warp) {
        if (warp == nullptr || static_cast<std::int32_t>(warps.size()) == capacity) {
            return false;
        }
        if (warp->IsCollisionWarp()) {
            warps.push_back(warp);
            return true;
        }
        std::size_t first = 0;
        while (first < warps.size() && !warps[first]->IsCollisionWarp()) {
            ++first;
        }
        if (first == warps.size()) {
            warps.push_back(warp);
        } else {
            warps.push_back(warps[first]);
            warps[first] = warp;
        }
        return true;
    }

    std::int32_t FirstCollisionWarp() const {
        std::int32_t first = 0;
        while (first < static_cast<std::int32_t>(warps.size()) &&
               !warps[static_cast<std::size_t>(first)]->IsCollisionWarp()) {
            ++first;
        }
        return first;
    }
};

inline void CheckPool(const SpotEmitter& emitter, const PoolModel& model, const char* which) {
    const std::int32_t count = emitter.ParticleCount();
    NIMBREL_FUZZ_CHECK(0 <= count && count <= emitter.ParticleCapacity(),
                       "%s: count %d outside 0 to %d", which, count, emitter.ParticleCapacity());
    NIMBREL_FUZZ_CHECK(count == static_cast<std::int32_t>(model.ages.size()),
                       "%s: expected %zu live particles, got %d", which, model.ages.size(), count);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t expected = model.ages[static_cast<std::size_t>(i)];
        NIMBREL_FUZZ_CHECK(emitter.Particles()[i].age == expected,
                           "%s: particle %d: expected age %d, got %d", which, i, expected,
                           emitter.Particles()[i].age);
    }
}

inline void CheckWarps(const SpotEmitter& emitter, const WarpListModel& model) {
    const std::int32_t count = emitter.WarpCount();
    NIMBREL_FUZZ_CHECK(0 <= count && count <= emitter.WarpCapacity(), "warp count %d of %d", count,
                       emitter.WarpCapacity());
    NIMBREL_FUZZ_CHECK(count == static_cast<std::int32_t>(model.warps.size()),
                       "expected %zu warps, got %d", model.warps.size(), count);
    NIMBREL_FUZZ_CHECK(emitter.FirstCollisionWarp() == model.FirstCollisionWarp(),
                       "expected first collision warp %d, got %d", model.FirstCollisionWarp(),
                       emitter.FirstCollisionWarp());
    for (std::int32_t k = 0; k < count; ++k) {
        SpaceWarp* warp = emitter.WarpAt(k);
        NIMBREL_FUZZ_CHECK(warp == model.warps[static_cast<std::size_t>(k)],
                           "warp slot %d holds the wrong warp", k);
        NIMBREL_FUZZ_CHECK(warp->IsCollisionWarp() == (k >= emitter.FirstCollisionWarp()),
                           "warp slot %d is in the wrong group", k);
    }
    const auto outside = [&emitter](std::int32_t slot) {
        try {
            emitter.WarpAt(slot);
        } catch (const std::out_of_range&) {
            return true;
        }
        return false;
    };
    NIMBREL_FUZZ_CHECK(outside(-1) && outside(count), "WarpAt outside the list does not throw");
}

// Everything a run can observe after one operation.
struct Snapshot {
    std::vector<Particle> particles;  // the emitter's live particles, then the child's
    std::int32_t count = 0;
    nimbrel::Vector2 pairAttractor;  // where the particle forces left their attractor
    std::int32_t phase = 0;
};

inline bool operator==(const Snapshot& a, const Snapshot& b) {
    return a.count == b.count && a.particles.size() == b.particles.size() &&
           (a.particles.empty() || std::memcmp(a.particles.data(), b.particles.data(),
                                               a.particles.size() * sizeof(Particle)) == 0) &&
           std::bit_cast<std::uint64_t>(a.pairAttractor) ==
               std::bit_cast<std::uint64_t>(b.pairAttractor) &&
           a.phase == b.phase;
}

struct EmitterRig {
    SpotEmitter emitter;
    SpotEmitter other;  // a second emitter, as a child target
    PoolModel pool;
    PoolModel otherPool;
    WarpListModel warpList;

    nimbrel::SW_Field field{"Gravity", 0.0f, 0.3f};
    nimbrel::SW_SpeedMultiplier multiplier{"AirResistance", 0.98f};
    nimbrel::SW_PointAttractor attractor{"Absorb1", 50.0f, 80.0f, -1.0f, 4};
    nimbrel::SW_PointAttractor pairAttractor{"Repel_IP", 0.0f, 0.0f, -0.03f, 2};
    nimbrel::SW_ParticleForces forces{"PFR", emitter, pairAttractor};
    nimbrel::SW_DeflectorLine floor{"Wall2", 25.0f, 150.0f, 75.0f, 150.0f, 0.6f};
    nimbrel::SW_DeflectorLine side{"Wall1", 0.0f, 50.0f, 25.0f, 150.0f, 0.6f};
    SpaceWarp* const catalogue[7] = {&field, &multiplier, &attractor, &forces,
                                     &floor, &side,       nullptr};

    const bool fixedEmission;
    const std::int32_t maxEmitCount;

    // The forces warp keeps its phase below its stride once it has been applied after the
    // stride was last set.
    bool strideSettled = true;

    // With fixedEmission every emitted particle gets the same velocity whatever the random
    // source draws: the angle range is a single angle and the speed has no spread.
    EmitterRig(std::int32_t capacity, std::int32_t warpCapacity, std::int32_t otherCapacity,
               NeighbourSearch search, bool fixedEmission, std::int32_t maxEmitCount = 8)
        : emitter("Water", capacity, warpCapacity),
          other("Spray", otherCapacity, 0),
          fixedEmission(fixedEmission),
          maxEmitCount(maxEmitCount) {
        emitter.SetNeighbourSearch(search);
        if (fixedEmission) {
            emitter.SetAngleRange(0.0f, 0.0f);
            other.SetAngleRange(0.0f, 0.0f);
        }
        pairAttractor.MaxRange() = 8.0f;  // as the scene's: a range the index can answer for
        pool.capacity = capacity;
        otherPool.capacity = otherCapacity;
        warpList.capacity = warpCapacity;
    }

    PoolModel* ChildModel() {
        if (emitter.Child() == &emitter)
            return &pool;
        if (emitter.Child() == &other)
            return &otherPool;
        return nullptr;
    }

    // Returns how many particles were processed (aged and not retired).
    static std::int32_t StepModel(PoolModel& model, std::int32_t lifetime, PoolModel* child,
                                  std::int32_t childEmitCount) {
        std::int32_t processed = 0;
        for (std::size_t i = 0; i < model.ages.size(); ++i) {
            const std::int64_t next = static_cast<std::int64_t>(model.ages[i]) + 1;
            if (next > lifetime) {
                model.Remove(static_cast<std::int32_t>(i));
                continue;  // the particle moved into slot i waits for the next step
            }
            model.ages[i] = static_cast<std::int32_t>(next);
            ++processed;
            if (child != nullptr) {
                child->Emit(childEmitCount);
            }
        }
        return processed;
    }

    void Emit() {
        const std::int32_t before = emitter.ParticleCount();
        const bool expected = pool.Emit(emitter.EmitCount());
        const bool got = emitter.Emit();
        NIMBREL_FUZZ_CHECK(got == expected, "Emit: expected %d, got %d", expected, got);
        for (std::int32_t i = before; i < emitter.ParticleCount(); ++i) {
            const Particle& particle = emitter.Particles()[i];
            NIMBREL_FUZZ_CHECK(std::bit_cast<std::uint64_t>(particle.position) ==
                                   std::bit_cast<std::uint64_t>(emitter.Position()),
                               "particle %d not emitted at the emission point", i);
        }
    }

    void Step() {
        SpotEmitter* child = emitter.Child();
        const std::int32_t processed = StepModel(pool, emitter.Lifetime(), ChildModel(),
                                                 child != nullptr ? child->EmitCount() : 0);
        emitter.Step();
        bool forcesRegistered = false;
        for (SpaceWarp* warp : warpList.warps) {
            forcesRegistered = forcesRegistered || warp == &forces;
        }
        if (forcesRegistered && processed > 0) {
            strideSettled = true;
        }
        const std::int32_t phase = forces.Phase();
        const std::int32_t stride = forces.Stride() < 1 ? 1 : forces.Stride();
        NIMBREL_FUZZ_CHECK(phase >= 0 && (!strideSettled || phase < stride),
                           "phase %d with stride %d", phase, forces.Stride());
    }

    void SetWarpSetting(FuzzedDataProvider& in) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0:
                field.Acceleration() = nimbrel::Vector2(ConsumeFloat(in), ConsumeFloat(in));
                break;
            case 1:
                multiplier.Factor() = ConsumeFloat(in);
                multiplier.MaxSpeed() = ConsumeFloat(in);
                break;
            case 2:
                attractor.PositionX() = ConsumeFloat(in);
                attractor.PositionY() = ConsumeFloat(in);
                break;
            case 3:
                attractor.MaxRange() = ConsumeFloat(in);
                attractor.MinRange() = ConsumeFloat(in);
                break;
            case 4:
                pairAttractor.MaxRange() = ConsumeFloat(in);
                pairAttractor.MinRange() = ConsumeFloat(in);
                break;
            default:
                forces.Stride() = ConsumeInt(in);
                strideSettled = false;
                break;
        }
    }

    void SetEmitterSetting(FuzzedDataProvider& in) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0:
                emitter.Lifetime() = ConsumeInt(in);
                break;
            case 1:
                // Beyond the capacity a batch stops at the full pool, so large counts add nothing.
                emitter.EmitCount() = in.ConsumeIntegralInRange(-2, maxEmitCount);
                break;
            case 2:
                emitter.Speed() = ConsumeFloat(in);
                emitter.SpeedSpread() = fixedEmission ? 0.0f : ConsumeFloat(in);
                break;
            case 3: {
                const float minimum = ConsumeFloat(in);
                emitter.SetAngleRange(minimum, fixedEmission ? minimum : ConsumeFloat(in));
                break;
            }
            case 4:
                emitter.PositionX() = ConsumeFloat(in);
                emitter.PositionY() = ConsumeFloat(in);
                break;
            default:
                emitter.Blend() = !emitter.Blend();
                break;
        }
    }

    void SetChild(FuzzedDataProvider& in) {
        switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0:
                emitter.SetChild(nullptr);
                break;
            case 1:
                emitter.SetChild(&emitter);
                break;
            default:
                emitter.SetChild(&other);
                other.EmitCount() = in.ConsumeIntegralInRange(-1, 3);
                other.Lifetime() = ConsumeInt(in);
                break;
        }
    }

    // Any record the caller writes, ages at the ends of the int32 range included.
    void Overwrite(FuzzedDataProvider& in) {
        if (emitter.ParticleCount() == 0) {
            return;
        }
        const std::int32_t i = in.ConsumeIntegralInRange(0, emitter.ParticleCount() - 1);
        Particle& particle = emitter.Particles()[i];
        particle.position = nimbrel::Vector2(ConsumeFloat(in), ConsumeFloat(in));
        particle.velocity = nimbrel::Vector2(ConsumeFloat(in), ConsumeFloat(in));
        particle.age = ConsumeInt(in);
        pool.ages[static_cast<std::size_t>(i)] = particle.age;
    }

    Snapshot Take() const {
        Snapshot snapshot;
        snapshot.particles.assign(emitter.Particles(),
                                  emitter.Particles() + emitter.ParticleCount());
        snapshot.particles.insert(snapshot.particles.end(), other.Particles(),
                                  other.Particles() + other.ParticleCount());
        snapshot.count = emitter.ParticleCount();
        snapshot.pairAttractor = pairAttractor.Position();
        snapshot.phase = forces.Phase();
        return snapshot;
    }

    void Run(FuzzedDataProvider& in, int maxOperations, std::vector<Snapshot>& snapshots) {
        for (int operation = 0; operation < maxOperations && in.remaining_bytes() > 0;
             ++operation) {
            switch (in.ConsumeIntegralInRange(0, 9)) {
                case 0:
                case 1:
                    Emit();
                    break;
                case 2:
                case 3:
                    Step();
                    break;
                case 4: {
                    const std::int32_t index = ConsumeInt(in);
                    pool.Remove(index);
                    emitter.RemoveParticle(index);
                    break;
                }
                case 5: {
                    SpaceWarp* warp = in.PickValueInArray(catalogue);
                    const bool expected = warpList.Add(warp);
                    const bool got = emitter.AddWarp(warp);
                    NIMBREL_FUZZ_CHECK(got == expected, "AddWarp: expected %d, got %d", expected,
                                       got);
                    break;
                }
                case 6:
                    SetWarpSetting(in);
                    break;
                case 7:
                    SetEmitterSetting(in);
                    break;
                case 8:
                    SetChild(in);
                    break;
                default:
                    Overwrite(in);
                    break;
            }
            CheckPool(emitter, pool, "emitter");
            CheckPool(other, otherPool, "child");
            CheckWarps(emitter, warpList);
            snapshots.push_back(Take());
        }
    }
};

// How an input is played: the range of the emitter's particle capacity, the most operations
// (enough to fill, drain and refill such a pool many times; longer inputs only slow the search),
// and whether emission is kept independent of the random source (see EmitterRig). With
// largeBatches an emission batch may be as large as the pool, and the first batch size is drawn
// before any operation, so that pools of hundreds fill in a few operations.
struct PlayLimits {
    std::int32_t minCapacity;
    std::int32_t maxCapacity;
    int maxOperations;
    bool fixedEmission;
    bool largeBatches = false;
};

// Plays the whole input; returns what could be observed after every operation.
inline std::vector<Snapshot> Play(const std::uint8_t* data, std::size_t size,
                                  NeighbourSearch search, const PlayLimits& limits) {
    std::vector<Snapshot> snapshots;
    FuzzedDataProvider in(data, size);
    const std::int32_t capacity = in.ConsumeIntegralInRange(limits.minCapacity, limits.maxCapacity);
    const std::int32_t warpCapacity = in.ConsumeIntegralInRange(0, 10);
    const std::int32_t otherCapacity = in.ConsumeIntegralInRange(0, 8);
    EmitterRig rig(capacity, warpCapacity, otherCapacity, search, limits.fixedEmission,
                   limits.largeBatches ? capacity : 8);
    rig.emitter.Lifetime() = in.ConsumeIntegralInRange(-1, 20);
    if (limits.largeBatches) {
        rig.emitter.EmitCount() = in.ConsumeIntegralInRange(1, capacity);
    }
    rig.Run(in, limits.maxOperations, snapshots);
    return snapshots;
}

}  // namespace nimbrel::fuzz
