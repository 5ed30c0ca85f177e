// The effect editor: plays an effect file on the canvas with the engine compiled to
// WebAssembly, in a worker (engine_worker.js), and edits every setting of its emitters and warps
// while it runs.
//
// The file's text is what is edited: every edit patches the values it changes in place
// (json_text.js), so that a save changes only those lines. The worker rebuilds the scene from
// the new text and replays what the user did since the start, so the picture shows the same
// moment with the new settings; a text that does not load leaves the running scene as it was
// and shows the loader's message.
import { EngineClient } from "./engine_client.js";
import { drawGizmos, editsOf, gizmosOf, handleAt } from "./gizmos.js";
import { parseWithPlaces, setValues } from "./json_text.js";
import { labelOf } from "./labels.js";
import { SchemaForm, element, button } from "./schema_form.js";
import { Timeline } from "./timeline.js";
import { createTextView } from "./text_view.js";

const MAX_EFFECT_BYTES = 1 << 20;    // the loader's limit: larger files are refused unread
const MAX_SIDE_FILE_BYTES = 64 << 20;

const $ = (id) => document.getElementById(id);
const page = {
    canvas: $("scene"), gizmos: $("gizmos"), paused: $("paused-badge"), status: $("status-line"),
    times: $("times"), error: $("load-error"), notice: $("notice"), panel: $("panel"),
    fileName: $("file-name"), gallery: $("gallery"), emit: $("emit"), blend: $("blend"),
    undo: $("undo"), redo: $("redo"), open: $("open"), openInput: $("open-input"), save: $("save"),
    newEffect: $("new"), showGizmos: $("show-gizmos"), search: $("search"),
    tabPanel: $("tab-panel"), tabText: $("tab-text"), textView: $("text-view"),
};
const context = page.canvas.getContext("2d", { alpha: false });
const gizmoContext = page.gizmos.getContext("2d");

const editor = {
    schema: null,
    form: null,
    fileName: "water.json",
    text: "",             // the file as edited
    savedText: "",        // as opened or last saved
    sceneText: null,      // the text the running scene was built from
    document: null,       // the text parsed, for the panel (null when it does not parse)
    sideFiles: new Map(),
    undoTexts: [],
    redoTexts: [],
    lastEdit: { path: "", time: 0 },
    playing: true,
    pending: Promise.resolve(),
    frame: null,          // the latest picture from the worker, not yet painted
    info: null,           // what came with the last picture
    gizmos: { shapes: [], handles: [] },
    dragging: null,
    textView: null,
    muted: new Set(),     // emitters (by name) that the scene leaves out; the file keeps them
    solo: new Set(),      // when any: only these play
};

const engine = new EngineClient(new URL("engine_worker.js", import.meta.url), {
    onFrame(message) {
        editor.frame = message;
    },
    onProgress(message) {
        timeline.progress(message);
    },
    onFailure(message) {
        showError("The engine stopped: " + message);
    },
});

const timeline = new Timeline({
    play: () => setPlaying(!editor.playing),
    step: () => step(),
    restart: () => restart(),
    seek: (tick) => seek(tick),
    speed: (speed) => engine.tell("speed", { speed }),
    loop: (loop) => engine.tell("loop", { loop }),
    cancel: () => engine.request("cancel"),
});

function showError(message) {
    page.error.textContent = message;
    page.error.hidden = !message;
    editor.textView?.setErrors(message ? errorsOf(message) : []);
}

// "FILE:LINE:COLUMN: MESSAGE" lines as places for the text view.
function errorsOf(message) {
    const errors = [];
    for (const line of message.split("\n")) {
        const match = /^[^:\n]*:(\d+):(\d+): (.*)$/.exec(line);
        if (match) errors.push({ line: Number(match[1]), column: Number(match[2]), message: match[3] });
    }
    return errors;
}

function parsed(text) {
    try {
        return JSON.parse(text);
    } catch {
        return null;  // the loader says where the syntax is wrong
    }
}

function isDirty() {
    return editor.text !== editor.savedText;
}

// Builds the scene of the current text in the worker; resolves to true when it runs.
function rebuild(colour) {
    const text = editor.text;
    const next = editor.pending.then(async () => {
        if (text !== editor.text) return false;  // a newer edit follows
        const answer = await engine.request("edit", { text: playedText(text), colour });
        if (answer.superseded) return false;
        if (!answer.ok) {
            showError(answer.error);
            return false;
        }
        editor.sceneText = text;
        showError("");
        return true;
    });
    editor.pending = next.catch(() => false);
    return next;
}

// The text the scene plays: the file with muted emitters (and all but the soloed ones) at a
// capacity of 0, each in its place, so that errors keep their lines and columns.
function playedText(text) {
    if (editor.muted.size === 0 && editor.solo.size === 0) return text;
    const doc = parsed(text);
    if (!Array.isArray(doc?.emitters)) return text;
    const edits = [];
    doc.emitters.forEach((emitter, index) => {
        const name = emitter?.name;
        const silent = editor.muted.has(name) || (editor.solo.size > 0 && !editor.solo.has(name));
        if (silent && emitter.capacity !== undefined) {
            edits.push({ path: ["emitters", index, "capacity"], value: 0 });
        }
    });
    try {
        return setValues(text, edits);
    } catch {
        return text;
    }
}

async function toggleListening(set, name) {
    if (set.has(name)) set.delete(name);
    else set.add(name);
    renderPanel();
    await rebuild(null);
}

// Opens a new document: the panel, a scene from its start, no undo history.
async function openDocument(fileName, text, sideFiles = new Map()) {
    if (isDirty() && !confirm("Your edits of " + editor.fileName + " are not saved. Open another effect?")) {
        return false;
    }
    editor.fileName = fileName;
    editor.sideFiles = sideFiles;
    page.fileName.textContent = fileName;
    editor.text = editor.savedText = text;
    editor.document = parsed(text);
    editor.undoTexts = [];
    editor.redoTexts = [];
    editor.muted.clear();
    editor.solo.clear();
    const opening = editor.pending.then(() =>
        engine.request("open", { fileName, text, sideFiles }));
    editor.pending = opening.catch(() => null);
    const answer = await opening;
    showError(answer.ok ? "" : answer.error);
    editor.sceneText = answer.ok ? text : null;
    if (!answer.ok) editor.frame = null;
    page.notice.hidden = true;
    renderPanel();
    editor.textView?.setText(text);
    updateButtons();
    return answer.ok;
}

function valueAt(path) {
    return path.reduce((node, part) => (node == null ? undefined : node[part]), editor.document);
}

// The edits that change before into after, the deepest ones that differ: a changed stop of a
// gradient rewrites that stop's value, not the gradient.
function differences(path, before, after) {
    const bothObjects = before && after && typeof before === "object" && typeof after === "object";
    if (bothObjects && Array.isArray(before) === Array.isArray(after)) {
        if (Array.isArray(before) && before.length !== after.length) {
            return [{ path, value: after }];
        }
        const keys = Array.isArray(after) ? after.map((_, i) => i)
            : [...new Set([...Object.keys(before), ...Object.keys(after)])];
        if (!Array.isArray(after) && JSON.stringify(Object.keys(before).filter((k) => k in after)) !==
            JSON.stringify(Object.keys(after).filter((k) => k in before))) {
            return [{ path, value: after }];  // keys reordered or renamed
        }
        return keys.flatMap((key) => differences([...path, key], before[key], after[key]));
    }
    if (Object.is(before, after)) return [];
    return [{ path, value: after }];
}

// The references that follow a renamed warp or emitter.
function renameEdits(listName, index, from, to) {
    const doc = editor.document;
    const edits = [];
    const emitters = Array.isArray(doc.emitters) ? doc.emitters : [];
    const warps = Array.isArray(doc.warps) ? doc.warps : [];
    if (listName === "warps") {
        emitters.forEach((emitter, i) => {
            if (Array.isArray(emitter?.warps) && emitter.warps.includes(from)) {
                emitter.warps.forEach((name, j) => {
                    if (name === from) edits.push({ path: ["emitters", i, "warps", j], value: to });
                });
            }
        });
        warps.forEach((warp, i) => {
            if (warp?.attractor === from) edits.push({ path: ["warps", i, "attractor"], value: to });
        });
    } else {
        emitters.forEach((emitter, i) => {
            if (emitter?.child === from) edits.push({ path: ["emitters", i, "child"], value: to });
        });
        warps.forEach((warp, i) => {
            if (warp?.emitter === from) edits.push({ path: ["warps", i, "emitter"], value: to });
        });
    }
    return edits;
}

function integerKeys() {
    return new Set(["capacity", "warp_capacity", "emit_count", "lifetime", "exponent", "stride",
                    "step", "count", "every", "times", "seed", "nimbrel_effect"]);
}

// One edit from the panel or a gizmo: the value at path (undefined removes the key). The edits
// of one drag (options.continuous, the same setting) undo together.
async function edit(path, value, options = {}) {
    if (!editor.document) return;
    let edits = differences(path, valueAt(path), value);
    if (value === undefined) edits = [{ path, value: undefined }];
    const last = path[path.length - 1];
    if (last === "name" && path.length === 3 && typeof value === "string") {
        edits.push(...renameEdits(path[0], path[1], valueAt(path), value));
    }
    if (edits.length === 0) return;
    let text;
    try {
        text = setValues(editor.text, edits, { integerKeys: integerKeys() });
    } catch (error) {
        showError(editor.fileName + ": " + error.message);
        return;
    }
    const before = valueAt(path);
    const structural = ["name", "type", "warps", "emitters", "gradient", "size", "alpha", "bursts"]
        .includes(String(last)) || value === undefined || before === undefined ||
        path.length < 3;
    const colour = isColourEdit(path, value) && editor.sceneText === editor.text
        ? { name: editor.document.emitters[path[1]].name, key: last, value } : null;
    commit(text, { path, continuous: options.continuous, structural, colour });
    await rebuild(colour);
}

// Takes a new text as the document's: undo history, panel, text view.
function commit(text, { path = [], continuous = false, structural = true, colour = null,
                        fromTextView = false } = {}) {
    const key = path.join("/");
    const now = performance.now();
    const sameDrag = continuous && key === editor.lastEdit.path && now - editor.lastEdit.time < 1000;
    if (!sameDrag) editor.undoTexts.push(editor.text);
    editor.redoTexts = [];
    editor.lastEdit = continuous ? { path: key, time: now } : { path: "", time: 0 };
    editor.text = text;
    const next = parsed(text);
    const shapeChanged = !next || !editor.document || structural;
    editor.document = next;
    // A drag's edits keep the panel (its control holds the value being dragged).
    if (shapeChanged && !continuous) renderPanel();
    else refreshUnits();
    if (!fromTextView) editor.textView?.setText(text);
    updateButtons();
    void colour;
}

function isColourEdit(path, value) {
    return path.length === 3 && path[0] === "emitters" &&
        (path[2] === "start_color" || path[2] === "end_color") && Array.isArray(value) &&
        value.length === 3 && value.every((c) => Number.isInteger(c) && c >= 0 && c <= 255);
}

async function undo() {
    const text = editor.undoTexts.pop();
    if (text === undefined) return;
    editor.redoTexts.push(editor.text);
    await takeText(text);
}

async function redo() {
    const text = editor.redoTexts.pop();
    if (text === undefined) return;
    editor.undoTexts.push(editor.text);
    await takeText(text);
}

async function takeText(text) {
    editor.text = text;
    editor.document = parsed(text);
    editor.lastEdit = { path: "", time: 0 };
    renderPanel();
    editor.textView?.setText(text);
    updateButtons();
    await rebuild(null);
}

function namesOf(doc) {
    const list = (value) => (Array.isArray(value) ? value.filter((o) => o && typeof o === "object") : []);
    const warps = list(doc?.warps).map((w) => w.name).filter((n) => typeof n === "string");
    const emitters = list(doc?.emitters).map((e) => e.name).filter((n) => typeof n === "string");
    const attractors = list(doc?.warps).filter((w) => w.type === "point_attractor")
        .map((w) => w.name).filter((n) => typeof n === "string");
    return { warps, emitters, attractors };
}

// What a new emitter or warp starts as: something that shows at once.
function newObject(listName, type, name) {
    const listSchema = editor.form.resolve(editor.form.resolve(editor.schema).properties?.[listName] ?? {});
    const object = editor.form.skeleton(listSchema, type, name);
    if (listName === "emitters") {
        Object.assign(object, { capacity: 2000, position: [512, 384], speed: 1.5, speed_spread: 0.5,
                                lifetime: 60, lifetime_spread: 10, rate: 8,
                                gradient: [{ at: 0, color: [255, 230, 150], alpha: 255 },
                                           { at: 1, color: [200, 40, 0], alpha: 0 }],
                                size: [{ at: 0, value: 3 }], blend_mode: "add" });
        if (type === "rect") Object.assign(object, { width: 80, height: 40 });
        if (type === "ring") object.outer_radius = 40;
        if (type === "line") object.span = [120, 0];
        const known = editor.form.branchFor(listSchema.items ?? {}, object).properties ?? {};
        for (const key of Object.keys(object)) if (!(key in known)) delete object[key];
    } else if ("position" in object) {
        object.position = [512, 384];
    }
    return object;
}

function renderPanel() {
    const focused = document.activeElement?.id;
    page.panel.replaceChildren();
    const doc = editor.document;
    try {
        renderPanelOf(doc);
    } catch (error) {
        // A document of a shape the panel does not expect: the text view can mend it.
        page.panel.replaceChildren(element("p", "hint",
            "The panel cannot show this document (" + error.message + "): fix it in the Text tab."));
    }
    applySearch();
    if (focused) document.getElementById(focused)?.focus();
    updateGizmos();
}

function renderPanelOf(doc) {
    if (!doc || typeof doc !== "object" || Array.isArray(doc) || !editor.form) {
        page.panel.append(element("p", "hint", "Fix the file to edit it here (Text tab)."));
        return;
    }
    const names = namesOf(doc);
    // One list of each kind of name for the whole panel.
    const lists = { emitters: "names-emitters", attractors: "names-attractors" };
    for (const [kind, id] of Object.entries(lists)) {
        const list = element("datalist");
        list.id = id;
        for (const name of names[kind]) list.append(new Option(name));
        page.panel.append(list);
    }
    const topSchema = editor.form.resolve(editor.schema);
    const total = ["emitters", "warps"].reduce((n, k) => n + (Array.isArray(doc[k]) ? doc[k].length : 0), 0);
    for (const listName of ["emitters", "warps"]) {
        const listSchema = editor.form.resolve(topSchema.properties?.[listName] ?? {});
        const section = element("section", "list");
        section.id = "list-" + listName;
        section.append(element("h2", null, listName === "emitters" ? "Emitters" : "Warps"));
        const objects = doc[listName] === undefined ? [] : doc[listName];
        if (!Array.isArray(objects)) {
            section.append(element("p", "warning", `"${listName}" is not a list: fix it in the Text tab.`));
            page.panel.append(section);
            continue;
        }
        objects.forEach((object, index) => {
            section.append(objectDetails(listName, listSchema, object, index, names, lists, total));
        });
        const types = editor.form.typeNames(listSchema.items ?? {});
        if (types.length) {
            const add = element("select", "add-object");
            add.setAttribute("aria-label", listName === "emitters" ? "Add an emitter" : "Add a warp");
            add.append(new Option(`add ${listName === "emitters" ? "an emitter" : "a warp"}…`, ""));
            for (const type of types) add.append(new Option(type));
            add.addEventListener("change", () => {
                if (!add.value) return;
                const taken = new Set(objects.map((o) => o?.name));
                let n = 1;
                while (taken.has(`${add.value}_${n}`)) n++;
                edit([listName, objects.length], newObject(listName, add.value, `${add.value}_${n}`));
            });
            section.append(add);
        }
        page.panel.append(section);
    }
}

function objectDetails(listName, listSchema, object, index, names, lists, total) {
    const details = element("details", "object");
    const valid = object && typeof object === "object" && !Array.isArray(object);
    const name = valid && typeof object.name === "string" ? object.name : "?";
    details.dataset.name = valid ? (object.name ?? "") : "";
    details.dataset.index = String(index);
    details.dataset.list = listName;
    const summary = element("summary", null, `${name} (${valid ? object.type ?? "?" : "not an object"})`);
    if (listName === "emitters") {
        const count = element("span", "live-count", "");
        count.dataset.emitter = String(index);
        summary.append(" ", count);
        for (const [text, set, what] of [["S", editor.solo, "Solo"], ["M", editor.muted, "Mute"]]) {
            const toggle = button(text, `${what} ${name} (the file keeps it as it is)`, (event) => {
                event.preventDefault();
                toggleListening(set, name);
            });
            toggle.classList.add("toggle", what.toLowerCase());
            toggle.setAttribute("aria-pressed", String(set.has(name)));
            summary.append(" ", toggle);
        }
    }
    const remove = button("remove", "Remove " + name, (event) => {
        event.preventDefault();
        edit([listName, index], undefined);
    });
    summary.append(" ", remove);
    details.append(summary);
    if (!valid) {
        details.append(element("p", "warning", "Not an object: fix it in the Text tab."));
        return details;
    }
    // Many objects: each drawn when opened, so that a large file opens at once.
    let drawn = false;
    const fill = () => {
        if (drawn) return;
        drawn = true;
        const branch = editor.form.branchFor(listSchema.items ?? {}, object);
        editor.form.renderObject(details, branch, object, [listName, index],
                                 { names, lists, grouped: listName === "emitters" });
    };
    details.fill = fill;
    details.addEventListener("toggle", () => { if (details.open) { fill(); applySearch(); } });
    if (total <= 12) {
        details.open = true;
        fill();
    }
    return details;
}

// Shows the settings whose label or key holds the search's words (opening what holds them).
function applySearch() {
    const query = page.search.value.trim().toLowerCase();
    const rows = page.panel.querySelectorAll(".setting");
    if (!query) {
        for (const row of rows) row.hidden = false;
        for (const group of page.panel.querySelectorAll("details.group, details.object")) group.hidden = false;
        return;
    }
    for (const more of page.panel.querySelectorAll("details.more")) {
        if (more.dataset.keys.includes(query.replace(/ /g, "_")) || more.dataset.keys
            .split(" ").some((key) => labelOf(key).toLowerCase().includes(query))) {
            more.fill();
            more.open = true;
        }
    }
    for (const row of page.panel.querySelectorAll(".setting")) {
        const matches = row.dataset.key?.includes(query.replace(/ /g, "_")) ||
            row.dataset.label?.toLowerCase().includes(query);
        row.hidden = !matches && !row.closest(".nested")?.closest(".setting");
    }
    for (const group of page.panel.querySelectorAll("details.group")) {
        group.hidden = !group.querySelector(".setting:not([hidden])");
        if (!group.hidden) group.open = true;
    }
}

// The units beside values, after an edit that kept the panel.
function refreshUnits() {
    updateGizmos();
}

function updateButtons() {
    page.undo.disabled = editor.undoTexts.length === 0;
    page.redo.disabled = editor.redoTexts.length === 0;
    timeline.setPlaying(editor.playing);
    page.paused.hidden = editor.playing;
    page.save.textContent = isDirty() ? "Save*" : "Save";
}

// Paints the latest picture at the display's rate.
function paint() {
    const frame = editor.frame;
    try {
        paintFrame(frame);
    } finally {
        // The next picture is wanted whatever became of this one.
        if (frame) engine.tell("ready");
        requestAnimationFrame(paint);
    }
}

function paintFrame(frame) {
    if (frame) {
        editor.frame = null;
        fitCanvases(frame.width, frame.height);
        context.putImageData(new ImageData(frame.rgba, frame.width, frame.height), 0, 0);
        editor.info = frame;
        const sim = frame.tickMs.toFixed(2);
        const drawn = frame.drawMs.toFixed(2);
        page.status.textContent = frame.status.replace(/Sim:\d+/, `Sim:${sim}ms`)
            .replace(/Draw:\d+/, `Draw:${drawn}ms`);
        page.times.textContent = `${frame.particles} particles`;
        timeline.show(frame);
        const counts = page.panel.querySelectorAll(".live-count");
        for (const node of counts) {
            const count = frame.emitterCounts[Number(node.dataset.emitter)];
            node.textContent = count === undefined ? "" : `${count} live`;
        }
    } else if (!editor.sceneText && editor.info !== "blank") {
        context.fillStyle = "#000";
        context.fillRect(0, 0, page.canvas.width, page.canvas.height);
        page.status.textContent = "";
        editor.info = "blank";
    }
}

function updateGizmos() {
    editor.gizmos = page.showGizmos.checked ? gizmosOf(editor.document) : { shapes: [], handles: [] };
    page.gizmos.classList.toggle("off", !page.showGizmos.checked);
    drawGizmos(gizmoContext, editor.gizmos, editor.dragging?.handle);
}

// The canvases take the effect's picture size (1024 by 768 unless it says otherwise).
function fitCanvases(width, height) {
    if (page.canvas.width === width && page.canvas.height === height) return;
    for (const canvas of [page.canvas, page.gizmos]) {
        canvas.width = width;
        canvas.height = height;
    }
    page.canvas.style.aspectRatio = `${width} / ${height}`;
    page.canvas.parentElement.style.setProperty("--aspect", String(width / height));
    drawGizmos(gizmoContext, editor.gizmos, editor.dragging?.handle);
}

// The pointer in the canvas's own pixels, whatever the page's scale.
function pointerAt(event) {
    const box = page.canvas.getBoundingClientRect();
    const { width, height } = page.canvas;
    const x = Math.floor(((event.clientX - box.left) * width) / box.width);
    const y = Math.floor(((event.clientY - box.top) * height) / box.height);
    return [Math.min(Math.max(x, 0), width - 1), Math.min(Math.max(y, 0), height - 1)];
}

function setPlaying(playing) {
    editor.playing = playing;
    engine.request("play", { playing });
    updateButtons();
}

function step() {
    editor.playing = false;
    updateButtons();
    return engine.request("step");
}

async function restart() {
    await editor.pending;
    await engine.request("restart");
}

function seek(tick) {
    return engine.request("seek", { tick });
}

function save() {
    const text = editor.text ?? "";
    const link = element("a");
    link.href = URL.createObjectURL(new Blob([text], { type: "application/json" }));
    link.download = editor.fileName;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    editor.savedText = text;
    updateButtons();
}

// The sprite sheets and masks an effect names, as paths relative to it.
function sheetPaths(text) {
    const doc = parsed(text);
    const paths = [];
    for (const emitter of Array.isArray(doc?.emitters) ? doc.emitters : []) {
        for (const path of [emitter?.sprites?.sheet, emitter?.sprites?.mask]) {
            if (typeof path === "string" && !paths.includes(path)) paths.push(path);
        }
    }
    return paths;
}

// Files chosen or dropped together: the effect file (the first .json) and the sheets it names,
// matched by their file names wherever the effect says they are. Sizes are checked before
// anything is read.
async function openFiles(files) {
    const list = [...files];
    const effect = list.find((file) => file.name.endsWith(".json")) ?? list[0];
    if (!effect) return;
    if (effect.size > MAX_EFFECT_BYTES) {
        showError(`${effect.name}: ${effect.size.toLocaleString("en")} bytes, more than an ` +
                  `effect file may have (${MAX_EFFECT_BYTES.toLocaleString("en")}); not read`);
        return;
    }
    const tooLarge = list.find((file) => file !== effect && file.size > MAX_SIDE_FILE_BYTES);
    if (tooLarge) {
        showError(`${tooLarge.name}: ${tooLarge.size.toLocaleString("en")} bytes, more than a ` +
                  `sprite sheet may have here (${MAX_SIDE_FILE_BYTES.toLocaleString("en")}); not read`);
        return;
    }
    let text;
    const sideFiles = new Map();
    try {
        text = await effect.text();
        for (const file of list) {
            if (file === effect) continue;
            const bytes = new Uint8Array(await file.arrayBuffer());
            sideFiles.set(file.name, bytes);
            for (const path of sheetPaths(text)) {
                if (path.split("/").pop() === file.name) sideFiles.set(path, bytes);
            }
        }
    } catch (error) {
        showError(`${effect.name}: cannot be read (${error.message})`);
        return;
    }
    await openDocument(effect.name, text, sideFiles);
}

async function openGalleryEffect(file) {
    const response = await fetch("effects/" + file);
    if (!response.ok) {
        showError(`effects/${file}: cannot be fetched (${response.status})`);
        return false;
    }
    const text = await response.text();
    // Sprite sheets named by the effect come along from the same folder.
    const sideFiles = new Map();
    for (const path of sheetPaths(text)) {
        const sheet = await fetch(new URL(path, response.url));
        if (sheet.ok) sideFiles.set(path, new Uint8Array(await sheet.arrayBuffer()));
    }
    return openDocument(file, text, sideFiles);
}

const EMPTY_EFFECT = '{\n  "nimbrel_effect": 1,\n  "warps": [],\n  "emitters": []\n}\n';

function isTyping(target) {
    return target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
        target instanceof HTMLTextAreaElement || target?.isContentEditable;
}

function wireInput() {
    // Gizmo handles drag; elsewhere the pointer is the scene's.
    page.gizmos.addEventListener("pointerdown", (event) => {
        const [x, y] = pointerAt(event);
        const handle = handleAt(editor.gizmos.handles, x, y);
        if (!handle) return;
        event.preventDefault();
        page.gizmos.setPointerCapture(event.pointerId);
        editor.dragging = { handle, sent: 0 };
    });
    page.gizmos.addEventListener("pointermove", (event) => {
        const [x, y] = pointerAt(event);
        const drag = editor.dragging;
        if (!drag) {
            engine.tell("pointer", { x, y });
            page.gizmos.style.cursor = handleAt(editor.gizmos.handles, x, y) ? "grab" : "crosshair";
            return;
        }
        // One edit a frame at most: each is a rebuild in the worker.
        drag.x = x;
        drag.y = y;
        if (!drag.queued) {
            drag.queued = true;
            requestAnimationFrame(() => {
                drag.queued = false;
                applyDrag(drag);
            });
        }
    });
    const endDrag = () => {
        if (editor.dragging) {
            const drag = editor.dragging;
            if (drag.x !== undefined) applyDrag(drag);
            editor.dragging = null;
            editor.lastEdit = { path: "", time: 0 };
            renderPanel();
        }
    };
    page.gizmos.addEventListener("pointerup", endDrag);
    page.gizmos.addEventListener("pointercancel", endDrag);
    page.canvas.addEventListener("pointermove", (event) => {
        const [x, y] = pointerAt(event);
        engine.tell("pointer", { x, y });
    });
    page.gizmos.addEventListener("click", () => page.canvas.focus());
    document.addEventListener("keydown", (event) => {
        const command = event.ctrlKey || event.metaKey;
        if (command && event.key.toLowerCase() === "s") {
            event.preventDefault();
            save();
            return;
        }
        if (event.key === "Escape" && !timeline.idle()) {
            engine.request("cancel");
            return;
        }
        if (isTyping(event.target) || event.target instanceof HTMLButtonElement) return;
        if (event.target.closest?.(".text-view")) return;
        const key = event.key;
        if (key === "Enter") {
            event.preventDefault();
            engine.request("input", { kind: "emit" });
        } else if (key === " ") {
            event.preventDefault();
            engine.request("input", { kind: "space" });
        } else if (command && key.toLowerCase() === "z") {
            event.preventDefault();
            if (event.shiftKey) redo();
            else undo();
        } else if (command && key.toLowerCase() === "y") {
            event.preventDefault();
            redo();
        } else if (!command && !event.altKey) {
            if (key === "p" || key === "k") setPlaying(!editor.playing);
            else if (key === ".") step();
            else if (key === "r") restart();
            else if (key === "g") {
                page.showGizmos.checked = !page.showGizmos.checked;
                updateGizmos();
            }
        }
    });
    page.emit.addEventListener("click", () => engine.request("input", { kind: "emit" }));
    page.blend.addEventListener("click", () => engine.request("input", { kind: "space" }));
    page.undo.addEventListener("click", undo);
    page.redo.addEventListener("click", redo);
    page.save.addEventListener("click", save);
    page.newEffect.addEventListener("click", () => openDocument("effect.json", EMPTY_EFFECT));
    page.showGizmos.addEventListener("change", updateGizmos);
    page.search.addEventListener("input", applySearch);
    page.open.addEventListener("click", () => page.openInput.click());
    page.openInput.addEventListener("change", () => {
        openFiles(page.openInput.files);
        page.openInput.value = "";
    });
    document.addEventListener("dragover", (event) => {
        event.preventDefault();
        document.body.classList.add("dropping");
    });
    document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
    document.addEventListener("drop", (event) => {
        event.preventDefault();
        document.body.classList.remove("dropping");
        if (event.dataTransfer?.files?.length) openFiles(event.dataTransfer.files);
    });
    page.gallery.addEventListener("change", async () => {
        if (!page.gallery.value) return;
        const opened = await openGalleryEffect(page.gallery.value);
        if (opened === false && isDirty()) page.gallery.value = "";
    });
    window.addEventListener("beforeunload", (event) => {
        if (isDirty()) {
            event.preventDefault();
            event.returnValue = "";
        }
    });
    // Settings, Text, or both side by side.
    const tabs = [[page.tabPanel, [page.panel]], [page.tabText, [page.textView]],
                  [$("tab-both"), [page.panel, page.textView]]];
    for (const [tab, shown] of tabs) {
        tab.addEventListener("click", () => {
            for (const [otherTab] of tabs) otherTab.setAttribute("aria-selected", String(otherTab === tab));
            page.panel.hidden = !shown.includes(page.panel);
            page.textView.hidden = !shown.includes(page.textView);
            page.search.hidden = page.panel.hidden;
            $("side").classList.toggle("split", shown.length === 2);
            if (!page.textView.hidden) editor.textView?.refresh();
        });
    }
}

function applyDrag(drag) {
    const edits = editsOf(drag.handle, drag.x, drag.y);
    const first = edits[0];
    if (edits.length === 1) {
        edit(first.path, first.value, { continuous: true });
    } else {
        // Two keys at once (a rectangle's size): one text, one rebuild.
        let text = editor.text;
        try {
            text = setValues(text, edits, { integerKeys: integerKeys() });
        } catch {
            return;
        }
        commit(text, { path: first.path, continuous: true, structural: false });
        rebuild(null);
    }
    // Follow the handle while its edit is built.
    drag.handle.x = drag.x;
    drag.handle.y = drag.y;
    updateGizmos();
    const handle = handleAt(editor.gizmos.handles, drag.x, drag.y);
    if (handle) drag.handle = handle;
}

// Edits typed in the text view: the panel follows when the text parses.
function textEdited(text) {
    if (text === editor.text) return;
    commit(text, { path: ["text"], continuous: true, structural: true, fromTextView: true });
    clearTimeout(editor.textTimer);
    editor.textTimer = setTimeout(() => rebuild(null), 300);
}

async function start() {
    wireInput();
    editor.textView = await createTextView(page.textView, { onChange: textEdited });
    requestAnimationFrame(paint);
    const [schema, gallery] = await Promise.all([
        fetch("effects/effect.schema.json").then((r) => r.json()),
        fetch("effects/index.json").then((r) => r.json()),
    ]);
    editor.schema = schema;
    editor.form = new SchemaForm(schema, (path, value, options) => edit(path, value, options));
    for (const file of gallery) page.gallery.append(new Option(file, file));
    const wanted = new URLSearchParams(location.search).get("effect");
    const first = gallery.includes(wanted) ? wanted : gallery.includes("water.json") ? "water.json" : gallery[0];
    page.gallery.value = first;
    await openGalleryEffect(first);
    document.body.dataset.ready = "true";
}

// Resolves once every edit is built, nothing plays in the worker's queue and the canvas shows
// the latest picture.
async function settled() {
    await editor.pending;
    await engine.request("settle");
    await new Promise((wake) => requestAnimationFrame(() => requestAnimationFrame(wake)));
}

// For the browser test and for people at the console.
globalThis.nimbrel = {
    get document() { return editor.document; },
    get text() { return editor.text; },
    get fileName() { return editor.fileName; },
    get playing() { return editor.playing; },
    built: settled,
    settled,
    openDocument,
    edit,
    undo,
    redo,
    seek,
    particleCount: () => engine.query("count"),
    ticks: () => engine.query("ticks"),
    script: () => engine.query("script"),
    scriptHere: () => engine.query("scriptHere"),
    dump: () => engine.query("dump"),
    busy: () => engine.query("busy"),
    seekStart: () => engine.query("seekStart"),
    kept: () => engine.query("kept"),
    // Plays ticks in the worker as fast as they go (a long session in moments).
    run: (ticks) => engine.request("run", { ticks }),
    emit: () => engine.request("input", { kind: "emit" }),
    setPlaying,
};

start().catch((error) => {
    showError("The page could not start: " + error.message);
    console.error(error);
});

export { parseWithPlaces };
