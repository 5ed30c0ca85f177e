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
  public:
    SceneAssembly(EffectScene& scene, const EffectDescription& description)
        : scene(scene), description(description) {}

    // Makes the current warp (the one whose build function runs), owned by the scene.
    template <class Warp, class... Arguments>
    Warp& MakeWarp(Arguments&&... arguments) {
        auto warp = std::make_unique<Warp>(std::forward<Arguments>(arguments)...);
        Warp& made = *warp;
        scene.warps[current] = std::move(warp);
        return made;
    }
    // Makes the current emitter, owned by the scene and drawing from the scene's source, or
    // from a source of its own when its object has a "seed". Spot emitters can be children.
    template <class EmitterType, class... Arguments>
    EmitterType& MakeEmitter(Arguments&&... arguments) {
        auto emitter = std::make_unique<EmitterType>(std::forward<Arguments>(arguments)...);
        EmitterType& made = *emitter;
        if constexpr (std::is_base_of_v<SpotEmitter, EmitterType>) {
            scene.emitters[current].spot = &made;
        }
        scene.emitters[current].emitter = std::move(emitter);
        made.SetRandomSource(&SourceOfCurrentEmitter());
        return made;
    }

    // Objects already made, by name; the reader has checked that they exist and have the
    // type the key asks for.
    SpaceWarp& WarpNamed(const std::string& name) const;
    Emitter& EmitterNamed(const std::string& name) const;
    SpotEmitter& SpotEmitterNamed(const std::string& name) const;

    // Runs step after every object is made, in the order of the calls.
    void Later(std::function<void()> step) { later.push_back(std::move(step)); }
    // The current object follows the pointer, moved by moveTo (its position setter) and read
    // back by place (for the saved state), with the offset of follow (a follow_pointer value).
    void Follow(std::function<void(Vector2)> moveTo, std::function<Vector2()> place,
                const EffectValue& follow);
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
    // The scene's source, or the current emitter's own for an object with a "seed".
    RandomSource& SourceOfCurrentEmitter();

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
