#pragma once

#include <cstddef>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/warp_result.h>

namespace nimbrel {

// The interface of every warp: one effect applied to one particle at a time. A warp changes
// only the velocity of the particle it is given. Warps are owned by whoever builds the scene and
// must outlive every emitter they are registered with; they are never destroyed through this
// base, which is why its destructor is protected and not virtual.
class SpaceWarp {
  public:
    static constexpr std::size_t kNameCapacity = 64;  // bytes, NUL included

    SpaceWarp(const SpaceWarp&) = delete;
    SpaceWarp& operator=(const SpaceWarp&) = delete;

    virtual WarpResult Apply(Particle& particle) = 0;

    // The label given at construction, cut to 63 characters.
    const char* Name() const { return name; }
    // Collision warps run in the step's repeated collision passes, force warps once per step.
    bool IsCollisionWarp() const { return isCollisionWarp; }

  protected:
    // A null name is taken as empty.
    SpaceWarp(const char* name, bool isCollisionWarp);
    ~SpaceWarp() = default;

  private:
    char name[kNameCapacity];
    bool isCollisionWarp;
};

}  // namespace nimbrel
