#include <nimbrel/effects/effect_scene.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <nimbrel/effects/effect_types.h>
#include <nimbrel/effects/line_drawing.h>
#include <nimbrel/effects/scene_assembly.h>
#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/pixel_buffer.h>
#include <nimbrel/render/sprite_sheet_cache.h>

namespace nimbrel {

EffectScene::EffectScene(EffectDescription source)
    : description(std::move(source)), sheets(std::make_unique<SpriteSheetCache>()) {
    // Building computes too (the points of visible round walls): in the engine's modes.
    const detail::FloatModeGuard floatMode;
    warps.resize(description.warps.size());
    emitters.resize(description.emitters.size());
    SceneAssembly assembly(*this, description);
    const auto buildWarps = [&](BuildPhase phase) {
        for (std::size_t i = 0; i < description.warps.size(); ++i) {
            const ObjectTypeSpec* type = FindType(WarpTypes(), description.warps[i].type);
            if (type->phase == phase) {
                assembly.SetCurrent(false, i);
                type->build(description.warps[i], assembly);
            }
        }
    };
    buildWarps(BuildPhase::BeforeEmitters);
    for (std::size_t i = 0; i < description.emitters.size(); ++i) {
        assembly.SetCurrent(true, i);
        FindType(EmitterTypes(), description.emitters[i].type)
            ->build(description.emitters[i], assembly);
    }
    buildWarps(BuildPhase::AfterEmitters);
    assembly.Finish();
}

EffectScene::~EffectScene() = default;

void EffectScene::Step() {
    const detail::FloatModeGuard floatMode;
    for (OwnedEmitter& owned : emitters) {
        owned.emitter->Step();
    }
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
    for (const Follower& follower : followers) {
        *follower.x = static_cast<float>(static_cast<double>(x) + static_cast<double>(follower.dx));
        *follower.y = static_cast<float>(static_cast<double>(y) + static_cast<double>(follower.dy));
    }
}

void EffectScene::Draw(Surface& surface) const {
    DrawOnto(surface);
}

void EffectScene::Draw(PixelBuffer& buffer) const {
    DrawOnto(buffer);
}

void EffectScene::DrawWalls(Surface& surface) const {
    const detail::FloatModeGuard floatMode;
    for (const Line& line : lines) {
        DrawLine(surface, line.start, line.end,
                 PackColor(line.colour.red, line.colour.green, line.colour.blue));
    }
}

std::int64_t EffectScene::FillWallVertices(std::span<ParticleVertex> vertices, std::int32_t width,
                                           std::int32_t height) const {
    const detail::FloatModeGuard floatMode;
    std::int64_t pixels = 0;
    for (const Line& line : lines) {
        pixels += LineQuads(line.start, line.end,
                            PackColor(line.colour.red, line.colour.green, line.colour.blue), width,
                            height, vertices, pixels);
    }
    return pixels;
}

template <class Target>
void EffectScene::DrawOnto(Target& surface) const {
    const detail::FloatModeGuard floatMode;
    for (const Line& line : lines) {
        DrawLine(surface, line.start, line.end,
                 PackColor(line.colour.red, line.colour.green, line.colour.blue));
    }
    for (const OwnedEmitter& owned : emitters) {
        owned.emitter->Draw(surface);
    }
}

void EffectScene::Emit() {
    for (OwnedEmitter& owned : emitters) {
        owned.emitter->Emit();
    }
}

void EffectScene::ToggleBlend() {
    for (OwnedEmitter& owned : emitters) {
        owned.emitter->Blend() = !owned.emitter->Blend();
    }
}

void EffectScene::SetNeighbourSearch(NeighbourSearch mode) {
    for (OwnedEmitter& owned : emitters) {
        owned.emitter->SetNeighbourSearch(mode);
    }
}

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

SpaceWarp& SceneAssembly::WarpNamed(const std::string& name) const {
    return *scene.FindWarp(name);
}

Emitter& SceneAssembly::EmitterNamed(const std::string& name) const {
    return *scene.FindEmitter(name);
}

SpotEmitter& SceneAssembly::SpotEmitterNamed(const std::string& name) const {
    for (std::size_t i = 0; i < scene.emitters.size(); ++i) {
        if (description.emitters[i].name == name) {
            return *scene.emitters[i].spot;
        }
    }
    throw std::logic_error("no spot emitter named " + name);
}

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

void SceneAssembly::DrawLine(Vector2 start, Vector2 end, RgbColor colour) {
    scene.lines.push_back({start, end, colour});
}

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
    std::stable_sort(followers.begin(), followers.end(),
                     [](const PendingFollower& a, const PendingFollower& b) {
                         return std::pair(a.isEmitter, a.index) < std::pair(b.isEmitter, b.index);
                     });
    for (const PendingFollower& pending : followers) {
        scene.followers.push_back(pending.follower);
    }
}

}  // namespace nimbrel
