#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel::detail {

// The neighbour index's bookkeeping of the particles since the grid was built. The grid lists
// every particle in the cells of its position at the build, with room for movement within the
// movement budget; this keeps, slot by slot below the watermark, where the grid lists the
// particle and where it is now, and whether it is off the grid: moved farther than the budget
// from its listing, or its slot changed hands. Those go on a short side list, in ascending
// order, which every query checks. Slots from the watermark on were appended since the build.
class ParticleMoves {
  public:
    static constexpr std::int32_t kSideCapacity = 256;

    explicit ParticleMoves(std::int32_t capacity);

    // Allocates for the capacity, once, before the first Start; may throw std::bad_alloc.
    void Allocate();
    bool Allocated() const { return marks != nullptr; }
    // Room for kSideCapacity slots, for the grid's build to write the slots it cannot bin to.
    std::uint32_t* SideBuffer() { return side.get(); }
    // After a build of slots 0 to count - 1 whose first offGridCount slots of the side buffer the
    // grid did not bin (ascending), with budget pixels of movement allowed.
    void Start(const Particle* particles, std::int32_t count, std::int32_t offGridCount,
               double budget);

    // The particle in slot may have moved: it is at to now. False when it had to go on a full
    // side list: the grid must be rebuilt.
    bool Moved(std::int32_t slot, Vector2 to);
    // The last live record, now at position, moved into slot, and the live count fell to
    // newCount. False as Moved.
    bool Removed(std::int32_t slot, std::int32_t newCount, Vector2 position);

    // The budget to plan a build for: the lowest that leaves at most a few particles, predicted
    // from their velocities, to the side list, and no wider than a query's block needs.
    static double PlanBudget(const Particle* particles, std::int32_t count, float radius);

    double Budget() const { return budget; }
    std::int32_t Watermark() const { return watermark; }
    std::int32_t SideCount() const { return sideCount; }
    const std::uint32_t* Side() const { return side.get(); }
    const Vector2* Current() const { return current.get(); }
    const Vector2* Listed() const { return listed.get(); }
    // Whether a particle listed at from may be at to and stay listed.
    bool WithinBudget(Vector2 from, Vector2 to) const;
    bool OffGrid(std::int32_t slot) const;
    std::size_t MemoryBytes() const;

  private:
    bool TakeOffGrid(std::int32_t slot);

    std::int32_t capacity;
    double budget = 0.0;  // pixels a particle may move, straight-line, and stay listed
    std::int32_t watermark = 0;
    std::int32_t sideCount = 0;
    std::unique_ptr<std::uint8_t[]> marks;
    std::unique_ptr<Vector2[]> current;  // where the particle is now
    std::unique_ptr<Vector2[]> listed;   // where it was at the build

    std::unique_ptr<std::uint32_t[]> side;  // ascending
};

}  // namespace nimbrel::detail
