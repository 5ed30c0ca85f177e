// Controls edited by pointer: a gradient bar with draggable stops, a curve graph with draggable
// points, and numbers that scrub when their label is dragged. Each calls onEdit(value, options)
// with the whole new value; options.continuous marks the edits of one drag (one undo step).
import { floatText } from "./float_text.js";

const SVG = "http://www.w3.org/2000/svg";

function make(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

function svg(tag, attributes) {
    const node = document.createElementNS(SVG, tag);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
    return node;
}

const clamp = (value, low, high) => Math.min(Math.max(value, low), high);
const round = (value, places = 3) => Number(value.toFixed(places));

// Calls onMove(event) for each pointer move of a drag started on node, onEnd once at its end.
// The moves are the window's, so that a handle drawn again during the drag keeps it.
function drag(node, onStart, onMove, onEnd = () => {}) {
    node.addEventListener("pointerdown", (event) => {
        if (event.button !== 0) return;
        if (onStart(event) === false) return;
        event.preventDefault();
        const move = (e) => {
            if (e.pointerId === event.pointerId) onMove(e);
        };
        const up = (e) => {
            if (e.pointerId !== event.pointerId) return;
            window.removeEventListener("pointermove", move);
            window.removeEventListener("pointerup", up);
            window.removeEventListener("pointercancel", up);
            onEnd(e);
        };
        window.addEventListener("pointermove", move);
        window.addEventListener("pointerup", up);
        window.addEventListener("pointercancel", up);
    });
}

export function hexOf(rgb) {
    const parts = Array.isArray(rgb) ? rgb : [0, 0, 0];
    return "#" + parts.map((c) => clamp(Number(c) | 0, 0, 255).toString(16).padStart(2, "0")).join("");
}

export function rgbOf(hex) {
    return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

function cssColour(stop) {
    const [r, g, b] = stop.color ?? [0, 0, 0];
    return `rgba(${r}, ${g}, ${b}, ${(stop.alpha ?? 255) / 255})`;
}

// A gradient: [{at, color, alpha}], 1 to maxStops stops in `at` order.
export function gradientEditor(stops, onEdit, { label = "Colour over life", maxStops = 8 } = {}) {
    let value = structuredClone(stops);
    let selected = 0;
    const root = make("div", "gradient-editor");
    const bar = make("div", "gradient-bar");
    bar.setAttribute("role", "group");
    bar.setAttribute("aria-label", label + ": click to add a stop, drag a stop to move it");
    const fill = make("div", "gradient-fill");
    bar.append(fill);
    const tools = make("div", "gradient-tools");
    const colour = make("input");
    colour.type = "color";
    colour.setAttribute("aria-label", label + ": colour of the chosen stop");
    const alpha = make("input");
    alpha.type = "range";
    alpha.min = "0";
    alpha.max = "255";
    alpha.setAttribute("aria-label", label + ": opacity of the chosen stop");
    const alphaText = make("span", "unit");
    const at = make("input");
    at.type = "number";
    at.min = "0";
    at.max = "1";
    at.step = "0.01";
    at.setAttribute("aria-label", label + ": place of the chosen stop (0 to 1)");
    const remove = make("button", "small", "Remove stop");
    remove.type = "button";
    tools.append(colour, alpha, alphaText, at, remove);
    root.append(bar, tools);

    const sorted = () => [...value].sort((a, b) => a.at - b.at);
    const send = (continuous) => onEdit(structuredClone(value), { continuous });

    function draw() {
        const list = sorted();
        const parts = list.map((stop) => `${cssColour(stop)} ${stop.at * 100}%`);
        fill.style.background = list.length === 1 ? cssColour(list[0])
            : `linear-gradient(to right, ${parts.join(", ")})`;
        bar.querySelectorAll(".stop").forEach((node) => node.remove());
        value.forEach((stop, index) => {
            const handle = make("button", "stop" + (index === selected ? " selected" : ""));
            handle.type = "button";
            handle.style.left = `${stop.at * 100}%`;
            handle.style.background = hexOf(stop.color);
            handle.setAttribute("aria-label",
                `Stop ${index + 1} at ${stop.at}, opacity ${stop.alpha ?? 255}`);
            handle.dataset.index = String(index);
            handle.addEventListener("keydown", (event) => {
                const nudge = event.key === "ArrowLeft" ? -0.01 : event.key === "ArrowRight" ? 0.01 : 0;
                if (!nudge) return;
                event.preventDefault();
                stop.at = round(clamp(stop.at + nudge, 0, 1));
                draw();
                send(true);
            });
            drag(handle, (event) => {
                event.stopPropagation();
                selected = index;
                draw();
                bar.querySelector(`.stop[data-index="${index}"]`)?.focus();
            }, (event) => {
                const box = bar.getBoundingClientRect();
                stop.at = round(clamp((event.clientX - box.left) / box.width, 0, 1));
                draw();
                send(true);
            });
            bar.append(handle);
        });
        const stop = value[selected];
        colour.value = hexOf(stop?.color);
        alpha.value = String(stop?.alpha ?? 255);
        alphaText.textContent = `${Math.round(((stop?.alpha ?? 255) / 255) * 100)}%`;
        at.value = String(stop?.at ?? 0);
        remove.disabled = value.length <= 1;
    }

    bar.addEventListener("pointerdown", (event) => {
        if (event.target !== bar && event.target !== fill) return;
        if (value.length >= maxStops) return;
        const box = bar.getBoundingClientRect();
        const place = round(clamp((event.clientX - box.left) / box.width, 0, 1));
        // The new stop takes the colour the bar shows there.
        const list = sorted();
        const next = list.find((s) => s.at >= place) ?? list[list.length - 1];
        const previous = [...list].reverse().find((s) => s.at <= place) ?? list[0];
        const t = next.at === previous.at ? 0 : (place - previous.at) / (next.at - previous.at);
        const mix = (a, b) => Math.round(a + (b - a) * t);
        value.push({ at: place, color: previous.color.map((c, i) => mix(c, next.color[i])),
                     alpha: mix(previous.alpha ?? 255, next.alpha ?? 255) });
        value = sorted();
        selected = value.findIndex((s) => s.at === place);
        draw();
        send(false);
    });
    colour.addEventListener("input", () => {
        value[selected].color = rgbOf(colour.value);
        draw();
        send(true);
    });
    alpha.addEventListener("input", () => {
        value[selected].alpha = Number(alpha.value);
        draw();
        send(true);
    });
    at.addEventListener("change", () => {
        const number = Number(at.value);
        if (!Number.isFinite(number)) return;
        value[selected].at = clamp(number, 0, 1);
        draw();
        send(false);
    });
    remove.addEventListener("click", () => {
        if (value.length <= 1) return;
        value.splice(selected, 1);
        selected = 0;
        draw();
        send(false);
    });
    draw();
    return root;
}

// A curve: [{at, value}] with value from 0 to max; points drag in both directions, a click on
// the graph adds one, a double click on a point removes it.
export function curveEditor(points, onEdit, { label, max = 1, maxPoints = 8 } = {}) {
    let value = structuredClone(points);
    const W = 240;
    const H = 90;
    const PAD = 8;
    const root = make("div", "curve-editor");
    const graph = svg("svg", { viewBox: `0 0 ${W} ${H}`, class: "curve-graph", role: "group",
                               "aria-label": `${label}: drag the points; click to add one` });
    const readout = make("span", "unit");
    root.append(graph, readout);
    const toX = (at) => PAD + at * (W - 2 * PAD);
    const toY = (v) => H - PAD - (v / max) * (H - 2 * PAD);
    const fromEvent = (event) => {
        const box = graph.getBoundingClientRect();
        const x = ((event.clientX - box.left) / box.width) * W;
        const y = ((event.clientY - box.top) / box.height) * H;
        return { at: round(clamp((x - PAD) / (W - 2 * PAD), 0, 1)),
                 value: round(clamp(((H - PAD - y) / (H - 2 * PAD)) * max, 0, max), max > 10 ? 1 : 3) };
    };
    const send = (continuous) => onEdit(structuredClone(value), { continuous });

    function draw() {
        graph.replaceChildren(svg("rect", { x: PAD, y: PAD, width: W - 2 * PAD, height: H - 2 * PAD,
                                            class: "curve-frame" }));
        const sorted = [...value].sort((a, b) => a.at - b.at);
        const line = [[0, sorted[0].value], ...sorted.map((p) => [p.at, p.value]),
                      [1, sorted[sorted.length - 1].value]];
        graph.append(svg("polyline", { points: line.map(([a, v]) => `${toX(a)},${toY(v)}`).join(" "),
                                       class: "curve-line" }));
        value.forEach((point, index) => {
            const dot = svg("circle", { cx: toX(point.at), cy: toY(point.value), r: 6,
                                        class: "curve-point", tabindex: "0", role: "slider",
                                        "aria-label": `${label} point ${index + 1}`,
                                        "aria-valuetext": `at ${point.at}, ${point.value}` });
            dot.dataset.index = String(index);
            drag(dot, (event) => event.stopPropagation(), (event) => {
                Object.assign(point, fromEvent(event));
                readout.textContent = `at ${point.at}: ${floatText(point.value)}`;
                draw();
                send(true);
            });
            dot.addEventListener("dblclick", (event) => {
                event.stopPropagation();
                if (value.length <= 1) return;
                value.splice(index, 1);
                draw();
                send(false);
            });
            dot.addEventListener("keydown", (event) => {
                const step = max / 50;
                const moves = { ArrowUp: [0, step], ArrowDown: [0, -step], ArrowLeft: [-0.01, 0],
                                ArrowRight: [0.01, 0] };
                const move = moves[event.key];
                if (!move) return;
                event.preventDefault();
                point.at = round(clamp(point.at + move[0], 0, 1));
                point.value = round(clamp(point.value + move[1], 0, max));
                draw();
                graph.querySelector(`[data-index="${index}"]`)?.focus();
                send(true);
            });
            graph.append(dot);
        });
    }
    graph.addEventListener("pointerdown", (event) => {
        if (event.target.classList?.contains("curve-point") || value.length >= maxPoints) return;
        const point = fromEvent(event);
        value.push(point);
        value.sort((a, b) => a.at - b.at);
        draw();
        send(false);
    });
    draw();
    return root;
}

// Dragging label sideways changes the number of input: a pixel is a step (Shift: ten).
export function scrubbable(label, input, { step, min, max, integer, onScrub }) {
    label.classList.add("scrub");
    label.title = (label.title ? label.title + "\n" : "") + "Drag sideways to change";
    let startX = 0;
    let startValue = 0;
    drag(label, (event) => {
        startX = event.clientX;
        startValue = Number(input.value) || 0;
    }, (event) => {
        const pixels = event.clientX - startX;
        if (pixels === 0) return;
        const delta = pixels * step * (event.shiftKey ? 10 : 1);
        let next = startValue + delta;
        if (min !== undefined) next = Math.max(min, next);
        if (max !== undefined) next = Math.min(max, next);
        next = integer ? Math.round(next) : Number(next.toPrecision(6));
        input.value = integer ? String(next) : floatText(next);
        onScrub(next);
    });
}
