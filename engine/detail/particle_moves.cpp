#include <nimbrel/engine/detail/particle_moves.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include <nimbrel/engine/detail/neighbour_grid.h>

namespace nimbrel::detail {

namespace {

// Per-slot marks for the slots below the watermark.
constexpr std::uint8_t kOnGrid = 0;   // within the budget of where the grid lists it
constexpr std::uint8_t kOffGrid = 1;  // on the side list; its grid entries are stale

// Movement budgets come from a ladder of quarter octaves from 1/16 pixel up: level L stands for
// 2^(L / 4) * (1 + (L % 4 + 1) / 4) / 16 pixels. Faster particles go to the side list.
constexpr std::int32_t kBudgetLevels = 64;

// Particles the budget may leave out, expecting them on the side list.
constexpr std::int32_t kFastAllowance = 32;

constexpr double LevelBudget(std::int32_t level) {
    double octave = 1.0 / 16.0;
    for (std::int32_t k = 0; k < level >> 2; ++k) {
        octave *= 2.0;
    }
    return octave * (1.0 + static_cast<double>((level & 3) + 1) / 4.0);
}

// The level for the movement predicted from a velocity: the speed with room for some
// acceleration and for the push that a pile at rest gets from its own forces, and the lowest
// level whose budget is at least that; kBudgetLevels when there is none, or it is not finite.
// It only sizes the cells (every movement is checked against the budget taken), so it is
// estimated in float, without branches.
inline std::uint8_t PredictedLevel(Vector2 velocity) {
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    const float distance = speed * 1.125f + 0.375f;
    // Exponent and top two mantissa bits of 16 * distance (at least 6): its quarter octave.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(distance * 16.0f);
    const std::uint32_t level = 4 * ((bits >> 23) - 127) + ((bits >> 21) & 3u);
    constexpr auto kTop = static_cast<float>(LevelBudget(kBudgetLevels - 1));
    return static_cast<std::uint8_t>(distance < kTop ? level : kBudgetLevels);
}

}  // namespace

ParticleMoves::ParticleMoves(std::int32_t capacity) : capacity(std::max(capacity, 0)) {}

void ParticleMoves::Allocate() {
    marks.reset(new std::uint8_t[static_cast<std::size_t>(capacity)]);
    current.reset(new Vector2[static_cast<std::size_t>(capacity)]);
    listed.reset(new Vector2[static_cast<std::size_t>(capacity)]);
    // Room to read past the last, as the grid's entries have.
    side.reset(new std::uint32_t[kSideCapacity + NeighbourGrid::kPadding]());
}

void ParticleMoves::Start(const Particle* particles, std::int32_t count, std::int32_t offGridCount,
                          double budget) {
    std::fill(marks.get(), marks.get() + count, kOnGrid);
    for (std::int32_t k = 0; k < count; ++k) {
        current[k] = particles[k].position;
        listed[k] = particles[k].position;
    }
    for (std::int32_t k = 0; k < offGridCount; ++k) {
        marks[side[k]] = kOffGrid;
    }
    sideCount = offGridCount;
    watermark = count;
    this->budget = budget;
}

bool ParticleMoves::Moved(std::int32_t slot, Vector2 to) {
    if (slot < 0 || slot >= watermark) {
        return true;
    }
    current[slot] = to;
    if (marks[slot] == kOffGrid) {
        return true;
    }
    // Measured from where the grid lists it, however many moves led here; straight-line, since
    // a query reaches the same distance in every direction and leaves room for the budget.
    if (WithinBudget(listed[slot], to)) {
        return true;
    }
    return TakeOffGrid(slot);
}

bool ParticleMoves::WithinBudget(Vector2 from, Vector2 to) const {
    const double dx = static_cast<double>(to.x) - static_cast<double>(from.x);
    const double dy = static_cast<double>(to.y) - static_cast<double>(from.y);
    return dx * dx + dy * dy <= budget * budget;
}

bool ParticleMoves::Removed(std::int32_t slot, std::int32_t newCount, Vector2 position) {
    if (newCount < watermark) {
        watermark = std::max(newCount, 0);
        while (sideCount > 0 && side[sideCount - 1] >= static_cast<std::uint32_t>(watermark)) {
            --sideCount;
        }
    }
    // The record now in slot came from the end of the pool: the grid does not know it there.
    if (slot >= 0 && slot < watermark) {
        current[slot] = position;
        if (marks[slot] != kOffGrid) {
            return TakeOffGrid(slot);
        }
    }
    return true;
}

bool ParticleMoves::TakeOffGrid(std::int32_t slot) {
    if (sideCount == kSideCapacity) {
        return false;
    }
    marks[slot] = kOffGrid;
    // Usually appended: the step works up the slots.
    std::int32_t at = sideCount;
    while (at > 0 && side[at - 1] > static_cast<std::uint32_t>(slot)) {
        side[at] = side[at - 1];
        --at;
    }
    side[at] = static_cast<std::uint32_t>(slot);
    ++sideCount;
    return true;
}

double ParticleMoves::PlanBudget(const Particle* particles, std::int32_t count, float radius) {
    // Predict this step's movement from the last one's, and take the lowest budget that leaves
    // at most kFastAllowance particles out.
    std::int32_t perLevel[kBudgetLevels + 1] = {};
    for (std::int32_t k = 0; k < count; ++k) {
        ++perLevel[PredictedLevel(particles[k].velocity)];
    }
    // With the budget of level L, the particles of the levels above L are left out.
    std::int32_t level = kBudgetLevels - 1;
    std::int32_t leftOut = perLevel[kBudgetLevels];
    while (level > 0 && leftOut + perLevel[level] <= kFastAllowance) {
        leftOut += perLevel[level];
        --level;
    }
    // Wider cells cost every query; past this a fast particle is cheaper on the side list.
    const double widest = 2.0 * static_cast<double>(radius) + 1.0;
    return std::min(LevelBudget(level), widest);
}

bool ParticleMoves::OffGrid(std::int32_t slot) const {
    return marks[slot] == kOffGrid;
}

std::size_t ParticleMoves::MemoryBytes() const {
    if (!marks) {
        return 0;
    }
    return static_cast<std::size_t>(capacity) * (sizeof(std::uint8_t) + 2 * sizeof(Vector2)) +
           (kSideCapacity + NeighbourGrid::kPadding) * sizeof(std::uint32_t);
}

}  // namespace nimbrel::detail
