/*
 * Steps a scene's emitters, in parallel where their groups allow it. FindGroups lists what each
 * emitter's step may use, joins the emitters that use the same thing, and leaves each group's
 * emitters in order, bounded by groupStart. Step then hands out whole groups, so emitters that
 * share something run one after another in list order; otherwise it steps the whole list itself.
 * Both work on the stepper's own vectors, so two steps of one stepper must not overlap.
 */
#include <nimbrel/engine/scene_stepper.h>

#include <algorithm>
#include <numeric>

#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/job_system.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>

namespace nimbrel {

namespace {

// Finds the group's representative, the entry that is its own parent, and shortens the path by
// moving each visited entry up to its grandparent. With parents 0, 0, 1, 2, Root of 3 returns 0
// and leaves 0, 0, 1, 1.
std::int32_t Root(std::vector<std::int32_t>& parent, std::int32_t i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        auto& up = parent[static_cast<std::size_t>(i)];
        up = parent[static_cast<std::size_t>(up)];
        i = up;
    }
    return i;
}

bool MayEmitInStep(const Emitter& emitter) {
    return emitter.Schedule().Rate() > 0.0f || emitter.Schedule().BurstCount() > 0;
}

}  // namespace

bool SceneStepper::FindGroups(std::span<Emitter* const> emitters) {
    const auto count = static_cast<std::int32_t>(emitters.size());
    touched.clear();
    toucher.clear();
    const auto touch = [&](const void* what, std::int32_t who) {
        // Null is dropped, or all emitters without a child or target would be joined through it.
        // The two vectors grow together: toucher[k] is the emitter that uses touched[k].
        if (what != nullptr) {
            touched.push_back(what);
            toucher.push_back(who);
        }
    };
    // An emitter given no source draws from the thread it steps on: such a step stays here.
    bool threadSource = false;
    const auto drawFrom = [&](const Emitter& emitter, std::int32_t who) {
        threadSource = threadSource || emitter.GetRandomSource() == nullptr;
        touch(emitter.GetRandomSource(), who);
    };
    for (std::int32_t i = 0; i < count; ++i) {
        const Emitter& emitter = *emitters[static_cast<std::size_t>(i)];
        // Each emitter counts as a user of itself, so that one named as another's target joins
        // that emitter's group.
        touch(&emitter, i);
        if (MayEmitInStep(emitter)) {
            drawFrom(emitter, i);
        }
        for (const SpotEmitter* target :
             {emitter.Child(), emitter.OnDeath().target, emitter.OnHit().target}) {
            if (target != nullptr) {
                touch(target, i);
                // The target's source is charged to i whatever the target's own schedule says,
                // because the draws happen during the step of i.
                drawFrom(*target, i);
            }
        }
        for (std::int32_t w = 0; w < emitter.WarpCount(); ++w) {
            const SpaceWarp* warp = emitter.WarpAt(w);
            touch(warp, i);
            touch(warp->DrivenWarp(), i);
            if (const auto* forces = dynamic_cast<const SW_ParticleForces*>(warp)) {
                touch(&forces->SourceEmitter(), i);
            }
        }
    }
    parent.resize(static_cast<std::size_t>(count));
    std::iota(parent.begin(), parent.end(), 0);
    // Sort the uses by what they touch; consecutive uses of one thing join their emitters.
    order.resize(touched.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        // std::less orders pointers to unrelated objects, which the built-in < does not promise.
        return std::less<const void*>()(touched[static_cast<std::size_t>(a)],
                                        touched[static_cast<std::size_t>(b)]);
    });
    for (std::size_t k = 1; k < order.size(); ++k) {
        const auto a = static_cast<std::size_t>(order[k - 1]);
        const auto b = static_cast<std::size_t>(order[k]);
        if (touched[a] == touched[b]) {
            const std::int32_t ra = Root(parent, toucher[a]);
            const std::int32_t rb = Root(parent, toucher[b]);
            if (ra != rb) {
                // The smaller index becomes the root, so a root is the first emitter of its group.
                // The numbering below meets it before the group's other members.
                parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
            }
        }
    }
    // Number the groups by their first emitter; list each group's emitters in list order.
    groupOf.assign(static_cast<std::size_t>(count), -1);
    std::int32_t groups = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t root = Root(parent, i);
        auto& rootGroup = groupOf[static_cast<std::size_t>(root)];
        if (rootGroup < 0) {
            rootGroup = groups++;
        }
        groupOf[static_cast<std::size_t>(i)] = rootGroup;
    }
    // Counts are stored one place up, so that the running sum turns them into starts. For groupOf
    // 0, 1, 0 the counts 0, 2, 1 become 0, 2, 3, and order ends as 0, 2, 1.
    groupStart.assign(static_cast<std::size_t>(groups) + 1, 0);
    for (const std::int32_t group : groupOf) {
        ++groupStart[static_cast<std::size_t>(group) + 1];
    }
    std::partial_sum(groupStart.begin(), groupStart.end(), groupStart.begin());
    order.resize(static_cast<std::size_t>(count));
    std::vector<std::int32_t>& next = parent;  // no longer needed as a forest
    // Holds each group's next free place in order. It is a copy because Step still needs
    // groupStart as it is; Root must not be called from here on.
    next.assign(groupStart.begin(), groupStart.end() - 1);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto group = static_cast<std::size_t>(groupOf[static_cast<std::size_t>(i)]);
        order[static_cast<std::size_t>(next[group]++)] = i;
    }
    return !threadSource;
}

void SceneStepper::Step(std::span<Emitter* const> emitters, JobSystem* jobs) {
    // Tested left to right: jobs is read only when not null, and the grouping is done only when
    // there are workers and emitters enough to use it.
    if (jobs == nullptr || jobs->WorkerCount() < 2 || emitters.size() < 2 ||
        !FindGroups(emitters)) {
        for (Emitter* emitter : emitters) {
            emitter->Step();
        }
        return;
    }
    const auto groups = static_cast<std::int32_t>(groupStart.size()) - 1;
    auto stepGroups = [&](std::int32_t begin, std::int32_t end, std::int32_t) {
        for (std::int32_t group = begin; group < end; ++group) {
            for (std::int32_t k = groupStart[static_cast<std::size_t>(group)];
                 k < groupStart[static_cast<std::size_t>(group) + 1]; ++k) {
                emitters[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])]->Step();
            }
        }
    };
    ParallelFor(jobs, groups, 1, stepGroups);
}

}  // namespace nimbrel
