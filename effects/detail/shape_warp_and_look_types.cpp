/*
 * Describes the keys of further warp and emitter types and turns the values read for them into
 * engine objects. The two Append functions register each type with its key list and its build
 * function; a build function later takes the object's values, makes the warp or emitter through
 * SceneAssembly and, where its position matters, registers a callback that places it again. The
 * emission and look keys work as a set of three: EmissionAndLookKeys lists them,
 * CheckEmissionAndLook tests the order of stops, and ApplyEmissionAndLook sets them on an emitter.
 * A key added to one of these usually needs a change in the others.
 */
#include <nimbrel/effects/detail/shape_warp_and_look_types.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <nimbrel/effects/detail/centred_warp_builder.h>
#include <nimbrel/effects/effect_error.h>
#include <nimbrel/engine/color_gradient.h>
#include <nimbrel/engine/emission_schedule.h>
#include <nimbrel/engine/life_curve.h>
#include <nimbrel/engine/line_emitter.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/engine/particle_variation.h>
#include <nimbrel/engine/rect_emitter.h>
#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_circle.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_kill_zone.h>
#include <nimbrel/engine/warps/sw_turbulence.h>
#include <nimbrel/engine/warps/sw_vortex.h>

namespace nimbrel {

namespace {

// The upper bound of integer keys that are later narrowed to 32 bits. The casts in Int32Field and
// ApplyEmissionAndLook rely on these ranges to lose nothing, so a wider range here would need a
// wider type there.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// As the upper end of a FloatRange it leaves that side open, so that only the lower bound
// restricts the value.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The default texts describe what happens without a key but do not supply the value: the fallbacks
// passed to Int32Field in ApplyEmissionAndLook do. The two have to be changed together.
const std::vector<KeySpec> kBurstKeys = {
    Key("step", KeyKind::Integer).Range(0, kInt32Max).Default("0"),
    Key("count", KeyKind::Integer).Required().Range(0, kInt32Max),
    Key("every", KeyKind::Integer).Range(0, kInt32Max).Default("0 (no repeat)"),
    Key("times", KeyKind::Integer).Range(-1, kInt32Max).Default("1 (-1: without end)"),
};

// Shared by "gradient" and "second_gradient", which GradientOf both reads. The range of "alpha" is
// what lets it be cast to a byte there without loss.
const std::vector<KeySpec> kColorStopKeys = {
    Key("at", KeyKind::Float).Required().FloatRange(0.0, 1.0),
    Key("color", KeyKind::Colour).Required(),
    Key("alpha", KeyKind::Integer).Range(0, 255).Default("255"),
};

// Uses the same field names as kAlphaStopKeys, "at" and "value", so that CurveOf can read either
// list; only the range of "value" differs.
const std::vector<KeySpec> kSizeStopKeys = {
    Key("at", KeyKind::Float).Required().FloatRange(0.0, 1.0),
    Key("value", KeyKind::Float).Required().FloatRange(0.0, kMaxParticleSize),
};

const std::vector<KeySpec> kAlphaStopKeys = {
    Key("at", KeyKind::Float).Required().FloatRange(0.0, 1.0),
    Key("value", KeyKind::Float).Required().FloatRange(0.0, 1.0),
};

const std::vector<KeySpec> kFollowKeys = {
    Key("offset", KeyKind::Point).Default("[0, 0]"),
};

KeySpec DirectionKey() {
    return Key("direction", KeyKind::Choice).Choices({"angle", "outward"}).Default("\"angle\"");
}

// Returns the first field with this key, or null when the object leaves it out. The pointer leads
// into value itself, so it is good only as long as value lives and its fields stay unchanged.
const EffectValue* FieldOf(const EffectValue& value, const char* key) {
    for (const EffectField& field : value.fields) {
        if (field.key == key) {
            return &field.value;
        }
    }
    return nullptr;
}

// The value of a required field of an object value (a stop's "at"): the reader makes sure of it.
const EffectValue& RequiredField(const EffectValue& value, const char* key) {
    if (const EffectValue* field = FieldOf(value, key)) {
        return *field;
    }
    throw std::logic_error(std::string("nimbrel: an object value has no field `") + key + "`");
}

// For required float keys only: it reads the first number without testing whether the key was
// given. Optional keys go through Find and a null test instead.
float FloatOf(const EffectObject& object, const char* key) {
    return object.Get(key).numbers[0];
}

// The cast does not check the size of the number; the key's Range has to keep it within 32 bits.
// The value of otherwise is the default that really takes effect for a key left out.
std::int32_t Int32Field(const EffectValue& value, const char* key, std::int32_t otherwise) {
    const EffectValue* field = FieldOf(value, key);
    return field != nullptr ? static_cast<std::int32_t>(field->integers[0]) : otherwise;
}

// Compares each stop with the one before it, which the range of a single key cannot express. Equal
// values pass, and so do an absent key and a list of one. For stops at 0, 0.5 and 0.3 the loop
// throws at k = 2, since 0.3 < 0.5, naming stop 2 (counted from 0) at the place of its "at".
void CheckStopsInOrder(const EffectObject& object, const char* key,
                       const EffectDescription& description) {
    const EffectValue* stops = object.Find(key);
    if (stops == nullptr) {
        return;
    }
    for (std::size_t k = 1; k < stops->fields.size(); ++k) {
        const EffectValue& at = RequiredField(stops->fields[k].value, "at");
        if (at.numbers[0] < RequiredField(stops->fields[k - 1].value, "at").numbers[0]) {
            throw EffectError(description.file, at.where,
                              "stop " + std::to_string(k) +
                                  " comes before the stop ahead of it: stops go by `at`, from 0 "
                                  "to 1");
        }
    }
}

// Keeps the stops in file order and does not sort them, so CheckStopsInOrder has to have accepted
// the list first. The count fits the cast because the key's Range caps it at LifeCurve::kMaxStops.
LifeCurve CurveOf(const EffectValue& stops) {
    std::vector<CurveStop> curve;
    for (const EffectField& stop : stops.fields) {
        curve.push_back({RequiredField(stop.value, "at").numbers[0],
                         RequiredField(stop.value, "value").numbers[0]});
    }
    return LifeCurve(curve.data(), static_cast<std::int32_t>(curve.size()));
}

// Acts on "outward" alone. For "angle", or with the key left out, the emitter keeps the direction
// mode it was made with, so the default named in DirectionKey holds only while emitters start that
// way.
void SetDirection(const EffectObject& object, ShapeEmitter& emitter) {
    const EffectValue* direction = object.Find("direction");
    if (direction != nullptr && direction->text == "outward") {
        emitter.SetDirection(EmissionDirection::Outward);
    }
}

// --- Emitters -------------------------------------------------------------------------------

void BuildLine(const EffectObject& object, SceneAssembly& assembly) {
    auto& emitter = MakeSpotLike<LineEmitter>(object, assembly);
    const EffectValue& span = object.Get("span");
    emitter.SpanX() = span.numbers[0];
    emitter.SpanY() = span.numbers[1];
    SetDirection(object, emitter);
}

void BuildRect(const EffectObject& object, SceneAssembly& assembly) {
    auto& emitter = MakeSpotLike<RectEmitter>(object, assembly);
    emitter.Width() = FloatOf(object, "width");
    emitter.Height() = FloatOf(object, "height");
    SetDirection(object, emitter);
}

void BuildRing(const EffectObject& object, SceneAssembly& assembly) {
    auto& emitter = MakeSpotLike<RingEmitter>(object, assembly);
    emitter.OuterRadius() = FloatOf(object, "outer_radius");
    // The inner radius and the arc are set only when the file gives them. Otherwise the values the
    // emitter was made with stay, and the defaults listed for "ring" have to agree with those.
    if (const EffectValue* inner = object.Find("inner_radius")) {
        emitter.InnerRadius() = inner->numbers[0];
    }
    if (const EffectValue* arc = object.Find("arc")) {
        emitter.SetArc(arc->numbers[0], arc->numbers[1]);
    }
    SetDirection(object, emitter);
}

// --- Warps ----------------------------------------------------------------------------------

void BuildTurbulence(const EffectObject& object, SceneAssembly& assembly) {
    // Here "seed" is an argument of the warp itself. Its range ends at 4294967295, the largest
    // 32-bit unsigned value, so the cast keeps every seed the key admits.
    const EffectValue* seed = object.Find("seed");
    assembly.MakeWarp<SW_Turbulence>(
        object.name.c_str(), FloatOf(object, "strength"), FloatOf(object, "cell_size"),
        seed != nullptr ? static_cast<std::uint32_t>(seed->integers[0]) : 0u);
}

void BuildDrag(const EffectObject& object, SceneAssembly& assembly) {
    auto& warp = assembly.MakeWarp<SW_Drag>(object.name.c_str(), FloatOf(object, "coefficient"));
    if (const EffectValue* flow = object.Find("flow")) {
        warp.Flow() = Vector2(flow->numbers[0], flow->numbers[1]);
    }
}

// Assigns in both cases, so a zone without the key is explicitly not inverted, whatever it was
// made with.
void SetInverted(const EffectObject& object, SW_KillZone& warp) {
    const EffectValue* inverted = object.Find("inverted");
    warp.Inverted() = inverted != nullptr && inverted->integers[0] != 0;
}

void BuildKillBox(const EffectObject& object, SceneAssembly& assembly) {
    const EffectValue& from = object.Get("from");
    const EffectValue& to = object.Get("to");
    auto& warp = assembly.MakeWarp<SW_KillZone>(object.name.c_str(), from.numbers[0],
                                                from.numbers[1], to.numbers[0], to.numbers[1]);
    SetInverted(object, warp);
    const Vector2 a(from.numbers[0], from.numbers[1]);
    const Vector2 b(to.numbers[0], to.numbers[1]);
    // The corners are captured by value and stay the file's own, so each placement starts from
    // them again and repeated placements do not add up. The warp is captured by reference, which
    // holds because the scene owns it through a pointer and its address does not change while it
    // is kept.
    assembly.OnPlace([&warp, a, b](const Placement& placement) {
        const Vector2 p = placement.Map(a);
        const Vector2 q = placement.Map(b);
        warp.SetBox(p.x, p.y, q.x, q.y);
    });
}

void BuildKillCircle(const EffectObject& object, SceneAssembly& assembly) {
    const EffectValue& center = object.Get("center");
    const float radius = FloatOf(object, "radius");
    auto& warp = assembly.MakeWarp<SW_KillZone>(object.name.c_str(), center.numbers[0],
                                                center.numbers[1], radius);
    SetInverted(object, warp);
    const Vector2 c(center.numbers[0], center.numbers[1]);
    // As in BuildKillBox, the centre and radius captured are the file's own. The centre is mapped
    // as a point, while the radius, being a distance, goes through Length.
    assembly.OnPlace([&warp, c, radius](const Placement& placement) {
        const Vector2 p = placement.Map(c);
        warp.SetCircle(p.x, p.y, placement.Length(radius));
    });
}

// A visible round wall is drawn as kVisibleCircleSides chords of the circle, through points
// that need no library call: with t = -1 + 2k / (kVisibleCircleSides / 2) for k = 0 to
// kVisibleCircleSides / 2, the point (1 - t^2, 2t) / (1 + t^2) runs over the right half, its
// mirror (-x, y) over the left half; x = float(cx + r * px) and y likewise, in double precision.
constexpr int kVisibleCircleSides = 64;

void DrawCircleOutline(SceneAssembly& assembly, Vector2 center, float radius, RgbColor colour) {
    constexpr int kHalf = kVisibleCircleSides / 2;
    const double cx = static_cast<double>(center.x);
    const double cy = static_cast<double>(center.y);
    const double r = static_cast<double>(radius);
    std::vector<Vector2> points;
    // Each half runs from the top of the circle to the bottom or back, so the points form one
    // closed path. With centre (100, 100) and radius 10, side 1 passes (100, 90), (110, 100),
    // (100, 110), and side -1 goes on from (100, 110) through (90, 100) to (100, 90).
    for (int side = 1; side >= -1; side -= 2) {
        for (int k = 0; k <= kHalf; ++k) {
            // 2.0 * k is computed first, in double, so dividing by the integer kHalf does not
            // truncate. For side 1, k = 0, 16 and 32 give t = -1, 0 and 1.
            const double t = side * (-1.0 + 2.0 * k / kHalf);
            const double scale = 1.0 + t * t;
            points.emplace_back(static_cast<float>(cx + r * (side * (1.0 - t * t) / scale)),
                                static_cast<float>(cy + r * (2.0 * t / scale)));
        }
    }
    // The 66 points give 65 segments. The one between the two halves joins (cx, cy + r) to itself
    // and has no length; the other 64 are the chords. The last point equals the first, so no
    // closing segment is needed.
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        assembly.DrawLine(points[k], points[k + 1], colour);
    }
}

void BuildDeflectorCircle(const EffectObject& object, SceneAssembly& assembly) {
    const EffectValue& center = object.Get("center");
    const float radius = FloatOf(object, "radius");
    auto& warp =
        assembly.MakeWarp<SW_DeflectorCircle>(object.name.c_str(), center.numbers[0],
                                              center.numbers[1], radius, FloatOf(object, "bounce"));
    const Vector2 c(center.numbers[0], center.numbers[1]);
    // Only the wall that particles meet is placed here. The outline below is handed over once in
    // file coordinates, since SceneAssembly::DrawLine leaves mapping it to the scene's placement.
    assembly.OnPlace([&warp, c, radius](const Placement& placement) {
        warp.SetCircle(placement.Map(c), placement.Length(radius));
    });
    const EffectValue* visible = object.Find("visible");
    // The outline is purely a drawing: the deflector is made whether or not it is visible, and
    // "color" is read only when it is. White is the default that the key list names.
    if (visible != nullptr && visible->integers[0] != 0) {
        RgbColor colour{255, 255, 255};
        if (const EffectValue* given = object.Find("color")) {
            colour = {given->colour[0], given->colour[1], given->colour[2]};
        }
        DrawCircleOutline(assembly, Vector2(center.numbers[0], center.numbers[1]), radius, colour);
    }
}

// Reads the stops in file order, so their order has to have been checked before. A stop without
// "alpha" becomes opaque: "at" 0.5 with color [255, 0, 0] gives the stop {0.5, {255, 0, 0, 255}}.
ColorGradient GradientOf(const EffectValue& stops) {
    std::vector<ColorStop> gradient;
    for (const EffectField& stop : stops.fields) {
        const EffectValue& color = RequiredField(stop.value, "color");
        gradient.push_back({RequiredField(stop.value, "at").numbers[0],
                            {color.colour[0], color.colour[1], color.colour[2],
                             static_cast<std::uint8_t>(Int32Field(stop.value, "alpha", 255))}});
    }
    return ColorGradient(gradient.data(), static_cast<std::int32_t>(gradient.size()));
}

// An empty optional means the key was left out, which is different from a band of [0, 0]. The two
// numbers are passed on in the order written, without a check that the first is the smaller.
std::optional<VariationBand> BandOf(const EffectObject& object, const char* key) {
    if (const EffectValue* band = object.Find(key)) {
        return VariationBand{band->numbers[0], band->numbers[1]};
    }
    return std::nullopt;
}

// The figure looks and the variation; every key left out leaves its default.
void ApplyFigureLook(const EffectObject& object, Emitter& emitter) {
    if (const EffectValue* edges = object.Find("edges")) {
        // The reader admits only the names listed for a Choice key, so the last branch of this and
        // the following selections stands for the one name not tested. A new choice needs a branch
        // of its own, or it silently falls into that last one.
        emitter.SetEdges(edges->text == "smooth" ? EdgeMode::Smooth : EdgeMode::Hard);
    }
    if (const EffectValue* orientation = object.Find("orientation")) {
        emitter.SetOrientation(orientation->text == "velocity" ? Orientation::Velocity
                                                               : Orientation::Fixed);
    }
    if (const EffectValue* streak = object.Find("streak")) {
        emitter.SetStreak(streak->numbers[0]);
    }
    if (const EffectValue* order = object.Find("draw_order")) {
        emitter.SetDrawOrder(order->text == "oldest_first"   ? DrawOrder::OldestFirst
                             : order->text == "newest_first" ? DrawOrder::NewestFirst
                                                             : DrawOrder::Pool);
    }
    if (const EffectValue* drawn = object.Find("draw")) {
        emitter.SetDrawn(drawn->integers[0] != 0);
    }
    // Collects the bands from several keys, since they are handed to the emitter together in one
    // SetVariation call at the end. Anything that adds a band has to come before that call.
    ParticleVariation variation;
    variation.size = BandOf(object, "size_variation");
    variation.alpha = BandOf(object, "alpha_variation");
    variation.rotation = BandOf(object, "rotation");
    variation.spin = BandOf(object, "spin");
    if (const EffectValue* stops = object.Find("second_gradient")) {
        emitter.SetSecondGradient(GradientOf(*stops));
        // The second gradient needs both steps: the emitter gets its colours, and the full band
        // from 0 to 1 lets the mix between the two gradients vary.
        variation.colorMix = VariationBand{0.0f, 1.0f};
    }
    if (const EffectValue* sprites = object.Find("sprites")) {
        SpriteLook sprite;
        // Goes through the fields that were given rather than asking for each key, so a field left
        // out keeps the value SpriteLook starts with.
        for (const EffectField& field : sprites->fields) {
            const EffectValue& value = field.value;
            if (field.key == "textured") {
                sprite.textured = value.integers[0] != 0;
            } else if (field.key == "anchor") {
                sprite.anchorX = value.numbers[0];
                sprite.anchorY = value.numbers[1];
            } else if (field.key == "tint") {
                sprite.tint = value.integers[0] != 0;
            } else if (field.key == "frames") {
                sprite.frames = value.text == "heading" ? SpriteFrames::Heading
                                : value.text == "rate"  ? SpriteFrames::Rate
                                                        : SpriteFrames::Age;
            } else if (field.key == "frame_rate") {
                sprite.frameRate = value.numbers[0];
            } else if (field.key == "random_start_frame") {
                sprite.randomStartFrame = value.integers[0] != 0;
            }
        }
        // A random start frame takes a flag in the sprite look and a band in the variation as
        // well, so this has to run before SetVariation below.
        if (sprite.randomStartFrame) {
            variation.startFrame = VariationBand{0.0f, 1.0f};
        }
        emitter.SetSpriteLook(sprite);
    }
    // Without any band the call is left out, and the emitter keeps the variation it already has.
    if (variation.Any()) {
        emitter.SetVariation(variation);
    }
}

}  // namespace

// On the ObjectList keys, Range limits the number of entries, so a list that is given has at least
// one and no more than the engine type's maximum. The default texts only describe: for a key left
// out, ApplyEmissionAndLook makes no call at all and the emitter's own starting value stays.
std::vector<KeySpec> EmissionAndLookKeys() {
    return {
        Key("lifetime_spread", KeyKind::Integer).Range(0, kInt32Max).Default("0"),
        Key("rate", KeyKind::Float)
            .FloatRange(0.0, static_cast<double>(EmissionSchedule::kMaxRate))
            .Default("0 (none)"),
        Key("bursts", KeyKind::ObjectList)
            .Range(1, EmissionSchedule::kMaxBursts)
            .Fields(kBurstKeys)
            .Default("none"),
        Key("duration", KeyKind::Integer).Range(-1, kInt32Max).Default("-1 (no end)"),
        Key("gradient", KeyKind::ObjectList)
            .Range(1, ColorGradient::kMaxStops)
            .Fields(kColorStopKeys)
            .Default("none (start_color to end_color)"),
        Key("size", KeyKind::ObjectList)
            .Range(1, LifeCurve::kMaxStops)
            .Fields(kSizeStopKeys)
            .Default("none (1 pixel)"),
        Key("alpha", KeyKind::ObjectList)
            .Range(1, LifeCurve::kMaxStops)
            .Fields(kAlphaStopKeys)
            .Default("none (opaque)"),
        Key("shape", KeyKind::Choice)
            .Choices({"square", "disc", "soft_disc"})
            .Default("\"square\""),
        Key("blend_mode", KeyKind::Choice)
            .Choices({"replace", "average", "add", "alpha", "multiply", "screen", "premultiplied"})
            .Default("\"average\""),
        Key("edges", KeyKind::Choice).Choices({"hard", "smooth"}).Default("\"hard\""),
        Key("orientation", KeyKind::Choice).Choices({"fixed", "velocity"}).Default("\"fixed\""),
        Key("streak", KeyKind::Float).FloatRange(0.0, kInfinity).Default("0"),
        Key("draw_order", KeyKind::Choice)
            .Choices({"pool", "oldest_first", "newest_first"})
            .Default("\"pool\""),
        Key("draw", KeyKind::Boolean).Default("true"),
        Key("size_variation", KeyKind::FloatPair).Default("none (factor 1)"),
        Key("alpha_variation", KeyKind::FloatPair).Default("none (factor 1)"),
        Key("rotation", KeyKind::FloatPair).Default("none (0)"),
        Key("spin", KeyKind::FloatPair).Default("none (0)"),
        Key("second_gradient", KeyKind::ObjectList)
            .Range(1, ColorGradient::kMaxStops)
            .Fields(kColorStopKeys)
            .Default("none"),
    };
}

// Covers the four lists whose entries have an "at". The first stop out of order throws, so one
// error is reported at a time, and later lists are not looked at.
void CheckEmissionAndLook(const EffectObject& object, const EffectDescription& description) {
    CheckStopsInOrder(object, "gradient", description);
    CheckStopsInOrder(object, "size", description);
    CheckStopsInOrder(object, "alpha", description);
    CheckStopsInOrder(object, "second_gradient", description);
}

void ApplyEmissionAndLook(const EffectObject& object, Emitter& emitter) {
    if (const EffectValue* spread = object.Find("lifetime_spread")) {
        emitter.LifetimeSpread() = static_cast<std::int32_t>(spread->integers[0]);
    }
    // A reference to the emitter's own schedule, so the rate, bursts and duration set below take
    // effect in place and nothing has to be handed back.
    EmissionSchedule& schedule = emitter.Schedule();
    if (const EffectValue* rate = object.Find("rate")) {
        schedule.SetRate(rate->numbers[0]);
    }
    if (const EffectValue* bursts = object.Find("bursts")) {
        for (const EffectField& burst : bursts->fields) {
            // These fallbacks are the defaults that apply. An entry with only "count": 20 becomes
            // {0, 20, 0, 1}: 20 particles at step 0, once. The fallback for "count" is not
            // reached, since the key is required.
            schedule.AddBurst(
                {Int32Field(burst.value, "step", 0), Int32Field(burst.value, "count", 0),
                 Int32Field(burst.value, "every", 0), Int32Field(burst.value, "times", 1)});
        }
    }
    if (const EffectValue* duration = object.Find("duration")) {
        schedule.Duration() = static_cast<std::int32_t>(duration->integers[0]);
    }
    if (const EffectValue* stops = object.Find("gradient")) {
        emitter.SetColorGradient(GradientOf(*stops));
    }
    if (const EffectValue* size = object.Find("size")) {
        emitter.SetSizeCurve(CurveOf(*size));
    }
    if (const EffectValue* alpha = object.Find("alpha")) {
        emitter.SetAlphaCurve(CurveOf(*alpha));
    }
    if (const EffectValue* shape = object.Find("shape")) {
        emitter.SetShape(shape->text == "disc"        ? ParticleShape::Disc
                         : shape->text == "soft_disc" ? ParticleShape::SoftDisc
                                                      : ParticleShape::Square);
    }
    if (const EffectValue* mode = object.Find("blend_mode")) {
        const std::string& name = mode->text;
        // "average" has no test of its own and is the last branch, so a mode added to the key list
        // without one here would blend as an average.
        emitter.SetBlendMode(name == "replace"         ? BlendMode::Replace
                             : name == "add"           ? BlendMode::Add
                             : name == "alpha"         ? BlendMode::Alpha
                             : name == "multiply"      ? BlendMode::Multiply
                             : name == "screen"        ? BlendMode::Screen
                             : name == "premultiplied" ? BlendMode::Premultiplied
                                                       : BlendMode::Average);
        // A mode chosen is a mode meant: blending is on unless the file says otherwise.
        if (object.Find("blend") == nullptr) {
            emitter.Blend() = true;
        }
    }
    ApplyFigureLook(object, emitter);
}

// These entries have no check function, as the ranges of the single keys are all that is tested
// here. The kill zones and the circle deflector register a placement callback in their build
// functions; turbulence and drag register none, so their file values are used unchanged wherever
// the scene is placed.
void AppendExtendedWarpTypes(std::vector<ObjectTypeSpec>& types) {
    const KeySpec follow =
        Key("follow_pointer", KeyKind::Object).Fields(kFollowKeys).Default("does not follow");
    // The vortex shares the builder template for centred warps, so it needs no build function in
    // this file; the template argument alone selects the warp.
    types.push_back(
        {"vortex",
         {Key("position", KeyKind::Point).Required(), Key("strength", KeyKind::Float).Required(),
          Key("exponent", KeyKind::Integer).Required(),
          Key("max_range", KeyKind::Float).Default("-1 (no limit)"),
          Key("min_range", KeyKind::Float).Default("-1 (no limit)"), follow},
         BuildCentredWarp<SW_Vortex>});
    types.push_back({"turbulence",
                     {Key("strength", KeyKind::Float).Required(),
                      Key("cell_size", KeyKind::Float).Required().FloatRange(0.0, kInfinity),
                      Key("seed", KeyKind::Integer).Range(0, 4294967295).Default("0")},
                     BuildTurbulence});
    types.push_back({"drag",
                     {Key("coefficient", KeyKind::Float).Required(),
                      Key("flow", KeyKind::Point).Default("[0, 0]")},
                     BuildDrag});
    types.push_back({"kill_box",
                     {Key("from", KeyKind::Point).Required(), Key("to", KeyKind::Point).Required(),
                      Key("inverted", KeyKind::Boolean).Default("false")},
                     BuildKillBox});
    types.push_back({"kill_circle",
                     {Key("center", KeyKind::Point).Required(),
                      Key("radius", KeyKind::Float).Required().FloatRange(0.0, kInfinity),
                      Key("inverted", KeyKind::Boolean).Default("false")},
                     BuildKillCircle});
    types.push_back({"deflector_circle",
                     {Key("center", KeyKind::Point).Required(),
                      Key("radius", KeyKind::Float).Required().FloatRange(0.0, kInfinity),
                      Key("bounce", KeyKind::Float).Required(),
                      Key("visible", KeyKind::Boolean).Default("false"),
                      Key("color", KeyKind::Colour).Default("[255, 255, 255]")},
                     BuildDeflectorCircle});
}

// Each type starts from a fresh copy of the spot emitter's keys and adds those of its shape, so a
// key added to SpotKeys reaches all three. They also share CheckSpotKeys; only the extra keys and
// the build function differ.
void AppendShapedEmitterTypes(std::vector<ObjectTypeSpec>& types) {
    std::vector<KeySpec> line = SpotKeys();
    line.push_back(Key("span", KeyKind::Point).Required());
    line.push_back(DirectionKey());
    types.push_back({"line", line, BuildLine, CheckSpotKeys});

    std::vector<KeySpec> rect = SpotKeys();
    rect.push_back(Key("width", KeyKind::Float).Required().FloatRange(0.0, kInfinity));
    rect.push_back(Key("height", KeyKind::Float).Required().FloatRange(0.0, kInfinity));
    rect.push_back(DirectionKey());
    types.push_back({"rect", rect, BuildRect, CheckSpotKeys});

    std::vector<KeySpec> ring = SpotKeys();
    ring.push_back(Key("inner_radius", KeyKind::Float).FloatRange(0.0, kInfinity).Default("0"));
    ring.push_back(Key("outer_radius", KeyKind::Float).Required().FloatRange(0.0, kInfinity));
    ring.push_back(Key("arc", KeyKind::FloatPair).Default("[0, 6.283186]"));
    ring.push_back(DirectionKey());
    types.push_back({"ring", ring, BuildRing, CheckSpotKeys});
}

}  // namespace nimbrel
