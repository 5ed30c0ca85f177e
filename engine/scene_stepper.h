#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nimbrel {

class Emitter;
class JobSystem;

// Steps the emitters of a scene, once each, as one scene step: in list order, or, given a job
// system of more than one worker, the independent groups of them at once.
//
// Two emitters are in one group when one's step may read or change what the other's step reads
// or changes: a warp both apply (or the warp a warp drives), a pool that particle forces read,
// a child or an event target, or a random source both may draw from in the step (an emitter
// with a schedule draws from its own source, one that fires a child or an event from its
// target's). Within a group the emitters step in list order on one worker; no two groups share
// anything a step touches, so the particles are the same, bit for bit, for any worker count.
// The groups are found again at each step, so a scene changed between steps stays exact. An
// emitter that may draw but was given no random source keeps the whole step on the calling
// thread, in list order.
class SceneStepper {
  public:
    void Step(std::span<Emitter* const> emitters, JobSystem* jobs);

    // The groups the last parallel step found: each emitter's group, numbered from 0 in the
    // order of each group's first emitter.
    const std::vector<std::int32_t>& Groups() const { return groupOf; }

  private:
    // False when an emitter that may draw in the step has no source of its own: emitters given
    // none draw from their thread's, so the step must stay on the calling thread.
    bool FindGroups(std::span<Emitter* const> emitters);

    std::vector<std::int32_t> parent;
    std::vector<std::int32_t> groupOf;
    std::vector<std::int32_t> order;       // emitter indices, grouped, each group in list order
    std::vector<std::int32_t> groupStart;  // where each group begins in order, and the end
    std::vector<const void*> touched;      // what the emitters' steps touch, one entry a use
    std::vector<std::int32_t> toucher;     // the emitter of each entry of touched
};

}  // namespace nimbrel
