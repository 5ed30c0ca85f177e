/*
 * Works out which sheet cell shows a particle and where, how large and how turned it appears,
 * without drawing it. The look's frame rule picks a column and row, an optional random start
 * shifts the column, then size and axis follow; an unusable value on the way yields no sprite.
 * Position and axis come from MakeParticleFigure, so a sprite lies just as the particle's figure
 * would.
 */
#include <nimbrel/render/textured_sprite.h>

#include <cmath>

#include <nimbrel/engine/exact_trig.h>
#include <nimbrel/engine/sprite_sheet.h>
#include <nimbrel/render/detail/sprite_cell.h>
#include <nimbrel/render/particle_figure.h>

namespace nimbrel {

namespace {

// The remainder takes the sign of column, so negatives are lifted: with 8 frames, -1 becomes 7 and
// 9 becomes 1. The count must be positive.
std::int32_t Wrapped(std::int64_t column, std::int32_t count) {
    const std::int64_t r = column % count;
    return static_cast<std::int32_t>(r < 0 ? r + count : r);
}

}  // namespace

std::optional<TexturedSprite> MakeTexturedSprite(const ParticleLook& look, const SpriteSheet& image,
                                                 const Particle& particle, std::int32_t lifetime,
                                                 const ParticleTraits& traits) {
    const std::int32_t frames = image.FrameCount();
    const std::int32_t directions = image.DirectionCount();
    if (!image.IsLoaded() || frames < 1 || directions < 1) {
        return std::nullopt;
    }
    const SpriteLook& sprite = look.sprite;
    std::optional<std::int32_t> column;
    std::optional<std::int32_t> row;
    switch (sprite.frames) {
        case SpriteFrames::Age:
            column = SpriteColumn(particle.age, frames, lifetime);
            row = SpriteRow(particle.velocity, directions);
            break;
        case SpriteFrames::Heading:
            // Here the columns are the headings, so SpriteRow is given the frame count as its
            // number of directions.
            column = SpriteRow(particle.velocity, frames);
            row = 0;
            break;
        case SpriteFrames::Rate: {
            const double at =
                static_cast<double>(particle.age) * static_cast<double>(sprite.frameRate);
            // Converting NaN or an out-of-range double to an integer is undefined, so column stays
            // empty instead. Otherwise the fraction is cut off: age 7 at rate 0.5 gives 3.
            if (std::isfinite(at) && std::fabs(at) < 2147483647.0) {
                column = static_cast<std::int32_t>(at);
            }
            row = SpriteRow(particle.velocity, directions);
            break;
        }
    }
    // Only the row is range-checked; the column is wrapped into the sheet below.
    if (!column || !row || *row < 0 || *row >= directions) {
        return std::nullopt;
    }
    std::int64_t shown = *column;
    if (sprite.randomStartFrame) {
        const double start = static_cast<double>(traits.startFrame) * static_cast<double>(frames);
        // Written as a negation so that NaN is refused too. A startFrame of 0.6 with 8 frames
        // shifts by 4; one of exactly 1 shifts by 8, which wraps to no shift.
        if (!(start >= 0.0 && start <= static_cast<double>(frames))) {
            return std::nullopt;
        }
        shown += static_cast<std::int64_t>(start);
    }
    TexturedSprite cell;
    cell.column = Wrapped(shown, frames);
    cell.row = *row;
    const double cellWidth = static_cast<double>(image.CellWidth());
    const double cellHeight = static_cast<double>(image.CellHeight());
    const double base =
        look.size ? static_cast<double>(look.size->At(particle.age, lifetime)) : cellWidth;
    cell.width = base * static_cast<double>(traits.size);
    // Keeps the cell's proportions: a cell of 32 by 48 drawn 20 wide is 30 high.
    cell.height = cell.width * cellHeight / cellWidth;
    const double limit = 4.0 * static_cast<double>(kMaxParticleSize);
    if (!(cell.width > 0.0) || cell.width > limit || cell.height > limit) {
        return std::nullopt;
    }
    // The axis, as a figure's.
    ParticleFigure figure;
    // Only the position and axis are taken from the figure; the size computed above stands.
    if (!MakeParticleFigure(look, particle.position, particle.velocity, particle.age, 1.0f, traits,
                            figure)) {
        return std::nullopt;
    }
    cell.x = figure.x;
    cell.y = figure.y;
    cell.axisCos = figure.axisCos;
    cell.axisSin = figure.axisSin;
    return cell;
}

}  // namespace nimbrel
