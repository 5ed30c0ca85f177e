// Gizmos: every emitter's shape and every warp's place, range and extent drawn over the scene,
// with handles that drag to edit them (the panel's numbers follow, as for any edit).
const EMITTER_COLOUR = "#4fd1ff";
const WARP_COLOUR = "#ffb347";
const HANDLE_RADIUS = 7;  // in the scene's pixels

const point = (value, fallback = [0, 0]) =>
    Array.isArray(value) && value.length === 2 && value.every(Number.isFinite) ? value : fallback;
const number = (value, fallback = 0) => (Number.isFinite(value) ? value : fallback);

// The shapes and handles of a document. A handle: { x, y, path, kind, toValue(x, y) }.
export function gizmosOf(documentObject) {
    const shapes = [];
    const handles = [];
    const emitters = Array.isArray(documentObject?.emitters) ? documentObject.emitters : [];
    const warps = Array.isArray(documentObject?.warps) ? documentObject.warps : [];
    emitters.forEach((emitter, index) => {
        if (!emitter || typeof emitter !== "object") return;
        const base = ["emitters", index];
        const [x, y] = point(emitter.position);
        const colour = EMITTER_COLOUR;
        const label = String(emitter.name ?? "");
        handles.push({ x, y, path: [...base, "position"], label, colour, move: (px, py) => [px, py] });
        if (emitter.type === "rect") {
            const w = number(emitter.width);
            const h = number(emitter.height);
            shapes.push({ kind: "rect", x: x - w / 2, y: y - h / 2, w, h, colour });
            handles.push({ x: x + w / 2, y: y + h / 2, path: [...base, "width"], colour,
                           corner: true, label: "size",
                           edits: (px, py) => [
                               { path: [...base, "width"], value: round(Math.max(0, 2 * (px - x))) },
                               { path: [...base, "height"], value: round(Math.max(0, 2 * (py - y))) }] });
        } else if (emitter.type === "ring") {
            const outer = number(emitter.outer_radius);
            const inner = number(emitter.inner_radius);
            shapes.push({ kind: "circle", x, y, r: outer, colour });
            if (inner > 0) shapes.push({ kind: "circle", x, y, r: inner, colour, dashed: true });
            handles.push({ x: x + outer, y, path: [...base, "outer_radius"], colour, label: "radius",
                           move: (px, py) => round(Math.hypot(px - x, py - y)) });
        } else if (emitter.type === "line") {
            const [sx, sy] = point(emitter.span);
            shapes.push({ kind: "line", x1: x, y1: y, x2: x + sx, y2: y + sy, colour });
            handles.push({ x: x + sx, y: y + sy, path: [...base, "span"], colour, label: "span",
                           move: (px, py) => [round(px - x), round(py - y)] });
        } else {
            shapes.push({ kind: "cross", x, y, colour });
        }
        if (emitter.direction !== "outward") {
            // The heading range, with a handle at each end (angles clockwise from the right).
            const angle = Array.isArray(emitter.angle) ? emitter.angle : [0, 6.283186];
            const from = number(angle[0]);
            const to = number(angle[1]);
            shapes.push({ kind: "fan", x, y, from, to, colour });
            [from, to].forEach((a, end) => {
                handles.push({ x: x + FAN * Math.cos(a), y: y + FAN * Math.sin(a), colour,
                               path: [...base, "angle", end], label: end ? "to" : "from", small: true,
                               edits: (px, py) => {
                                   const next = [from, to];
                                   next[end] = headingTo(px - x, py - y, next[1 - end], end);
                                   return [{ path: [...base, "angle"], value: next }];
                               } });
            });
        }
    });
    warps.forEach((warp, index) => {
        if (!warp || typeof warp !== "object") return;
        const base = ["warps", index];
        const colour = WARP_COLOUR;
        const label = String(warp.name ?? "");
        if (warp.type === "point_attractor" || warp.type === "vortex") {
            const [x, y] = point(warp.position);
            shapes.push({ kind: "cross", x, y, colour });
            handles.push({ x, y, path: [...base, "position"], label, colour, move: (px, py) => [px, py] });
            const range = number(warp.max_range, -1);
            if (range > 0) {
                shapes.push({ kind: "circle", x, y, r: range, colour, dashed: true });
                handles.push({ x: x + range, y, path: [...base, "max_range"], colour, label: "range",
                               move: (px, py) => round(Math.hypot(px - x, py - y)) });
            }
        } else if (warp.type === "kill_circle" || warp.type === "deflector_circle") {
            const [x, y] = point(warp.center);
            const r = number(warp.radius);
            shapes.push({ kind: "circle", x, y, r, colour });
            handles.push({ x, y, path: [...base, "center"], label, colour, move: (px, py) => [px, py] });
            handles.push({ x: x + r, y, path: [...base, "radius"], colour, label: "radius",
                           move: (px, py) => round(Math.hypot(px - x, py - y)) });
        } else if (warp.type === "kill_box") {
            const [x1, y1] = point(warp.from);
            const [x2, y2] = point(warp.to);
            shapes.push({ kind: "rect", x: Math.min(x1, x2), y: Math.min(y1, y2),
                          w: Math.abs(x2 - x1), h: Math.abs(y2 - y1), colour });
            handles.push({ x: x1, y: y1, path: [...base, "from"], label, colour, move: (px, py) => [px, py] });
            handles.push({ x: x2, y: y2, path: [...base, "to"], colour, move: (px, py) => [px, py] });
        } else if (warp.type === "deflector_line") {
            const [x1, y1] = point(warp.start);
            const [x2, y2] = point(warp.end);
            shapes.push({ kind: "line", x1, y1, x2, y2, colour });
            handles.push({ x: x1, y: y1, path: [...base, "start"], label, colour, move: (px, py) => [px, py] });
            handles.push({ x: x2, y: y2, path: [...base, "end"], colour, move: (px, py) => [px, py] });
        }
    });
    return { shapes, handles };
}

const FAN = 48;  // the heading handles' distance from the emission point

// The angle towards (dx, dy), turned by whole turns to lie on the right side of the other end
// (a range's "to" stays above its "from"), rounded to a thousandth of a radian.
function headingTo(dx, dy, other, end) {
    let angle = Math.atan2(dy, dx);
    const turn = 2 * Math.PI;
    if (end === 1) while (angle < other) angle += turn;
    else while (angle > other) angle -= turn;
    if (Math.abs(angle - other) > turn) angle += end === 1 ? -turn : turn;
    return Math.round(angle * 1000) / 1000;
}

function round(value) {
    return Math.round(value * 10) / 10;
}

// The edits a handle dragged to (x, y) makes: [{ path, value }].
export function editsOf(handle, x, y) {
    if (handle.edits) return handle.edits(x, y);
    return [{ path: handle.path, value: handle.move(x, y) }];
}

export function drawGizmos(context, { shapes, handles }, active) {
    context.clearRect(0, 0, context.canvas.width, context.canvas.height);
    context.lineWidth = 2;
    context.font = "13px system-ui, sans-serif";
    for (const shape of shapes) {
        context.strokeStyle = shape.colour;
        context.setLineDash(shape.dashed ? [6, 5] : []);
        context.beginPath();
        if (shape.kind === "rect") context.rect(shape.x, shape.y, shape.w, shape.h);
        else if (shape.kind === "circle") context.arc(shape.x, shape.y, Math.max(shape.r, 0), 0, 2 * Math.PI);
        else if (shape.kind === "line") {
            context.moveTo(shape.x1, shape.y1);
            context.lineTo(shape.x2, shape.y2);
        } else if (shape.kind === "cross") {
            context.moveTo(shape.x - 10, shape.y);
            context.lineTo(shape.x + 10, shape.y);
            context.moveTo(shape.x, shape.y - 10);
            context.lineTo(shape.x, shape.y + 10);
        } else if (shape.kind === "fan") {
            // The heading range: angles go clockwise from the right, as the canvas's do.
            context.globalAlpha = 0.5;
            context.moveTo(shape.x, shape.y);
            context.arc(shape.x, shape.y, FAN, shape.from, shape.to);
            context.closePath();
        }
        context.stroke();
        context.globalAlpha = 1;
    }
    context.setLineDash([]);
    for (const handle of handles) {
        context.fillStyle = handle === active ? "#ffffff" : handle.colour;
        context.strokeStyle = "#000";
        context.beginPath();
        if (handle.corner) {
            context.rect(handle.x - 5, handle.y - 5, 10, 10);
        } else {
            context.arc(handle.x, handle.y, handle.small ? 4 : handle.label &&
                !["radius", "range", "span", "size"].includes(handle.label) ? 6 : 5, 0, 2 * Math.PI);
        }
        context.fill();
        context.stroke();
        if (handle.label && !handle.small && !["radius", "range", "span", "size"].includes(handle.label)) {
            context.fillStyle = handle.colour;
            context.fillText(handle.label, handle.x + 9, handle.y - 8);
        }
    }
}

// The handle under (x, y), the nearest within reach; null when none.
export function handleAt(handles, x, y) {
    let best = null;
    let bestDistance = HANDLE_RADIUS * 1.6;
    for (const handle of handles) {
        const d = Math.hypot(handle.x - x, handle.y - y);
        if (d <= bestDistance) {
            best = handle;
            bestDistance = d;
        }
    }
    return best;
}
