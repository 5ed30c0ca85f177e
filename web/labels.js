// What the panel calls each key, where it puts it, and the units it shows beside the file's.
const TICK_SECONDS = 0.06;  // the demo's simulation interval

const LABELS = {
    name: "Name", type: "Type", capacity: "Capacity", warp_capacity: "Warp capacity",
    position: "Position", speed: "Speed", speed_spread: "Speed spread", emit_count: "Per Return",
    lifetime: "Lifetime", lifetime_spread: "Lifetime spread", angle: "Angle range",
    start_color: "Start colour", end_color: "End colour", blend: "Blend",
    warps: "Warps", child: "Child emitter", neighbour_search: "Neighbour search",
    sprites: "Sprites", follow_pointer: "Follow the pointer", rate: "Rate",
    bursts: "Bursts", duration: "Duration", gradient: "Colour over life",
    size: "Size over life", alpha: "Opacity over life", shape: "Particle figure",
    blend_mode: "Blend mode", span: "Span", direction: "Heading", width: "Width",
    height: "Height", inner_radius: "Inner radius", outer_radius: "Outer radius", arc: "Arc",
    acceleration: "Acceleration", factor: "Factor", max_speed: "Max speed",
    strength: "Strength", exponent: "Exponent", max_range: "Max range", min_range: "Min range",
    emitter: "Emitter", attractor: "Attractor", stride: "Stride", start: "Start", end: "End",
    bounce: "Bounce", visible: "Visible", color: "Colour", cell_size: "Cell size", seed: "Seed",
    coefficient: "Coefficient", flow: "Flow", from: "From corner", to: "To corner",
    inverted: "Inverted", center: "Centre", radius: "Radius", offset: "Offset", sheet: "Sheet",
    mask: "Mask", cell: "Cell", at: "At", value: "Value", step: "First step", count: "Count",
    every: "Every", times: "Times",
};

export function labelOf(key) {
    if (typeof key === "number") return "#" + (key + 1);
    return LABELS[key] ?? key.replace(/_/g, " ").replace(/^./, (c) => c.toUpperCase());
}

// An emitter's keys by group, in the order shown; keys of no group go to the last.
export const EMITTER_GROUPS = [
    ["Emission", ["capacity", "rate", "emit_count", "bursts", "duration", "lifetime",
                  "lifetime_spread", "child", "warp_capacity"]],
    ["Shape", ["position", "span", "width", "height", "inner_radius", "outer_radius", "arc",
               "direction", "follow_pointer"]],
    ["Motion", ["speed", "speed_spread", "angle", "neighbour_search"]],
    ["Colour and size over life", ["gradient", "start_color", "end_color", "size", "alpha"]],
    ["Drawing", ["blend", "blend_mode", "shape", "sprites"]],
    ["Warps", ["warps"]],
];

const ANGLE_KEYS = new Set(["angle", "arc"]);
const STEP_KEYS = new Set(["lifetime", "lifetime_spread", "duration", "step", "every"]);

// The same value in the units people think in, or "".
export function unitNote(key, value) {
    const degrees = (r) => `${Math.round((Number(r) * 180) / Math.PI)}°`;
    if (ANGLE_KEYS.has(key) && Array.isArray(value) && value.every((v) => typeof v === "number")) {
        return value.map(degrees).join(" to ");
    }
    if (STEP_KEYS.has(key) && typeof value === "number") {
        return `${(value * TICK_SECONDS).toFixed(2)} s`;
    }
    if (key === "rate" && typeof value === "number") {
        return `${(value / TICK_SECONDS).toFixed(1)} /s`;
    }
    return "";
}

// Keys whose effect another key takes over when both are given.
export function overriddenBy(key, object) {
    if ((key === "start_color" || key === "end_color") && object?.gradient !== undefined) {
        return "gradient";
    }
    return null;
}

export { TICK_SECONDS };
