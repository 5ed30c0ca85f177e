/*
 * Defines the warp and emitter types an effect file may use, as tables that tie a type name to its
 * allowed keys, an optional check and a build function. A build function reads the values of one
 * object and creates the warp or emitter through the SceneAssembly. Work that depends on other
 * objects or on where the effect is placed is handed to the assembly as callbacks, which hold
 * references to the built objects and pointers into the object's values, so both must outlive
 * them. Checks belong before building, because the builders narrow integers and read required
 * values without testing them again.
 */
#include <nimbrel/effects/detail/effect_types.h>

#include <stdexcept>
#include <string>

#include <nimbrel/effects/detail/centred_warp_builder.h>
#include <nimbrel/effects/detail/scene_assembly.h>
#include <nimbrel/effects/detail/shape_warp_and_look_types.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>
#include <nimbrel/render/sprite_sheet_loader.h>

namespace nimbrel {

namespace {

// Held as 64 bits to match KeySpec::Range. A key capped here can later be narrowed to int32
// without changing its value.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// --- Shared key tables ----------------------------------------------------------------------

const std::vector<KeySpec> kFollowPointerKeys = {
    Key("offset", KeyKind::Point).Default("[0, 0]"),
};

// KeySpec::Fields stores only the address of such a table, so it has to be a long-lived object and
// not a temporary. The lower bound of 1 on "cell" keeps zero and negative cell sizes away from the
// sheet loader.
const std::vector<KeySpec> kSpritesKeys = {
    Key("sheet", KeyKind::Text).Required(),
    Key("mask", KeyKind::Text).Default("none"),
    Key("cell", KeyKind::IntegerPair).Required().Range(1, kInt32Max),
    Key("textured", KeyKind::Boolean).Default("false"),
    Key("anchor", KeyKind::Point).Default("[0.5, 0.5]"),
    Key("tint", KeyKind::Boolean).Default("false"),
    Key("frames", KeyKind::Choice).Choices({"age", "heading", "rate"}).Default("\"age\""),
    Key("frame_rate", KeyKind::Float).Default("0"),
    Key("random_start_frame", KeyKind::Boolean).Default("false"),
};

// There is no "retire" key here, unlike in kOnHitKeys; EventOf reads both kinds of value and takes
// a missing "retire" as false.
const std::vector<KeySpec> kOnDeathKeys = {
    Key("emitter", KeyKind::EmitterName).Required(),
    Key("count", KeyKind::Integer).Range(0, kInt32Max).Default("1"),
    Key("velocity_share", KeyKind::Float).Default("0"),
};

const std::vector<KeySpec> kOnHitKeys = {
    Key("emitter", KeyKind::EmitterName).Required(),
    Key("count", KeyKind::Integer).Range(0, kInt32Max).Default("1"),
    Key("velocity_share", KeyKind::Float).Default("0"),
    Key("retire", KeyKind::Boolean).Default("false"),
};

// Linear search that returns the first match. The pointer leads into value itself, so it is valid
// only as long as value is alive and its fields are unchanged.
const EffectValue* FieldNamed(const EffectValue& value, const char* key) {
    for (const EffectField& field : value.fields) {
        if (field.key == key) {
            return &field.value;
        }
    }
    return nullptr;
}

// An on_death or on_hit value as the engine takes it, once its emitter exists.
EventEmission EventOf(const EffectValue& value, SceneAssembly& assembly) {
    EventEmission emission;
    // "emitter" is required in both event tables, so the result is used without a null test. The
    // emission keeps the target's address, which means the target must outlive it.
    emission.target = &assembly.SpotEmitterNamed(FieldNamed(value, "emitter")->text);
    const EffectValue* count = FieldNamed(value, "count");
    // The fallback of 1 repeats the default text of "count" in the key tables. That text is only
    // documentation, so a change to one needs the same change in the other.
    emission.count = count != nullptr ? static_cast<std::int32_t>(count->integers[0]) : 1;
    if (const EffectValue* share = FieldNamed(value, "velocity_share")) {
        emission.velocityShare = share->numbers[0];
    }
    const EffectValue* retire = FieldNamed(value, "retire");
    emission.retire = retire != nullptr && retire->integers[0] != 0;
    return emission;
}

// Shared by "spot" and "point_attractor", so both accept the same fields under this key.
KeySpec FollowPointerKey() {
    return Key("follow_pointer", KeyKind::Object)
        .Fields(kFollowPointerKeys)
        .Default("does not follow");
}

// Reads the first number of a key through Get; it is used here for required keys such as "factor"
// and "bounce". Optional keys go through Find, where null means the key was left out.
float FloatOf(const EffectObject& object, const char* key) {
    return object.Get(key).numbers[0];
}

// Lossless only for keys whose range fits int32. It must not be used for "seed", whose maximum of
// 4294967295 would come out as -1.
std::int32_t Int32Of(const EffectValue& value) {
    return static_cast<std::int32_t>(value.integers[0]);
}

// --- Warps ----------------------------------------------------------------------------------

void BuildField(const EffectObject& object, SceneAssembly& assembly) {
    const EffectValue& acceleration = object.Get("acceleration");
    assembly.MakeWarp<SW_Field>(object.name.c_str(), acceleration.numbers[0],
                                acceleration.numbers[1]);
}

void BuildSpeedMultiplier(const EffectObject& object, SceneAssembly& assembly) {
    auto& warp =
        assembly.MakeWarp<SW_SpeedMultiplier>(object.name.c_str(), FloatOf(object, "factor"));
    // When the key is absent the warp keeps the value it was constructed with; the default text in
    // the key table is not applied by any code here.
    if (const EffectValue* maxSpeed = object.Find("max_speed")) {
        warp.MaxSpeed() = maxSpeed->numbers[0];
    }
}

void BuildParticleForces(const EffectObject& object, SceneAssembly& assembly) {
    // The cast to a reference throws std::bad_cast for a warp of another type.
    // RefersTo("point_attractor") on the key states the same demand for the file.
    auto& attractor =
        dynamic_cast<SW_PointAttractor&>(assembly.WarpNamed(object.Get("attractor").text));
    // The emitter is looked up at once and not through Later, which works because this type is
    // registered with BuildPhase::AfterEmitters.
    auto& warp = assembly.MakeWarp<SW_ParticleForces>(
        object.name.c_str(), assembly.EmitterNamed(object.Get("emitter").text), attractor);
    if (const EffectValue* stride = object.Find("stride")) {
        warp.Stride() = Int32Of(*stride);
    }
}

void BuildDeflectorLine(const EffectObject& object, SceneAssembly& assembly) {
    const EffectValue& start = object.Get("start");
    const EffectValue& end = object.Get("end");
    auto& warp = assembly.MakeWarp<SW_DeflectorLine>(object.name.c_str(), start.numbers[0],
                                                     start.numbers[1], end.numbers[0],
                                                     end.numbers[1], FloatOf(object, "bounce"));
    // The ends are copied as the file gives them, and each placement maps these copies. If a
    // placement shifts x by 10, a start at x = 5 goes to 15 however often it is applied; mapping
    // the warp's current ends would reach 25 the second time.
    const Vector2 from(start.numbers[0], start.numbers[1]);
    const Vector2 to(end.numbers[0], end.numbers[1]);
    assembly.OnPlace([&warp, from, to](const Placement& placement) {
        warp.SetEnds(placement.Map(from), placement.Map(to));
    });
    const EffectValue* visible = object.Find("visible");
    if (visible != nullptr && visible->integers[0] != 0) {
        // White matches the documented default of "color", which has an effect only when "visible"
        // is true.
        RgbColor colour{255, 255, 255};
        if (const EffectValue* given = object.Find("color")) {
            colour = {given->colour[0], given->colour[1], given->colour[2]};
        }
        assembly.DrawLine({start.numbers[0], start.numbers[1]}, {end.numbers[0], end.numbers[1]},
                          colour);
    }
}

// --- Emitters -------------------------------------------------------------------------------

void CheckSpot(const EffectObject& object, const EffectDescription& description) {
    // With no list there is nothing to count: a "warp_capacity" given alone is limited only by its
    // key range.
    const EffectValue* warps = object.Find("warps");
    if (warps == nullptr) {
        return;
    }
    const EffectValue* warpCapacity = object.Find("warp_capacity");
    // An explicit capacity must hold the whole list. Three warps with a warp_capacity of 2 are
    // refused, and the error points at the list, not at the capacity.
    if (warpCapacity != nullptr &&
        static_cast<std::int64_t>(warps->names.size()) > warpCapacity->integers[0]) {
        throw EffectError(description.file, warps->where,
                          std::to_string(warps->names.size()) +
                              " warps listed, more than warp_capacity " +
                              std::to_string(warpCapacity->integers[0]));
    }
    // Matters when "warp_capacity" is left out, since the list length then becomes the capacity
    // and no key range limits it: 4096 names pass, 4097 do not. It also keeps the narrowing in
    // WarpSlotsOf lossless.
    if (static_cast<std::int64_t>(warps->names.size()) > kMaxWarpCapacity) {
        throw EffectError(description.file, warps->where,
                          std::to_string(warps->names.size()) + " warps listed, more than " +
                              std::to_string(kMaxWarpCapacity));
    }
}

void BuildSpot(const EffectObject& object, SceneAssembly& assembly) {
    MakeSpotLike<SpotEmitter>(object, assembly);
}

}  // namespace

// The warp check throws on failure, so an object with errors in both groups reports the one about
// warps first.
void CheckSpotKeys(const EffectObject& object, const EffectDescription& description) {
    CheckSpot(object, description);
    CheckEmissionAndLook(object, description);
}

// An explicit capacity wins even when it exceeds the list: two warps with a warp_capacity of 8
// give 8 slots, two warps alone give 2, and neither key gives 0.
std::int32_t WarpSlotsOf(const EffectObject& object) {
    const EffectValue* warps = object.Find("warps");
    const EffectValue* warpCapacity = object.Find("warp_capacity");
    return warpCapacity != nullptr
               ? Int32Of(*warpCapacity)
               : static_cast<std::int32_t>(warps != nullptr ? warps->names.size() : 0);
}

// Plain settings are applied at once, and an absent optional key leaves the emitter's own value
// alone. References to other emitters and warps are resolved inside Later callbacks. Those
// callbacks capture pointers obtained from object, so object must stay alive and unchanged until
// they have run.
void ApplySpotKeys(const EffectObject& object, SceneAssembly& assembly, SpotEmitter& emitter) {
    const EffectValue* warps = object.Find("warps");
    emitter.Lifetime() = Int32Of(object.Get("lifetime"));
    if (const EffectValue* position = object.Find("position")) {
        emitter.PositionX() = position->numbers[0];
        emitter.PositionY() = position->numbers[1];
    }
    if (const EffectValue* speed = object.Find("speed")) {
        emitter.Speed() = speed->numbers[0];
    }
    if (const EffectValue* spread = object.Find("speed_spread")) {
        emitter.SpeedSpread() = spread->numbers[0];
    }
    if (const EffectValue* count = object.Find("emit_count")) {
        emitter.EmitCount() = Int32Of(*count);
    }
    if (const EffectValue* angle = object.Find("angle")) {
        emitter.SetAngleRange(angle->numbers[0], angle->numbers[1]);
    }
    if (const EffectValue* colour = object.Find("start_color")) {
        emitter.SetStartColor(colour->colour[0], colour->colour[1], colour->colour[2]);
    }
    if (const EffectValue* colour = object.Find("end_color")) {
        emitter.SetEndColor(colour->colour[0], colour->colour[1], colour->colour[2]);
    }
    if (const EffectValue* blend = object.Find("blend")) {
        emitter.Blend() = blend->integers[0] != 0;
    }
    if (const EffectValue* search = object.Find("neighbour_search")) {
        // Choices admits only "indexed" and "plain", so testing for one of them is enough.
        emitter.SetNeighbourSearch(search->text == "plain" ? NeighbourSearch::Plain
                                                           : NeighbourSearch::Indexed);
    }
    // Only the sheet, mask and cell are read in this block. A mask that is left out reaches the
    // loader as an empty string.
    if (const EffectValue* sprites = object.Find("sprites")) {
        std::string sheet;
        std::string mask;
        const EffectValue* cell = nullptr;
        // Kept besides the path so that a loading failure can be reported at the place in the file
        // where the sheet is named.
        const EffectValue* sheetValue = nullptr;
        for (const EffectField& field : sprites->fields) {
            if (field.key == "sheet") {
                sheet = assembly.PathNearFile(field.value.text);
                sheetValue = &field.value;
            } else if (field.key == "mask") {
                mask = assembly.PathNearFile(field.value.text);
            } else if (field.key == "cell") {
                cell = &field.value;
            }
        }
        // Both keys are required, so arriving here without one is a mistake in the program and not
        // in the effect file; hence logic_error and not EffectError.
        if (cell == nullptr || sheetValue == nullptr) {
            throw std::logic_error("nimbrel: sprites without a sheet or a cell");
        }
        // The loader knows nothing of the effect file, so its error is rethrown with the file and
        // the position of the sheet. Exceptions of other types pass through unchanged.
        try {
            emitter.Sheet() = LoadSpriteSheet(assembly.Sheets(), sheet, mask,
                                              static_cast<std::int32_t>(cell->integers[0]),
                                              static_cast<std::int32_t>(cell->integers[1]));
        } catch (const SpriteSheetError& error) {
            throw EffectError(assembly.File(), sheetValue->where,
                              std::string("cannot load the sprites: ") + error.what());
        }
        emitter.SetUseImage(true);
    }
    // Following and placement both set the position, so an emitter gets one or the other: with
    // this key, no placement callback for its position is registered.
    if (const EffectValue* follow = object.Find("follow_pointer")) {
        assembly.Follow([&emitter](Vector2 point) { emitter.SetPosition(point); },
                        [&emitter] { return emitter.Position(); }, *follow);
    } else {
        // Must come after "position" has been applied above, since it captures that value. Like
        // the deflector's ends, the copy keeps repeated placements from adding up.
        const Vector2 filePosition = emitter.Position();
        assembly.OnPlace([&emitter, filePosition](const Placement& placement) {
            emitter.SetPosition(placement.Map(filePosition));
        });
    }
    // Registered for following emitters too: the direction and scale of emission come from the
    // placement even when the position does not. The zero offsets leave the translation out, as
    // the position is handled separately.
    assembly.OnPlace([&emitter](const Placement& placement) {
        emitter.SetEmissionTurn(Placement(0.0f, 0.0f, placement.Angle(), placement.Scale()));
    });
    // "world" is the default and needs no call.
    if (const EffectValue* space = object.Find("space")) {
        if (space->text == "local") {
            assembly.LocalSpace(emitter);
        }
    }
    // The target may be an emitter that does not exist yet, so the name is looked up only when the
    // callback runs.
    if (const EffectValue* death = object.Find("on_death")) {
        assembly.Later(
            [&emitter, &assembly, death] { emitter.SetOnDeath(EventOf(*death, assembly)); });
    }
    if (const EffectValue* hit = object.Find("on_hit")) {
        assembly.Later([&emitter, &assembly, hit] { emitter.SetOnHit(EventOf(*hit, assembly)); });
    }
    // Warps and children may be defined later in the file.
    if (warps != nullptr) {
        assembly.Later([&emitter, &assembly, warps] {
            // Warps are added in the order the file lists them. CheckSpot has already made sure
            // that the list fits the slots counted by WarpSlotsOf.
            for (const std::string& name : warps->names) {
                emitter.AddWarp(&assembly.WarpNamed(name));
            }
        });
    }
    if (const EffectValue* child = object.Find("child")) {
        assembly.Later([&emitter, &assembly, child] {
            emitter.SetChild(&assembly.SpotEmitterNamed(child->text));
        });
    }
    ApplyEmissionAndLook(object, emitter);
}

// The table is built once, on the first call, and is const afterwards, so references and pointers
// into it, such as those from FindType, stay valid.
const std::vector<ObjectTypeSpec>& WarpTypes() {
    static const std::vector<ObjectTypeSpec> types = [] {
        // Each entry gives name, keys, build function, check and phase by position. That is why
        // "particle_forces" passes a null check: it has to reach the phase argument, because its
        // builder needs an existing emitter.
        std::vector<ObjectTypeSpec> list = {
            {"field", {Key("acceleration", KeyKind::Point).Required()}, BuildField},
            {"speed_multiplier",
             {Key("factor", KeyKind::Float).Required(),
              Key("max_speed", KeyKind::Float).Default("-1 (no cap)")},
             BuildSpeedMultiplier},
            {"point_attractor",
             {Key("position", KeyKind::Point).Required(),
              Key("strength", KeyKind::Float).Required(),
              Key("exponent", KeyKind::Integer).Required(),
              Key("max_range", KeyKind::Float).Default("-1 (no limit)"),
              Key("min_range", KeyKind::Float).Default("-1 (no limit)"), FollowPointerKey()},
             BuildCentredWarp<SW_PointAttractor>},
            {"particle_forces",
             {Key("emitter", KeyKind::EmitterName).Required(),
              Key("attractor", KeyKind::WarpName).Required().RefersTo("point_attractor"),
              Key("stride", KeyKind::Integer).Default("1")},
             BuildParticleForces,
             nullptr,
             BuildPhase::AfterEmitters},
            {"deflector_line",
             {Key("start", KeyKind::Point).Required(), Key("end", KeyKind::Point).Required(),
              Key("bounce", KeyKind::Float).Required(),
              Key("visible", KeyKind::Boolean).Default("false"),
              Key("color", KeyKind::Colour).Default("[255, 255, 255]")},
             BuildDeflectorLine},
        };
        // Appended while the list is still local and mutable, so these types come after the ones
        // above in the documented order.
        AppendExtendedWarpTypes(list);
        return list;
    }();
    return types;
}

const std::vector<ObjectTypeSpec>& EmitterTypes() {
    static const std::vector<ObjectTypeSpec> types = [] {
        // CheckSpotKeys is registered with the builder because BuildSpot relies on its limits.
        std::vector<ObjectTypeSpec> list = {{"spot", SpotKeys(), BuildSpot, CheckSpotKeys}};
        AppendShapedEmitterTypes(list);
        return list;
    }();
    return types;
}

std::vector<KeySpec> SpotKeys() {
    // The order here is also the order in which the writer saves the keys, so moving an entry
    // changes saved files. The ranges of "capacity", "warp_capacity" and "lifetime" all fit int32.
    std::vector<KeySpec> keys = {
        Key("capacity", KeyKind::Integer).Required().Range(0, kMaxParticleCapacity),
        Key("warp_capacity", KeyKind::Integer)
            .Range(0, kMaxWarpCapacity)
            .Default("the number of warps listed"),
        Key("position", KeyKind::Point).Default("[0, 0]"),
        Key("speed", KeyKind::Float).Default("0"),
        Key("speed_spread", KeyKind::Float).Default("0"),
        Key("emit_count", KeyKind::Integer).Default("1"),
        Key("lifetime", KeyKind::Integer).Required().Range(0, kInt32Max),
        Key("angle", KeyKind::FloatPair).Default("[0, 6.283186]"),
        Key("start_color", KeyKind::Colour).Default("[0, 0, 0]"),
        Key("end_color", KeyKind::Colour).Default("[0, 0, 0]"),
        Key("blend", KeyKind::Boolean).Default("false"),
        Key("warps", KeyKind::WarpNames).Default("[]"),
        Key("child", KeyKind::EmitterName).Default("none"),
        Key("seed", KeyKind::Integer).Range(0, kMaxSeed).Default("none (the scene's source)"),
        Key("neighbour_search", KeyKind::Choice)
            .Choices({"indexed", "plain"})
            .Default("\"indexed\""),
        Key("sprites", KeyKind::Object).Fields(kSpritesKeys).Default("none (pixels)"),
        FollowPointerKey(),
    };
    // Held in one named vector so that begin and end belong to the same object; calling the
    // function once for each could give iterators into two different temporaries.
    const std::vector<KeySpec> more = EmissionAndLookKeys();
    keys.insert(keys.end(), more.begin(), more.end());
    // Added after the emission and look keys, which places these three last in saved files.
    keys.push_back(Key("space", KeyKind::Choice).Choices({"world", "local"}).Default("\"world\""));
    keys.push_back(Key("on_death", KeyKind::Object).Fields(kOnDeathKeys).Default("none"));
    keys.push_back(Key("on_hit", KeyKind::Object).Fields(kOnHitKeys).Default("none"));
    return keys;
}

// Compares the characters of the names, case included. The pointer leads into types and becomes
// invalid if that vector is changed or destroyed.
const ObjectTypeSpec* FindType(const std::vector<ObjectTypeSpec>& types, std::string_view name) {
    for (const ObjectTypeSpec& type : types) {
        if (type.name == name) {
            return &type;
        }
    }
    return nullptr;
}

const ObjectTypeSpec& TypeNamed(const std::vector<ObjectTypeSpec>& types, std::string_view name) {
    if (const ObjectTypeSpec* type = FindType(types, name)) {
        return *type;
    }
    // The name is turned into a std::string first because a string_view cannot be joined to a
    // string literal with +.
    throw std::logic_error("nimbrel: no object type named " + std::string(name));
}

}  // namespace nimbrel
