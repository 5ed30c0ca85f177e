/*
 * Builds a running scene from an effect description, then steps, draws, moves and controls it. The
 * constructor does the assembly: a SceneAssembly lends each type's build function access to the
 * scene's lists, and Finish settles what had to wait until every object stood. Emitters and warps
 * share their index with the description's entries, which is how lookups by name work. Stepping,
 * drawing and placing each set the engine's float mode first, so results do not depend on the mode
 * of the calling thread. Wall lines are kept twice, as built and as placed, and a new placement is
 * computed from the built copy.
 */
#include <nimbrel/effects/effect_scene.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include <nimbrel/effects/detail/effect_types.h>
#include <nimbrel/effects/detail/line_drawing.h>
#include <nimbrel/effects/detail/scene_assembly.h>
#include <nimbrel/effects/effect_writer.h>
#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/job_system.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/state_hash.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/pixel_buffer.h>
#include <nimbrel/render/sprite_sheet_cache.h>

namespace nimbrel {

namespace {

// Fewer rows than this a band are not worth a worker's start.
constexpr std::int32_t kMinBandRows = 16;

}  // namespace

EffectScene::EffectScene(EffectDescription source)
    : description(std::move(source)), sheets(std::make_unique<SpriteSheetCache>()) {
    // Building computes too (the points of visible round walls): in the engine's modes.
    const detail::FloatModeGuard floatMode;
    // Both lists get their full size before anything is built, so slot i belongs to entry i of the
    // description whatever the build order.
    warps.resize(description.warps.size());
    emitters.resize(description.emitters.size());
    SceneAssembly assembly(*this, description);
    const auto buildWarps = [&](BuildPhase phase) {
        for (std::size_t i = 0; i < description.warps.size(); ++i) {
            // The type must be one the table lists, because the result is used directly.
            const ObjectTypeSpec* type = FindType(WarpTypes(), description.warps[i].type);
            if (type->phase == phase) {
                assembly.SetCurrent(false, i);
                type->build(description.warps[i], assembly);
            }
        }
    };
    // Warps are built in two passes around the emitters, since some types need to exist before
    // them and others after. Within a pass the description's order holds.
    buildWarps(BuildPhase::BeforeEmitters);
    for (std::size_t i = 0; i < description.emitters.size(); ++i) {
        assembly.SetCurrent(true, i);
        FindType(EmitterTypes(), description.emitters[i].type)
            ->build(description.emitters[i], assembly);
    }
    buildWarps(BuildPhase::AfterEmitters);
    assembly.Finish();
    // The hash covers the description written back as text, so it depends on the effect's content
    // and not on particles, placement or later toggles.
    const std::string text = WriteEffect(description);
    fingerprint = StateHash64(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Recorded once, before any caller can toggle blending, so that ToggleFileBlend keeps acting
    // on the emitters that blended when built.
    for (OwnedEmitter& owned : emitters) {
        if (owned.emitter->Blend()) {
            fileBlending.push_back(owned.emitter);
        }
    }
    for (std::int64_t k = 0; k < description.prewarmSteps; ++k) {
        Step();
    }
}

EffectScene::~EffectScene() = default;

// The list is refilled on each call in the description's order, and all emitters go to the stepper
// together instead of being stepped one by one.
void EffectScene::Step() {
    const detail::FloatModeGuard floatMode;
    stepList.clear();
    for (OwnedEmitter& owned : emitters) {
        stepList.push_back(owned.emitter);
    }
    stepper.Step(stepList, jobs);
}

std::int64_t EffectScene::ParticleCount() const {
    std::int64_t count = 0;
    for (const OwnedEmitter& owned : emitters) {
        count += owned.emitter->ParticleCount();
    }
    return count;
}

void EffectScene::FollowPointer(std::int32_t mouseX, std::int32_t mouseY, std::int32_t offsetX,
                                std::int32_t offsetY) {
    const detail::FloatModeGuard floatMode;
    // The differences are exact in 64 bits; each converts once to the nearest float.
    const float x = static_cast<float>(static_cast<std::int64_t>(mouseX) - offsetX);
    const float y = static_cast<float>(static_cast<std::int64_t>(mouseY) - offsetY);
    // The sum is taken in double and rounded to float at the end. With the mouse at 300, an offset
    // of 100 and a dx of 5, the followed x becomes 205. The result is written straight into the
    // object that registered the coordinate.
    for (const Follower& follower : followers) {
        *follower.x = static_cast<float>(static_cast<double>(x) + static_cast<double>(follower.dx));
        *follower.y = static_cast<float>(static_cast<double>(y) + static_cast<double>(follower.dy));
    }
}

void EffectScene::Draw(Surface& surface, const Camera& camera) const {
    DrawOnto(surface, camera);
}

void EffectScene::Draw(PixelBuffer& buffer, const Camera& camera) const {
    // With a job system, bands of rows are drawn at once, each through a view of its rows and
    // a camera moved down to its top row: a picture drawn with a camera is the picture without
    // it moved pixel for pixel, and each band's pixels see the same blends in the same order.
    const std::int32_t workers = jobs != nullptr ? jobs->WorkerCount() : 1;
    // Dividing by the minimum keeps every band at 16 rows or more: 100 rows and 8 workers give 6
    // bands, with tops at 0, 16, 33, 50, 66 and 83.
    const std::int32_t bands = std::min(workers, buffer.Height() / kMinBandRows);
    // One band gains nothing from being split off. The second test keeps camera.y + top within 32
    // bits for every band.
    if (bands < 2 || std::int64_t{camera.y} + buffer.Height() > INT32_MAX) {
        DrawOnto(buffer, camera);
        return;
    }
    auto drawBands = [&](std::int32_t begin, std::int32_t end, std::int32_t) {
        for (std::int32_t band = begin; band < end; ++band) {
            const auto top =
                static_cast<std::int32_t>(std::int64_t{buffer.Height()} * band / bands);
            // The same formula as the next band's top, so bands meet without a gap or a shared
            // row, and no two workers write the same pixels.
            const auto bottom =
                static_cast<std::int32_t>(std::int64_t{buffer.Height()} * (band + 1) / bands);
            // The last row counts only its pixels, not its full pitch, as the buffer may end right
            // after them. For 16 rows, a width of 100 and a pitch of 512 this is 15 * 512 + 400 =
            // 8080 bytes.
            const std::size_t bytes = static_cast<std::size_t>(bottom - top - 1) *
                                          static_cast<std::size_t>(buffer.Pitch()) +
                                      static_cast<std::size_t>(buffer.Width()) * 4;
            PixelBuffer rows(buffer.RowBytes(top), bytes, buffer.Width(), bottom - top,
                             buffer.Pitch(), buffer.Format());
            DrawOnto(rows, Camera{camera.x, camera.y + top});
        }
    };
    ParallelFor(jobs, bands, 1, drawBands);
}

void EffectScene::DrawWalls(Surface& surface, const Camera& camera) const {
    const detail::FloatModeGuard floatMode;
    for (const Line& line : lines) {
        DrawLine(surface, line.start, line.end,
                 PackColor(line.colour.red, line.colour.green, line.colour.blue), camera);
    }
}

std::int64_t EffectScene::FillWallVertices(std::span<ParticleVertex> vertices, std::int32_t width,
                                           std::int32_t height, const Camera& camera) const {
    const detail::FloatModeGuard floatMode;
    std::int64_t pixels = 0;
    for (const Line& line : lines) {
        // The running total tells each call how many pixels the lines before it took, so all lines
        // share one vertex span.
        pixels += LineQuads(line.start, line.end,
                            PackColor(line.colour.red, line.colour.green, line.colour.blue), width,
                            height, vertices, pixels, camera);
    }
    return pixels;
}

template <class Target>
void EffectScene::DrawOnto(Target& surface, const Camera& camera) const {
    // Set here and not in Draw because bands run on worker threads, and each thread needs the mode
    // for itself.
    const detail::FloatModeGuard floatMode;
    for (const Line& line : lines) {
        DrawLine(surface, line.start, line.end,
                 PackColor(line.colour.red, line.colour.green, line.colour.blue), camera);
    }
    // Particles come after the walls and so lie over them; a later emitter draws over an earlier
    // one.
    for (const OwnedEmitter& owned : emitters) {
        DrawParticles(*owned.emitter, surface, camera);
    }
}

void EffectScene::Emit() {
    for (OwnedEmitter& owned : emitters) {
        owned.emitter->Emit();
    }
}

// Each emitter flips on its own, so a mixture of blending and plain emitters stays a mixture,
// reversed.
void EffectScene::ToggleBlend() {
    for (OwnedEmitter& owned : emitters) {
        owned.emitter->Blend() = !owned.emitter->Blend();
    }
}

// Moves the scene from the current placement to the next. Particles of local emitters are carried
// along, positions with the full change and velocities through CarryTurn; particles of other
// emitters stay where they are.
void EffectScene::Place(const Placement& next) {
    const detail::FloatModeGuard floatMode;
    for (Emitter* emitter : localEmitters) {
        Particle* particles = emitter->Particles();
        for (std::int32_t i = 0; i < emitter->ParticleCount(); ++i) {
            particles[i].position = Placement::Carry(placement, next, particles[i].position);
            particles[i].velocity = Placement::CarryTurn(placement, next, particles[i].velocity);
        }
    }
    // Must follow the loop above, which still needs the old placement to carry from.
    placement = next;
    for (const auto& place : placers) {
        place(placement);
    }
    // Mapped from the built lines, not from the current ones, so repeated placing does not pile up
    // rounding errors.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        lines[k].start = placement.Map(fileLines[k].start);
        lines[k].end = placement.Map(fileLines[k].end);
    }
}

// The constructor repeats the prewarm steps, and Place then carries those particles to the current
// placement. The job system and neighbour search modes are copied; blend toggles, Play or Stop and
// followed pointer positions are not.
std::unique_ptr<EffectScene> EffectScene::Restarted() const {
    auto fresh = std::make_unique<EffectScene>(description);
    fresh->SetJobSystem(jobs);
    for (std::size_t i = 0; i < emitters.size(); ++i) {
        fresh->emitters[i].emitter->SetNeighbourSearch(emitters[i].emitter->GetNeighbourSearch());
    }
    fresh->Place(placement);
    return fresh;
}

void EffectScene::Play() {
    playing = true;
    for (OwnedEmitter& owned : emitters) {
        owned.emitter->Emitting() = true;
    }
}

void EffectScene::Stop() {
    playing = false;
    for (OwnedEmitter& owned : emitters) {
        owned.emitter->Emitting() = false;
    }
}

// Emits the sum of an emitter's bursts as one batch, whatever their timing: bursts of 100, 50 and
// 25 give 175 particles. Returns false when no emitter has a burst.
bool EffectScene::Trigger() {
    bool any = false;
    for (OwnedEmitter& owned : emitters) {
        const EmissionSchedule& schedule = owned.emitter->Schedule();
        if (schedule.BurstCount() == 0) {
            continue;
        }
        any = true;
        std::int64_t count = 0;
        for (std::int32_t k = 0; k < schedule.BurstCount(); ++k) {
            count += schedule.BurstAt(k).count;
        }
        // The sum is held in 64 bits and capped for the batch's 32-bit count: two bursts of
        // 2000000000 ask for 2147483647.
        const std::int64_t cap = std::numeric_limits<std::int32_t>::max();
        owned.emitter->EmitBatch(static_cast<std::int32_t>(count < cap ? count : cap));
    }
    return any;
}

bool EffectScene::BlendsInFile() const {
    return !fileBlending.empty();
}

bool EffectScene::ToggleFileBlend() {
    for (Emitter* emitter : fileBlending) {
        emitter->Blend() = !emitter->Blend();
    }
    return !fileBlending.empty();
}

bool EffectScene::HasBursts() const {
    for (const OwnedEmitter& owned : emitters) {
        if (owned.emitter->Schedule().BurstCount() > 0) {
            return true;
        }
    }
    return false;
}

void EffectScene::SetNeighbourSearch(NeighbourSearch mode) {
    for (OwnedEmitter& owned : emitters) {
        owned.emitter->SetNeighbourSearch(mode);
    }
}

// Gives the first emitter with that name, or null when there is none.
Emitter* EffectScene::FindEmitter(std::string_view name) {
    for (std::size_t i = 0; i < emitters.size(); ++i) {
        if (description.emitters[i].name == name) {
            return emitters[i].emitter;
        }
    }
    return nullptr;
}

SpaceWarp* EffectScene::FindWarp(std::string_view name) {
    for (std::size_t i = 0; i < warps.size(); ++i) {
        if (description.warps[i].name == name) {
            return warps[i].warp;
        }
    }
    return nullptr;
}

// The name must belong to a warp that is already built, so a build function that needs one from a
// later pass has to wait for the steps Finish runs.
SpaceWarp& SceneAssembly::WarpNamed(const std::string& name) const {
    return *scene.FindWarp(name);
}

Emitter& SceneAssembly::EmitterNamed(const std::string& name) const {
    return *scene.FindEmitter(name);
}

// An unknown name throws, while a known one must belong to an emitter built as a spot emitter.
SpotEmitter& SceneAssembly::SpotEmitterNamed(const std::string& name) const {
    for (std::size_t i = 0; i < scene.emitters.size(); ++i) {
        if (description.emitters[i].name == name) {
            return *scene.emitters[i].spot;
        }
    }
    throw std::logic_error("no spot emitter named " + name);
}

// Keeps the addresses of x and y, which FollowPointer writes through later, so both must stay in
// place as long as the scene. Without an offset field, dx and dy keep their defaults.
void SceneAssembly::Follow(float& x, float& y, const EffectValue& follow) {
    EffectScene::Follower follower;
    follower.x = &x;
    follower.y = &y;
    for (const EffectField& field : follow.fields) {
        if (field.key == "offset") {
            follower.dx = field.value.numbers[0];
            follower.dy = field.value.numbers[1];
        }
    }
    followers.push_back({currentIsEmitter, current, follower});
}

SpriteSheetCache& SceneAssembly::Sheets() {
    return *scene.sheets;
}

// Both lists grow together, since Place pairs them by index.
void SceneAssembly::DrawLine(Vector2 start, Vector2 end, RgbColor colour) {
    scene.lines.push_back({start, end, colour});
    scene.fileLines.push_back({start, end, colour});
}

// An absolute path is returned unchanged; for the effect scenes/fire.json, img/a.png is looked up
// inside scenes.
std::string SceneAssembly::PathNearFile(const std::string& path) const {
    const std::filesystem::path relative(path);
    if (relative.is_absolute()) {
        return path;
    }
    return (std::filesystem::path(description.file).parent_path() / relative).string();
}

void SceneAssembly::Finish() {
    for (const std::function<void()>& step : later) {
        step();
    }
    // Puts warps before emitters and each group in the description's order, undoing the order of
    // the build passes. The sort is stable, so several followers of one object keep the order in
    // which they were registered.
    std::stable_sort(followers.begin(), followers.end(),
                     [](const PendingFollower& a, const PendingFollower& b) {
                         return std::pair(a.isEmitter, a.index) < std::pair(b.isEmitter, b.index);
                     });
    for (const PendingFollower& pending : followers) {
        scene.followers.push_back(pending.follower);
    }
}

}  // namespace nimbrel
