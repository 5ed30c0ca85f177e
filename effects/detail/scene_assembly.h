#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nimbrel/effects/effect_description.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/spot_emitter.h>

namespace nimbrel {

// What a type's build function (effects/effect_types.h) works with while an EffectScene is
// built: it makes the object of the current warp or emitter, finds the objects it refers to,
// and registers what comes later (warp lists and children, once every object exists),
// followers of the pointer and visible lines.
class SceneAssembly {
    // The engine's classes are destroyed through their own type only, never through a base;
    // owning each through a final class of its own says so to the compiler.
    template <class Base>
    struct Final final : Base {
        using Base::Base;
    };
    template <class Type>
    using Owned = std::conditional_t<std::is_final_v<Type>, Type, Final<Type>>;

  public:
    SceneAssembly(EffectScene& scene, const EffectDescription& description)
        : scene(scene), description(description) {}

    // Makes the current warp (the one whose build function runs), owned by the scene.
    template <class Warp, class... Arguments>
    Warp& MakeWarp(Arguments&&... arguments) {
        auto warp = std::make_shared<Owned<Warp>>(std::forward<Arguments>(arguments)...);
        Warp& made = *warp;
        scene.warps[current].warp = &made;
        scene.warps[current].owner = std::move(warp);
        return made;
    }
    // Makes the current emitter. Spot emitters can be children.
    template <class EmitterType, class... Arguments>
    EmitterType& MakeEmitter(Arguments&&... arguments) {
        auto emitter = std::make_shared<Owned<EmitterType>>(std::forward<Arguments>(arguments)...);
        EmitterType& made = *emitter;
        made.SetRandomSource(&scene.random);
        scene.emitters[current].emitter = &made;
        if constexpr (std::is_base_of_v<SpotEmitter, EmitterType>) {
            scene.emitters[current].spot = &made;
        }
        scene.emitters[current].owner = std::move(emitter);
        return made;
    }

    // Objects already made, by name; the reader has checked that they exist and have the
    // type the key asks for.
    SpaceWarp& WarpNamed(const std::string& name) const;
    Emitter& EmitterNamed(const std::string& name) const;
    SpotEmitter& SpotEmitterNamed(const std::string& name) const;

    // Runs step after every object is made, in the order of the calls.
    void Later(std::function<void()> step) { later.push_back(std::move(step)); }
    // The current object follows the pointer at (x, y), with the offset of follow (a
    // follow_pointer value).
    void Follow(float& x, float& y, const EffectValue& follow);
    // A wall the frame draws as a line, in the file's coordinates (placing the scene maps it).
    void DrawLine(Vector2 start, Vector2 end, RgbColor colour);
    // Runs place, in the order of the calls, whenever the scene is placed (EffectScene::Place):
    // it puts the current object where the placement maps its file values.
    void OnPlace(std::function<void(const Placement&)> place) {
        scene.placers.push_back(std::move(place));
    }
    // The emitter's live particles move and turn with the scene's placement.
    void LocalSpace(Emitter& emitter) { scene.localEmitters.push_back(&emitter); }
    // The scene's sheets and masks, each decoded once.
    SpriteSheetCache& Sheets();
    // A path of the file, relative to the effect file's folder.
    std::string PathNearFile(const std::string& path) const;
    // The file named in errors.
    const std::string& File() const { return description.file; }

    // For EffectScene: which object is being built.
    void SetCurrent(bool isEmitter, std::size_t index) {
        currentIsEmitter = isEmitter;
        current = index;
    }
    // Runs the Later steps, then puts the followers in their order.
    void Finish();

  private:
    struct PendingFollower {
        bool isEmitter;
        std::size_t index;
        EffectScene::Follower follower;
    };

    EffectScene& scene;
    const EffectDescription& description;
    bool currentIsEmitter = false;
    std::size_t current = 0;
    std::vector<std::function<void()>> later;
    std::vector<PendingFollower> followers;
};

}  // namespace nimbrel
