// The effect editor: plays an effect file on the canvas with the engine compiled to
// WebAssembly, and edits every setting of its emitters and warps while it runs.
//
// Every edit rebuilds the scene from the edited document in a fresh instance and replays what
// the user did since the start (the session's script), so the picture shows the same moment
// with the new settings. A document that does not load leaves the running scene as it was and
// shows the loader's message.

import { SchemaForm, element, button } from "./schema_form.js";
import { HEIGHT, Session, WIDTH } from "./session.js";

const TICK_MS = 60;   // the demo's simulation interval
const FRAME_MS = 60;  // and its frame interval
const MAX_CATCH_UP_TICKS = 4;
// A replay of more ticks than this (about three minutes of play) would keep the page busy for
// seconds: the edited effect starts again from its start instead, and the page says so.
const MAX_REPLAY_TICKS = 3000;

const page = {
    canvas: document.getElementById("scene"),
    status: document.getElementById("status-line"),
    times: document.getElementById("times"),
    error: document.getElementById("load-error"),
    notice: document.getElementById("notice"),
    panel: document.getElementById("panel"),
    fileName: document.getElementById("file-name"),
    gallery: document.getElementById("gallery"),
    play: document.getElementById("play"),
    step: document.getElementById("step"),
    emit: document.getElementById("emit"),
    blend: document.getElementById("blend"),
    restart: document.getElementById("restart"),
    undo: document.getElementById("undo"),
    open: document.getElementById("open"),
    openInput: document.getElementById("open-input"),
    save: document.getElementById("save"),
};
const context = page.canvas.getContext("2d", { alpha: false });

const editor = {
    schema: null,
    form: null,
    fileName: "water.json",
    document: null,     // the effect as a plain object
    sideFiles: new Map(),
    session: null,
    undoTexts: [],
    playing: true,
    lastTick: 0,
    lastFrame: 0,
    building: Promise.resolve(),
    lastEdit: { path: "", time: 0 },
};

function textOf(documentObject) {
    return JSON.stringify(documentObject, null, 2) + "\n";
}

function ticksOf(script) {
    let ticks = 0;
    for (const match of script.matchAll(/^tick(?: (\d+))?$/gm)) ticks += Number(match[1] ?? 1);
    return ticks;
}

function showError(message) {
    page.error.textContent = message;
    page.error.hidden = !message;
}

// Builds a new scene from text and, when it loads, puts it in place of the running one.
// Resolves to true when the new scene runs.
async function rebuild(text, { replay = true } = {}) {
    const next = editor.building.then(async () => {
        let session;
        try {
            session = await Session.open(editor.fileName, text, editor.sideFiles);
        } catch (error) {
            showError(error.message);
            return false;
        }
        page.notice.hidden = true;
        if (replay && editor.session) {
            session.pointer(editor.session.mouseX, editor.session.mouseY);
            const script = editor.session.script();
            if (ticksOf(script) <= MAX_REPLAY_TICKS) {
                session.replay(script);
            } else {
                page.notice.textContent = `Started again from the start: replaying ` +
                    `${ticksOf(script)} ticks would take too long.`;
                page.notice.hidden = false;
            }
            session.frame();  // the picture of now: the script's last frame may be older
        }
        editor.session?.dispose();
        editor.session = session;
        editor.sceneText = text;
        showError("");
        draw();
        return true;
    });
    editor.building = next.catch(() => false);
    return next;
}

// Opens a new document: the panel, a scene from its start, no undo history.
async function openDocument(fileName, text, sideFiles = new Map()) {
    let parsed;
    editor.fileName = fileName;
    editor.sideFiles = sideFiles;
    page.fileName.textContent = fileName;
    try {
        parsed = JSON.parse(text);
    } catch {
        parsed = null;  // the loader says where the syntax is wrong
    }
    const loaded = await rebuild(text, { replay: false });
    if (!loaded) {
        editor.session?.dispose();
        editor.session = null;
    }
    editor.document = parsed;
    editor.undoTexts = [];
    editor.text = text;
    renderPanel();
    updateButtons();
    return loaded;
}

// One edit from the panel: the value at path (undefined removes the key). The edits of one drag
// (options.continuous, the same setting) undo together.
async function edit(path, value, options = {}) {
    if (!editor.document) return;
    const before = path.reduce((node, part) => node?.[part], editor.document);
    const next = structuredClone(editor.document);
    let target = next;
    for (const part of path.slice(0, -1)) {
        if (target[part] === undefined) target[part] = typeof part === "number" ? [] : {};
        target = target[part];
    }
    const last = path[path.length - 1];
    if (value === undefined) delete target[last];
    else target[last] = value;

    const key = path.join("/");
    const now = performance.now();
    const sameDrag = options.continuous && key === editor.lastEdit.path &&
        now - editor.lastEdit.time < 1000;
    if (!sameDrag) editor.undoTexts.push(editor.text);
    editor.lastEdit = options.continuous ? { path: key, time: now } : { path: "", time: 0 };
    const sceneWasCurrent = editor.session && editor.sceneText === editor.text;
    editor.document = next;
    editor.text = textOf(next);
    // The panel is drawn again when the edit changes its shape (names, types, lists, keys
    // given or left out); a plain value keeps its control, and the focus.
    const structural = ["name", "type", "warps"].includes(String(last)) || value === undefined ||
        before === undefined ||
        (Array.isArray(value) && (!Array.isArray(before) || value.length !== before.length ||
                                  value.some((entry) => typeof entry === "object")));
    // A colour changes what is drawn, never the particles: it changes in place, at once, in a
    // scene built from the document just before; everything else rebuilds and replays.
    if (sceneWasCurrent && isColourEdit(path, value)) {
        await editor.building;
        if (editor.session.setColour(next.emitters[path[1]].name, last, value)) {
            editor.sceneText = editor.text;
            editor.session.frame();
            draw();
        } else {
            await rebuild(editor.text);
        }
    } else {
        await rebuild(editor.text);
    }
    if (structural || document.activeElement === document.body) renderPanel();
    updateButtons();
}

function isColourEdit(path, value) {
    return path.length === 3 && path[0] === "emitters" &&
        (path[2] === "start_color" || path[2] === "end_color") && Array.isArray(value) &&
        value.length === 3 && value.every((c) => Number.isInteger(c) && c >= 0 && c <= 255);
}

async function undo() {
    const text = editor.undoTexts.pop();
    if (text === undefined) return;
    editor.text = text;
    editor.document = JSON.parse(text);
    editor.lastEdit = { path: "", time: 0 };
    await rebuild(text);
    renderPanel();
    updateButtons();
}

function namesOf(documentObject) {
    const warps = (documentObject?.warps ?? []).map((w) => w.name).filter(Boolean);
    const emitters = (documentObject?.emitters ?? []).map((e) => e.name).filter(Boolean);
    const attractors = (documentObject?.warps ?? [])
        .filter((w) => w.type === "point_attractor").map((w) => w.name);
    return { warps, emitters, attractors };
}

function renderPanel() {
    page.panel.replaceChildren();
    const doc = editor.document;
    if (!doc || typeof doc !== "object" || !editor.form) {
        page.panel.append(element("p", "hint", "Fix the file to edit it here."));
        return;
    }
    const names = namesOf(doc);
    const topSchema = editor.form.resolve(editor.schema);
    for (const listName of ["emitters", "warps"]) {
        const listSchema = editor.form.resolve(topSchema.properties?.[listName] ?? {});
        const section = element("section", "list");
        section.id = "list-" + listName;
        section.append(element("h2", null, listName === "emitters" ? "Emitters" : "Warps"));
        (doc[listName] ?? []).forEach((object, index) => {
            const details = element("details", "object");
            details.open = true;
            details.dataset.name = object.name ?? "";
            const summary = element("summary", null, `${object.name ?? "?"} (${object.type ?? "?"})`);
            const remove = button("remove", "Remove " + (object.name ?? "this"), (event) => {
                event.preventDefault();
                const list = doc[listName].filter((_, i) => i !== index);
                edit([listName], list);
            });
            summary.append(" ", remove);
            details.append(summary);
            const branch = editor.form.branchFor(listSchema.items ?? {}, object);
            editor.form.renderObject(details, branch, object, [listName, index], names);
            section.append(details);
        });
        const types = editor.form.typeNames(listSchema.items ?? {});
        if (types.length) {
            const add = element("select", "add-object");
            add.append(new Option(`add ${listName === "emitters" ? "an emitter" : "a warp"}…`, ""));
            for (const type of types) add.append(new Option(type));
            add.addEventListener("change", () => {
                if (!add.value) return;
                const taken = new Set((doc[listName] ?? []).map((o) => o.name));
                let n = 1;
                while (taken.has(`${add.value}_${n}`)) n++;
                const object = editor.form.skeleton(listSchema, add.value, `${add.value}_${n}`);
                edit([listName], [...(doc[listName] ?? []), object]);
            });
            section.append(add);
        }
        page.panel.append(section);
    }
}

function updateButtons() {
    page.undo.disabled = editor.undoTexts.length === 0;
    page.play.textContent = editor.playing ? "Pause" : "Play";
}

function draw() {
    if (!editor.session) {
        context.fillStyle = "#000";
        context.fillRect(0, 0, WIDTH, HEIGHT);
        page.status.textContent = "";
        return;
    }
    editor.session.paint(context);
    page.status.textContent = editor.session.status();
    page.times.textContent =
        `step ${editor.session.stepMs.toFixed(2)} ms, draw ${editor.session.drawMs.toFixed(2)} ms, ` +
        `${editor.session.particleCount()} particles`;
}

function frame() {
    editor.session.frame();
    draw();
}

function loop(now) {
    if (editor.session && editor.playing) {
        let ticks = 0;
        while (now - editor.lastTick >= TICK_MS && ticks < MAX_CATCH_UP_TICKS) {
            editor.session.tick();
            editor.lastTick += TICK_MS;
            ticks++;
        }
        if (now - editor.lastTick >= TICK_MS) editor.lastTick = now;  // too far behind: skip
        if (now - editor.lastFrame >= FRAME_MS) {
            editor.lastFrame = now;
            frame();
        }
    }
    requestAnimationFrame(loop);
}

// The pointer in the canvas's own pixels, whatever the page's scale.
function pointerAt(event) {
    const box = page.canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * WIDTH) / box.width);
    const y = Math.floor(((event.clientY - box.top) * HEIGHT) / box.height);
    return [Math.min(Math.max(x, 0), WIDTH - 1), Math.min(Math.max(y, 0), HEIGHT - 1)];
}

function pressReturn() {
    if (!editor.session) return;
    editor.session.emit();
    if (!editor.playing) draw();
}

function pressSpace() {
    if (!editor.session) return;
    editor.session.space();
    if (!editor.playing) draw();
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
}

// The sprite sheets and masks an effect names, as paths relative to it.
function sheetPaths(text) {
    let parsed = null;
    try {
        parsed = JSON.parse(text);
    } catch {
        return [];  // the loader reports it
    }
    const paths = [];
    for (const emitter of Array.isArray(parsed?.emitters) ? parsed.emitters : []) {
        for (const path of [emitter?.sprites?.sheet, emitter?.sprites?.mask]) {
            if (typeof path === "string" && !paths.includes(path)) paths.push(path);
        }
    }
    return paths;
}

// Files chosen or dropped together: the effect file (the first .json) and the sheets it names,
// matched by their file names wherever the effect says they are.
async function openFiles(files) {
    const list = [...files];
    const effect = list.find((file) => file.name.endsWith(".json")) ?? list[0];
    if (!effect) return;
    const text = await effect.text();
    const sideFiles = new Map();
    for (const file of list) {
        if (file === effect) continue;
        const bytes = new Uint8Array(await file.arrayBuffer());
        sideFiles.set(file.name, bytes);
        for (const path of sheetPaths(text)) {
            if (path.split("/").pop() === file.name) sideFiles.set(path, bytes);
        }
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

function wireInput() {
    page.canvas.addEventListener("pointermove", (event) => {
        const [x, y] = pointerAt(event);
        editor.session?.pointer(x, y);
    });
    document.addEventListener("keydown", (event) => {
        const target = event.target;
        if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
            target instanceof HTMLTextAreaElement || target instanceof HTMLButtonElement) {
            return;
        }
        if (event.key === "Enter") {
            event.preventDefault();
            pressReturn();
        } else if (event.key === " ") {
            event.preventDefault();
            pressSpace();
        } else if (event.key === "z" && (event.ctrlKey || event.metaKey)) {
            event.preventDefault();
            undo();
        }
    });
    page.emit.addEventListener("click", pressReturn);
    page.blend.addEventListener("click", pressSpace);
    page.play.addEventListener("click", () => {
        editor.playing = !editor.playing;
        editor.lastTick = editor.lastFrame = performance.now();
        updateButtons();
    });
    page.step.addEventListener("click", () => {
        if (!editor.session) return;
        editor.playing = false;
        updateButtons();
        editor.session.tick();
        frame();
    });
    page.restart.addEventListener("click", async () => {
        if (!editor.text) return;
        const current = editor.session;
        editor.session = null;
        current?.dispose();
        await rebuild(editor.text, { replay: false });
    });
    page.undo.addEventListener("click", undo);
    page.save.addEventListener("click", save);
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
    page.gallery.addEventListener("change", () => {
        if (page.gallery.value) openGalleryEffect(page.gallery.value);
    });
}

async function start() {
    wireInput();
    draw();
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
    editor.lastTick = editor.lastFrame = performance.now();
    requestAnimationFrame(loop);
    document.body.dataset.ready = "true";
}

// For the browser test and for people at the console: the running session and the document.
globalThis.nimbrel = {
    get session() { return editor.session; },
    get document() { return editor.document; },
    get text() { return editor.text; },
    get fileName() { return editor.fileName; },
    built: () => editor.building,
    openDocument,
    edit,
    undo,
    setPlaying(playing) {
        editor.playing = playing;
        editor.lastTick = editor.lastFrame = performance.now();
        updateButtons();
    },
};

start().catch((error) => {
    showError("The page could not start: " + error.message);
    console.error(error);
});
