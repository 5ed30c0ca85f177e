// The effect editor in a real browser: the system's Chromium, headless, driven through
// puppeteer-core against the page served on 127.0.0.1.
//
//   node tests/web/browser_test.mjs SITE NATIVE_SIM
//
// SITE is the built page (build/web, script/web --build-only), NATIVE_SIM the native nimbrel-sim
// that the page's particles are held to. Chromium is found as tests/web/chromium.mjs says;
// without one the test fails, saying so. Any error in the browser's console fails it too. With NIMBREL_EDITOR_PICTURE=FILE it also saves a picture of
// the editor (the README's, docs/web/editor.png).
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { launchChromium, serve } from "./chromium.mjs";

const [siteArgument, simArgument] = process.argv.slice(2);
if (!siteArgument || !simArgument) {
    console.error("usage: node tests/web/browser_test.mjs SITE NATIVE_SIM");
    process.exit(2);
}
const site = resolve(siteArgument);
const nativeSim = resolve(simArgument);
// Node.js 18 (Debian's) has no import.meta.dirname.
const root = fileURLToPath(new URL("../..", import.meta.url));
const work = mkdtempSync(join(tmpdir(), "nimbrel-browser-"));

let browser;
let page;
let server;
let address;
const consoleErrors = [];
const dialogs = [];
let dialogAnswer = (dialog) => {
    dialogs.push(dialog.message());
    return true;
};

before(async () => {
    ({ server, address } = await serve(site));
    browser = await launchChromium(work);
    page = await browser.newPage();
    await page.setViewport({ width: 1600, height: 1000 });
    page.on("console", (message) => {
        if (message.type() === "error") consoleErrors.push(message.text());
    });
    page.on("pageerror", (error) => consoleErrors.push(String(error)));
    page.on("requestfailed", (request) => consoleErrors.push("request failed: " + request.url()));
    // Opening another effect over unsaved edits asks first; the tests say yes unless they
    // answer otherwise.
    page.on("dialog", (dialog) => (dialogAnswer(dialog) ? dialog.accept() : dialog.dismiss()));
    await page.goto(address, { waitUntil: "load" });
    await page.waitForFunction(() => document.body.dataset.ready === "true", { timeout: 30000 });
    // The test steps the scene itself.
    await page.evaluate(() => globalThis.nimbrel.setPlaying(false));
});

after(async () => {
    await browser?.close();
    server?.kill();
    rmSync(work, { recursive: true, force: true });
});

// Moves the real pointer to the canvas's own pixel (x, y), whatever the page's scale.
async function pointTo(x, y) {
    const point = await scenePoint(x, y);
    await page.mouse.move(point.x, point.y);
}

async function pixelAt(x, y) {
    return page.$eval("#scene", (canvas, x, y) =>
        [...canvas.getContext("2d").getImageData(x, y, 1, 1).data.slice(0, 3)], x, y);
}

async function stepOnce() {
    await page.click("#step");
    await settled();
}

// Every edit built, nothing under way in the worker, the canvas showing its latest picture.
async function settled() {
    await page.evaluate(() => globalThis.nimbrel.settled());
}

const count = () => page.evaluate(() => globalThis.nimbrel.particleCount());
const ticks = () => page.evaluate(() => globalThis.nimbrel.ticks());

// Sets an input's value as typing would, and lets it report the change.
async function typeInto(selector, value) {
    await page.$eval(selector, (input, value) => {
        input.value = value;
        input.dispatchEvent(new Event("change", { bubbles: true }));
    }, value);
    await settled();
}

// Opens files through the page's file chooser and waits for the effect to be built.
async function openFiles(...paths) {
    const input = await page.$("#open-input");
    await input.uploadFile(...paths);
    const name = paths[0].split("/").pop();
    await page.waitForFunction((name) => globalThis.nimbrel.fileName === name, { timeout: 10000 }, name);
    await settled();
}

// The centre of an element, in the page's pixels.
async function centreOf(selector) {
    return page.$eval(selector, (node) => {
        const r = node.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
}

// A pointer drag from one place to another in a few moves.
async function dragMouse(from, to, steps = 6) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= steps; i++) {
        await page.mouse.move(from.x + ((to.x - from.x) * i) / steps,
                              from.y + ((to.y - from.y) * i) / steps);
        await new Promise((wake) => setTimeout(wake, 20));
    }
    await page.mouse.up();
    await settled();
}

// Where a scene pixel is on the page.
async function scenePoint(x, y) {
    const box = await page.$eval("#scene", (canvas) => {
        const r = canvas.getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height,
                 pixelsWide: canvas.width, pixelsHigh: canvas.height };
    });
    return { x: box.left + ((x + 0.5) * box.width) / box.pixelsWide,
             y: box.top + ((y + 0.5) * box.height) / box.pixelsHigh };
}

// Lines of two texts that differ, as [line number, before, after].
function changedLines(before, after) {
    const a = before.split("\n");
    const b = after.split("\n");
    const changed = [];
    for (let i = 0; i < Math.max(a.length, b.length); i++) {
        if (a[i] !== b[i]) changed.push([i + 1, a[i], b[i]]);
    }
    return changed;
}

// The file the page downloads on Save (Ctrl+S when key is true).
async function saveFromPage({ key = false } = {}) {
    const downloads = mkdtempSync(join(work, "downloads-"));
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    if (key) {
        await page.focus("#scene");
        await page.keyboard.down("Control");
        await page.keyboard.press("s");
        await page.keyboard.up("Control");
    } else {
        await page.click("#save");
    }
    let saved = null;
    for (let i = 0; i < 100 && !saved; i++) {
        await new Promise((wake) => setTimeout(wake, 100));
        saved = readdirSync(downloads).find((name) => name.endsWith(".json")) ?? null;
    }
    assert.ok(saved, "no file was downloaded");
    return join(downloads, saved);
}

// Plays the page's session script natively on the effect file; returns the dump, and leaves
// the picture of one more frame (the page's last frame came after its last tick) for
// pixelsDifferingFromNative.
const nativePicture = join(work, "native.png");
function playNatively(effectPath, script) {
    const scriptPath = join(work, "session.sim");
    writeFileSync(scriptPath, script + `dump\nframe\npng ${nativePicture}\n`);
    return execFileSync(nativeSim, ["--effect", effectPath, scriptPath], { encoding: "utf8" });
}

// How many RGBA bytes of the canvas differ from the native runner's last picture.
async function pixelsDifferingFromNative() {
    return page.evaluate(async (bytes) => {
        const canvas = document.getElementById("scene");
        const { width, height } = canvas;
        const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)]),
            { colorSpaceConversion: "none", premultiplyAlpha: "none" });
        if (bitmap.width !== width || bitmap.height !== height) return -1;
        const scratch = new OffscreenCanvas(width, height).getContext("2d");
        scratch.drawImage(bitmap, 0, 0);
        const expected = scratch.getImageData(0, 0, width, height).data;
        const shown = canvas.getContext("2d").getImageData(0, 0, width, height).data;
        let count = 0;
        for (let i = 0; i < shown.length; i++) count += shown[i] !== expected[i] ? 1 : 0;
        return count;
    }, [...readFileSync(nativePicture)]);
}

// Pictures of the page for people to look at (build/browser-shots/).
const shots = join(root, "build", "browser-shots");
mkdirSync(shots, { recursive: true });
const shot = (name) => page.screenshot({ path: join(shots, name + ".png") });

const pointer = { x: 500, y: 300 };
const water = JSON.parse(readFileSync(join(root, "effects/water.json"), "utf8"));
const waterEmitter = water.emitters[0];

test("Water: particles emitted with Return show the start colour below the pointer", async () => {
    await pointTo(pointer.x, pointer.y);
    await stepOnce();  // a frame puts the emitter below the pointer
    await page.focus("#scene");
    for (let i = 0; i < 30; i++) await page.keyboard.press("Enter");
    await stepOnce();  // one tick moves them by less than a pixel; the frame draws them
    assert.equal(await count(), 30);
    // The emitter follows the pointer with its offset; the particles are still in its pixel.
    const [dx, dy] = waterEmitter.follow_pointer.offset;
    assert.deepEqual(await pixelAt(pointer.x + dx, pointer.y + dy), waterEmitter.start_color);
    // The status line shows the step's and the frame's real times.
    assert.match(await page.$eval("#status-line", (line) => line.textContent),
                 /^30, X:500, Y:300, Sim:\d+\.\d\dms, Draw:\d+\.\d\dms/);
});

test("an edited start colour shows at once, on the same particles", async () => {
    const picker = 'input[type=color][data-path="emitters/0/start_color"]';
    await page.waitForSelector(picker);
    await page.$eval(picker, (input) => {
        input.value = "#ff8000";
        input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await settled();
    const [dx, dy] = waterEmitter.follow_pointer.offset;
    assert.deepEqual(await pixelAt(pointer.x + dx, pointer.y + dy), [255, 128, 0]);
    assert.equal(await count(), 30);
    // The Space key toggles blending, and the scene keeps its particles.
    await page.focus("#scene");
    await page.keyboard.press("Space");
    await stepOnce();
    assert.match(await page.$eval("#status-line", (line) => line.textContent), /^30, X:500, Y:300,/);
});

test("the saved effect passes --check, changes one line, and plays in nimbrel-sim as in the page",
     async () => {
    const savedPath = await saveFromPage({ key: true });
    const savedText = readFileSync(savedPath, "utf8");
    assert.deepEqual(JSON.parse(savedText).emitters[0].start_color, [255, 128, 0]);
    // Only the edited colour's line differs from the gallery's file.
    const changed = changedLines(readFileSync(join(root, "effects/water.json"), "utf8"), savedText);
    assert.equal(changed.length, 1, JSON.stringify(changed));
    assert.match(changed[0][2], /"start_color": \[255, 128, 0\]/);
    const check = spawnSync(nativeSim, ["--check", savedPath], { encoding: "utf8" });
    assert.equal(check.status, 0, "nimbrel-sim --check refused the saved file: " + check.stderr);

    const { script, dump } = await page.evaluate(async () => ({
        script: await globalThis.nimbrel.script(),
        dump: await globalThis.nimbrel.dump(),
    }));
    const native = playNatively(savedPath, script);
    assert.match(dump, /^particles 30\n/);
    assert.equal(native, dump, "the native runner's dump differs from the page's");
    // And the canvas shows the native runner's picture, pixel for pixel.
    assert.equal(await pixelsDifferingFromNative(), 0);
});

test("warp lists edit in the panel; a document that does not load keeps the scene; undo, redo",
     async () => {
    const warps = () => page.evaluate(() => globalThis.nimbrel.document.emitters[0].warps.length);
    const addWarp = async (name) => {
        await page.select("#field-emitters-0-warps .add-name", name);
        await settled();
    };
    const listed = waterEmitter.warps.length;
    const errorShown = () => page.$eval("#load-error", (box) => (box.hidden ? "" : box.textContent));
    await addWarp("Wall4");
    assert.equal(await warps(), listed + 1);
    assert.equal(await errorShown(), "");
    // One more than the emitter's warp_capacity: the loader refuses it, the scene plays on.
    assert.equal(listed + 1, waterEmitter.warp_capacity);
    await addWarp("Repel_IP");
    assert.match(await errorShown(), /^water\.json:\d+:\d+: \/emitters\/0\/warps/);
    // The text view marks the error on its line.
    await page.click("#tab-text");
    await page.waitForSelector("#text-view .cm-lint-marker-error");
    await page.click("#tab-panel");
    assert.equal(await count(), 30);
    await page.click("#undo");
    await settled();
    assert.equal(await errorShown(), "");
    assert.equal(await warps(), listed + 1);
    await page.focus("#scene");
    await page.keyboard.down("Control");
    await page.keyboard.press("z");
    await page.keyboard.up("Control");
    await settled();
    assert.equal(await warps(), listed);
    await page.click("#redo");
    await settled();
    assert.equal(await warps(), listed + 1);
    await page.click("#undo");
    await settled();
    assert.equal(await warps(), listed);
    assert.equal(await count(), 30);
});

test("a long session replays whole after an edit, in the worker; seek goes anywhere", async () => {
    await page.evaluate(() => globalThis.nimbrel.run(3001));
    await settled();
    const before = await ticks();
    assert.ok(before > 3001, String(before));
    await typeInto('[data-path="emitters/0/lifetime"]', "5000");
    // The edited effect replays the whole take: the same tick, the same 30 particles.
    assert.equal(await ticks(), before);
    assert.equal(await count(), 30);
    assert.match(await page.$eval("#elapsed", (e) => e.textContent), new RegExp(`^${before} steps · `));
    // Back to tick 1 (the emits came before it), then forward again through the take: each
    // place is the native runner's at that tick.
    const fileText = await page.evaluate(() => globalThis.nimbrel.text);
    const effectPath = join(work, "water-edited.json");
    writeFileSync(effectPath, fileText);
    const seekAndCompare = async (tick) => {
        await page.evaluate((tick) => globalThis.nimbrel.seek(tick), tick);
        await settled();
        assert.equal(await ticks(), tick);
        const { script, dump } = await page.evaluate(async () => ({
            script: await globalThis.nimbrel.scriptHere(),
            dump: await globalThis.nimbrel.dump(),
        }));
        assert.equal(playNatively(effectPath, script), dump, `at tick ${tick}`);
    };
    // From the start, from a saved state (1990 is past a kept point), and forwards.
    const seekStart = () => page.evaluate(() => globalThis.nimbrel.seekStart());
    await seekAndCompare(1);
    assert.equal(await seekStart(), 0);
    await seekAndCompare(1990);
    assert.equal(await seekStart(), 1750);
    await seekAndCompare(2600);
    assert.equal(await seekStart(), 2500);
    // A Return at tick 1000 cuts the take there: the states kept beyond it are forgotten.
    await seekAndCompare(1000);
    await page.focus("#scene");
    await page.keyboard.press("Enter");
    await seekAndCompare(1700);
    assert.equal(await seekStart(), 1000);  // not 1500: that state was of the cut future
    assert.equal(await count(), 31);
    await seekAndCompare(1600);
    assert.equal(await seekStart(), 1500);  // the new future's
    await seekAndCompare(1200);
    assert.equal(await seekStart(), 1000);
    // The seek bar, driven by keys as a user would: End goes to the take's end.
    await page.focus("#seek");
    await page.keyboard.press("End");
    await settled();
    assert.equal(await ticks(), 1700);
});

test("the timeline's keys: P plays and pauses, . steps, the paused state shows", async () => {
    await page.focus("#scene");
    const start = await ticks();
    await page.keyboard.press(".");
    await settled();
    assert.equal(await ticks(), start + 1);
    assert.equal(await page.$eval("#paused-badge", (b) => b.hidden), false);
    await page.keyboard.press("p");
    await page.waitForFunction(() => document.getElementById("play").textContent === "Pause");
    assert.equal(await page.$eval("#paused-badge", (b) => b.hidden), true);
    await page.waitForFunction((start) => globalThis.nimbrel.ticks().then((t) => t > start + 3),
                               {}, start);
    await page.keyboard.press("p");
    await page.waitForFunction(() => document.getElementById("play").textContent === "Play");
    await settled();
});

test("an effect opened with its sprite sheets draws them as the native runner does", async () => {
    // Four sheets (8 and 16 bits, a palette, grey) with every level of transparency, named by
    // paths in another folder: the page finds them by their file names.
    const effect = join(root, "tests/web/effects/sprite_sheet.json");
    const sheets = JSON.parse(readFileSync(effect, "utf8")).emitters
        .map((emitter) => resolve(root, "tests/web/effects", emitter.sprites.sheet));
    await openFiles(effect, ...sheets);
    await pointTo(400, 300);
    await stepOnce();
    await page.focus("#scene");
    for (let i = 0; i < 3; i++) await page.keyboard.press("Enter");
    for (let i = 0; i < 4; i++) await stepOnce();
    const { script, dump } = await page.evaluate(async () => ({
        script: await globalThis.nimbrel.script(),
        dump: await globalThis.nimbrel.dump(),
    }));
    assert.equal(playNatively(effect, script), dump);
    assert.ok(dump.split("\n").length > 200, "the sheets' emitters emitted too little");
    assert.equal(await pixelsDifferingFromNative(), 0);

    // Every scene is made in the worker's one instance: opened again without its sheets, the
    // effect finds none of the last one's files, and says which it misses.
    const input = await page.$("#open-input");
    await input.uploadFile(effect);
    await page.waitForFunction(() => {
        const box = document.getElementById("load-error");
        return !box.hidden && box.textContent.startsWith("sprite_sheet.json:");
    }, { timeout: 10000 });
    const message = await page.$eval("#load-error", (box) => box.textContent);
    assert.match(message, /^sprite_sheet\.json:5:\d+: \/emitters\/0\/sprites\/sheet: cannot load/, message);
    assert.match(message, /web_sprite_sheet_rgba\.png: cannot open/, message);
});

test("a heavy particle-forces effect: the page answers while an edit replays, and cancel stops it",
     async () => {
    const effect = join(root, "tests/web/effects/heavy_forces.json");
    await openFiles(effect);
    await page.evaluate(() => globalThis.nimbrel.run(400));
    await settled();
    assert.equal(await count(), 14000);
    // A gravity edit: the whole take (400 ticks of 14,000 particles pushing each other apart, near the most a step may cost)
    // replays in the worker.
    await page.$eval('[data-path="warps/0/acceleration/1"]', (input) => {
        input.value = "0.08";
        input.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await page.waitForSelector("#progress:not([hidden])", { timeout: 10000 });
    // The page answers meanwhile: a search filters the panel, the play button toggles.
    await page.type("#search", "grav");
    await page.waitForFunction(() =>
        [...document.querySelectorAll("#panel .setting:not([hidden])")].length > 0);
    await page.click("#play");
    await page.waitForFunction(() => document.getElementById("play").textContent === "Pause");
    await page.click("#play");
    await page.$eval("#search", (input) => {
        input.value = "";
        input.dispatchEvent(new Event("input"));
    });
    assert.equal(await page.evaluate(() => globalThis.nimbrel.busy()), true);
    await shot("heavy-replay");
    await page.click("#cancel");
    await settled();
    const reached = await ticks();
    assert.ok(reached < 400, `the replay ran to ${reached} ticks`);
    assert.match(await page.$eval("#progress-text", (t) => t.textContent), /^Replaying \d+ of 400 steps/);
    assert.equal(await page.$eval("#progress", (p) => p.hidden), true);
});

test("gizmos: dragging an emitter's handle and a warp's range edits them, the panel follows",
     async () => {
    // A picture of 1280 by 720: the canvas takes the effect's size, the handles follow it.
    const effect = join(root, "tests/web/effects/gizmos.json");
    await openFiles(effect);
    assert.deepEqual(await page.$eval("#scene", (c) => [c.width, c.height]), [1280, 720]);
    const fire = JSON.parse(readFileSync(effect, "utf8"));
    const [x, y] = fire.emitters[0].position;
    await dragMouse(await scenePoint(x, y), await scenePoint(x - 100, y - 60));
    const moved = await page.evaluate(() => globalThis.nimbrel.document.emitters[0].position);
    assert.ok(Math.abs(moved[0] - (x - 100)) <= 2 && Math.abs(moved[1] - (y - 60)) <= 2, String(moved));
    assert.equal(Number(await page.$eval('[data-path="emitters/0/position/0"]', (i) => i.value)), moved[0]);
    // The ring's radius handle sits on its right.
    const radius = fire.emitters[0].outer_radius;
    await dragMouse(await scenePoint(moved[0] + radius, moved[1]),
                    await scenePoint(moved[0] + radius + 40, moved[1]));
    const grown = await page.evaluate(() => globalThis.nimbrel.document.emitters[0].outer_radius);
    assert.ok(Math.abs(grown - (radius + 40)) <= 2, String(grown));
    await shot("gizmos");
    // One drag is one undo step.
    await page.click("#undo");
    await settled();
    assert.equal(await page.evaluate(() => globalThis.nimbrel.document.emitters[0].outer_radius), radius);
    // The heading range's "to" end, turned towards -0.3 radians.
    const [, to] = fire.emitters[0].angle;
    const at = (angle, distance) => scenePoint(moved[0] + distance * Math.cos(angle),
                                               moved[1] + distance * Math.sin(angle));
    await dragMouse(await at(to, 48), await at(-0.3, 48));
    const angle = await page.evaluate(() => globalThis.nimbrel.document.emitters[0].angle);
    assert.equal(angle[0], fire.emitters[0].angle[0]);
    assert.ok(Math.abs(angle[1] - -0.3) < 0.05, String(angle));
    // Both: the settings and the text side by side, the text following the drags.
    await page.click("#tab-both");
    assert.deepEqual(await page.evaluate(() => [document.getElementById("panel").hidden,
                                                document.getElementById("text-view").hidden]),
                     [false, false]);
    assert.match(await page.$eval("#text-view .cm-content", (c) => c.textContent),
                 new RegExp(`"angle": \\[-2\\.4, ${angle[1]}\\]`));
    await shot("both");
    await page.click("#tab-panel");
});

test("solo and mute leave emitters out of the scene, not the file; live counts per emitter",
     async () => {
    const effect = join(root, "tests/web/effects/gizmos.json");
    await openFiles(effect);
    const live = () => page.$$eval("#panel .live-count", (all) => all.map((c) => parseInt(c.textContent)));
    await page.evaluate(() => globalThis.nimbrel.run(60));
    await settled();
    const [flames, embers] = await live();
    assert.ok(flames > 0 && embers > 0, `${flames}, ${embers}`);
    await page.click('#panel details.object[data-name="Embers"] button.mute');
    await settled();
    assert.deepEqual((await live()).map((n) => n > 0), [true, false]);
    await page.click('#panel details.object[data-name="Embers"] button.solo');
    await settled();
    assert.deepEqual((await live()).map((n) => n > 0), [false, false]);
    await page.click('#panel details.object[data-name="Embers"] button.mute');
    await settled();
    assert.deepEqual((await live()).map((n) => n > 0), [false, true]);
    assert.equal(readFileSync(await saveFromPage(), "utf8"), readFileSync(effect, "utf8"));
    await page.click('#panel details.object[data-name="Embers"] button.solo');
    await settled();
});

test("a fire from nothing, by dragging: new emitter, gradient stops, size curve, scrubbing",
     async () => {
    await page.click("#new");
    await page.waitForFunction(() => globalThis.nimbrel.fileName === "effect.json");
    await settled();
    await page.select("#list-emitters .add-object", "ring");
    await settled();
    // It shows something at once.
    await page.evaluate(() => globalThis.nimbrel.run(20));
    await settled();
    assert.ok(await count() > 50, "a new emitter emits");
    // A gradient: a click on the bar adds a stop, a drag moves it, the picker colours it.
    const bar = '[id="field-emitters-0-gradient"] .gradient-bar';
    await page.waitForSelector(bar);
    const box = await page.$eval(bar, (b) => {
        const r = b.getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    await page.mouse.click(box.left + box.width * 0.5, box.top + box.height / 2);
    await settled();
    let gradient = await page.evaluate(() => globalThis.nimbrel.document.emitters[0].gradient);
    assert.equal(gradient.length, 3, JSON.stringify(gradient));
    const stop = `${bar} .stop[data-index="1"]`;
    await dragMouse(await centreOf(stop), { x: box.left + box.width * 0.3, y: box.top + box.height + 4 });
    gradient = await page.evaluate(() => globalThis.nimbrel.document.emitters[0].gradient);
    assert.ok(Math.abs(gradient[1].at - 0.3) < 0.03, JSON.stringify(gradient));
    await page.$eval('[id="field-emitters-0-gradient"] input[type=color]', (input) => {
        input.value = "#ff6010";
        input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await page.$eval('[id="field-emitters-0-gradient"] input[type=range]', (input) => {
        input.value = "128";
        input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await settled();
    gradient = await page.evaluate(() => globalThis.nimbrel.document.emitters[0].gradient);
    assert.deepEqual([gradient[1].color, gradient[1].alpha], [[255, 96, 16], 128]);
    // The size curve: drag its point up.
    const sizePoint = '[id="field-emitters-0-size"] .curve-point';
    await page.waitForSelector(sizePoint);
    const from = await centreOf(sizePoint);
    await dragMouse(from, { x: from.x + 30, y: from.y - 40 });
    const size = await page.evaluate(() => globalThis.nimbrel.document.emitters[0].size);
    assert.ok(size && size[0].value > 1, JSON.stringify(size));
    // A number scrubs when its label is dragged sideways.
    const speedBefore = await page.evaluate(() => globalThis.nimbrel.document.emitters[0].speed);
    const label = await centreOf('label[for="field-emitters-0-speed"]');
    await dragMouse(label, { x: label.x + 40, y: label.y });
    const speedAfter = await page.evaluate(() => globalThis.nimbrel.document.emitters[0].speed);
    assert.ok(speedAfter > speedBefore, `${speedBefore} -> ${speedAfter}`);
    await page.evaluate(() => globalThis.nimbrel.setPlaying(true));
    await new Promise((wake) => setTimeout(wake, 1500));
    await page.evaluate(() => globalThis.nimbrel.setPlaying(false));
    await settled();
    await shot("fire-from-nothing");
    const savedPath = await saveFromPage();
    const check = spawnSync(nativeSim, ["--check", savedPath], { encoding: "utf8" });
    assert.equal(check.status, 0, check.stderr);
});

test("saving keeps the text of every value nobody edited", async () => {
    const original = '{\n  "nimbrel_effect": 1,\n  "warps": [\n' +
        '    {"name": "Down", "type": "field", "acceleration": [-0, 1.0000000596046447753906249999]}\n' +
        '  ],\n  "emitters": [\n    {"name": "A", "type": "spot", "capacity": 100, "lifetime": 40,\n' +
        '     "speed": 0.30000001192092896, "speed_spread": 1e-1, "emit_count": 3,\n' +
        '     "warps": ["Down"]}\n  ]\n}\n';
    const path = join(work, "exact.json");
    writeFileSync(path, original);
    await openFiles(path);
    // An untouched save is byte-identical.
    assert.equal(readFileSync(await saveFromPage(), "utf8"), original);
    // One edit: the emit count. Only its line changes, and the rest keeps its text.
    await typeInto('[data-path="emitters/0/emit_count"]', "5");
    const saved = readFileSync(await saveFromPage(), "utf8");
    const changed = changedLines(original, saved);
    assert.deepEqual(changed.map(([line]) => line), [8]);
    assert.equal(changed[0][2], '     "speed": 0.30000001192092896, "speed_spread": 1e-1, "emit_count": 5,');
    // An edited float is written as the float the panel showed.
    assert.equal(await page.$eval('[data-path="warps/0/acceleration/1"]', (i) => i.value), "1");
    await typeInto('[data-path="warps/0/acceleration/0"]', "0.1");
    assert.match(await page.evaluate(() => globalThis.nimbrel.text),
                 /"acceleration": \[0\.1, 1\.0000000596046447753906249999\]/);
});

test("renaming a warp renames it where emitters use it; unknown keys can be fixed", async () => {
    await page.select("#gallery", "water.json");
    await page.waitForFunction(() => globalThis.nimbrel.fileName === "water.json");
    await settled();
    assert.ok(dialogs.length >= 1, "no warning before the edits were lost");
    const gravity = water.warps.findIndex((warp) => warp.name === "Gravity");
    await typeInto(`[data-path="warps/${gravity}/name"]`, "Weight");
    const doc = await page.evaluate(() => globalThis.nimbrel.document);
    assert.ok(doc.emitters[0].warps.includes("Weight") && !doc.emitters[0].warps.includes("Gravity"));
    assert.equal(await page.$eval("#load-error", (box) => box.hidden), true);
    // A misspelt key: shown with the key it most likely means, renamed in one click.
    const text = await page.evaluate(() => globalThis.nimbrel.text);
    const misspelt = join(work, "misspelt.json");
    writeFileSync(misspelt, text.replace('"lifetime"', '"lifetme"'));
    await openFiles(misspelt);
    await page.waitForSelector(".unknown-keys");
    const rename = await page.$$eval(".unknown-keys button", (all) => all.map((b) => b.textContent));
    assert.ok(rename.includes("rename to lifetime"), rename.join());
    await page.click(".unknown-keys button");
    await settled();
    assert.equal(await page.$eval("#load-error", (box) => box.hidden), true);
    assert.ok(await page.evaluate(() => globalThis.nimbrel.text.includes('"lifetime"')));
    assert.equal(await page.$(".unknown-keys"), null);
});

test("badly shaped and oversized files: messages, no exceptions", async () => {
    const shapes = [
        '{"nimbrel_effect": 1, "emitters": [5, {"name": 3, "type": [], "warps": {}}], "warps": {}}',
        '{"nimbrel_effect": 1, "emitters": {"a": 1}}',
        "[1, 2]",
        '{"nimbrel_effect": 1, "emitters": [{"name": "A", "type": "spot", "capacity": 1, ' +
            '"lifetime": 1, "position": "here", "angle": [null, {}], "gradient": [1], "size": {}}]}',
    ];
    for (const [index, text] of shapes.entries()) {
        const path = join(work, `shape${index}.json`);
        writeFileSync(path, text);
        await openFiles(path);
        assert.equal(await page.$eval("#load-error", (box) => box.hidden), false, text);
    }
    // A dropped file above the limit is refused before it is read.
    await page.evaluate(() => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array((1 << 20) + 1)], "huge.json"));
        document.body.dispatchEvent(
            new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => document.getElementById("load-error").textContent.includes("not read"));
    assert.match(await page.$eval("#load-error", (box) => box.textContent), /^huge\.json: 1,048,577 bytes/);
    assert.deepEqual(consoleErrors, []);
});

test("a file of 2,000 emitters that name each other opens at once; the panel grows linearly",
     async () => {
    const emitters = Array.from({ length: 2000 }, (_, i) =>
        ({ name: `E${i}`, type: "spot", capacity: 1, lifetime: 1, child: `E${(i + 1) % 2000}` }));
    const path = join(work, "many.json");
    writeFileSync(path, JSON.stringify({ nimbrel_effect: 1, emitters }, null, 1));
    const start = Date.now();
    await openFiles(path);
    const elements = await page.evaluate(() => document.querySelectorAll("#panel *").length);
    assert.ok(elements < 8 * 2000, `${elements} elements`);
    assert.equal(await page.$$eval("#panel details.object", (all) => all.length), 2000);
    // Opening one shows its settings with the shared list of names.
    await page.click('#panel details.object[data-name="E7"] > summary', { offset: { x: 12, y: 8 } });
    assert.equal(await page.$eval('[data-path="emitters/7/child"]', (i) => i.getAttribute("list")),
                 "names-emitters");
    assert.ok(Date.now() - start < 20000);
});

test("keyboard and screen readers: every control named, focus kept after typing and Tab", async () => {
    await page.select("#gallery", "fireworks.json");
    await page.waitForFunction(() => globalThis.nimbrel.fileName === "fireworks.json");
    await settled();
    const unnamed = await page.evaluate(() => {
        const nameOf = (node) => node.getAttribute("aria-label") || node.labels?.[0]?.textContent ||
            (node.tagName === "BUTTON" ? node.textContent.trim() : "") || node.title;
        return [...document.querySelectorAll("input, select, button, [role=slider], textarea")]
            .filter((node) => !node.hidden && node.type !== "file" && !nameOf(node))
            .map((node) => node.outerHTML.slice(0, 120));
    });
    assert.deepEqual(unnamed, []);
    // Fireworks has more objects than the panel opens at once: open the first emitter first.
    const first = '#panel details.object[data-list="emitters"][data-index="0"]';
    if (!(await page.$eval(first, (details) => details.open))) {
        await page.click(`${first} > summary`, { offset: { x: 4, y: 4 } });
    }
    const field = '[data-path="emitters/0/capacity"]';
    await page.waitForSelector(field);
    await page.click(field, { clickCount: 3 });
    await page.keyboard.type("5000");
    await page.keyboard.press("Tab");
    await settled();
    const focused = await page.evaluate(() => document.activeElement?.dataset.path ?? document.activeElement?.tagName);
    assert.notEqual(focused, "BODY");
    assert.ok(focused && focused !== "emitters/0/capacity", String(focused));
    assert.equal(await page.evaluate(() => globalThis.nimbrel.document.emitters[0].capacity), 5000);
    // Muted texts keep a contrast of 4.5:1 or more on the panel.
    const ratios = await page.evaluate(() => {
        const luminance = (css) => {
            const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((c) => {
                c /= 255;
                return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
            });
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const background = luminance(getComputedStyle(document.getElementById("panel")).backgroundColor);
        const more = document.querySelector("#panel details.more");
        more.fill();
        more.open = true;
        return [".setting.absent .setting-name", ".unit", ".more > summary", ".group > summary",
                ".live-count"].map((selector) => {
            const node = document.querySelector(selector);
            if (!node) return [selector, 0];
            const l = luminance(getComputedStyle(node).color);
            return [selector, (Math.max(l, background) + 0.05) / (Math.min(l, background) + 0.05)];
        });
    });
    for (const [selector, ratio] of ratios) assert.ok(ratio >= 4.5, `${selector}: ${ratio.toFixed(2)}`);
});

test("on a phone's screen the scene is shown, full width", async () => {
    await page.setViewport({ width: 390, height: 844 });
    await new Promise((wake) => setTimeout(wake, 300));
    const box = await page.$eval("#scene", (canvas) => canvas.getBoundingClientRect().toJSON());
    // The effect's own proportions (fireworks: 1280 by 720), at the screen's full width.
    assert.ok(box.width >= 360 && box.height >= box.width * 0.5, JSON.stringify(box));
    await shot("phone");
    await page.setViewport({ width: 1600, height: 1000 });
});

test("the server serves only the page, and only to its own names", async () => {
    const get = (path, host) => new Promise((resolveAnswer, reject) => {
        const url = new URL(path, address);
        const request = httpRequest({ host: url.hostname, port: url.port, path: url.pathname,
                                      headers: host ? { Host: host } : {} }, (response) => {
            response.resume();
            resolveAnswer(response.statusCode);
        });
        request.on("error", reject);
        request.end();
    });
    const port = new URL(address).port;
    assert.equal(await get("/index.html"), 200);
    assert.equal(await get("/index.html", `localhost:${port}`), 200);
    assert.equal(await get("/index.html", "attacker.example"), 421);
    assert.equal(await get("/index.html", `attacker.example:${port}`), 421);
    assert.equal(await get("/cmake/CMakeCache.txt"), 404);
    assert.equal(await get("/configure.log"), 404);
    assert.equal(await get("/effects/.copied"), 404);
});

test("a file that does not load, opened or dropped, shows the loader's error with its line",
     async () => {
    const cases = [
        { name: "wrong_kind.json", line: 4, path: "/emitters/0/lifetime",
          text: '{\n  "nimbrel_effect": 1,\n  "emitters": [\n' +
                '    {"name": "A", "type": "spot", "capacity": 10, "lifetime": "long"}\n  ]\n}\n' },
        { name: "syntax.json", line: 3, path: "", dropped: true,
          text: '{\n  "nimbrel_effect": 1,\n  "emitters": [,]\n}\n' },
    ];
    for (const broken of cases) {
        if (broken.dropped) {
            // Dropped on the page, as from a file manager.
            await page.evaluate((name, text) => {
                const transfer = new DataTransfer();
                transfer.items.add(new File([text], name, { type: "application/json" }));
                document.body.dispatchEvent(
                    new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
            }, broken.name, broken.text);
        } else {
            const path = join(work, broken.name);
            writeFileSync(path, broken.text);
            const input = await page.$("#open-input");
            await input.uploadFile(path);
        }
        await page.waitForFunction((name) => {
            const box = document.getElementById("load-error");
            return !box.hidden && box.textContent.startsWith(name + ":");
        }, { timeout: 10000 }, broken.name);
        const message = await page.$eval("#load-error", (box) => box.textContent);
        assert.match(message, new RegExp(`^${broken.name}:${broken.line}:\\d+: `), message);
        assert.ok(message.includes(broken.path), `${message} does not name ${broken.path}`);
    }
    // A good file again clears the message.
    await page.select("#gallery", "water.json");
    await page.waitForFunction(() => document.getElementById("load-error").hidden);
});

if (process.env.NIMBREL_EDITOR_PICTURE) test("a picture of the editor", async () => {
    await page.select("#gallery", "fireworks.json");
    await page.waitForFunction(() => globalThis.nimbrel.fileName === "fireworks.json");
    await settled();
    await page.evaluate(() => globalThis.nimbrel.setPlaying(true));
    await pointTo(600, 400);
    await page.focus("#scene");
    for (let i = 0; i < 12; i++) await page.keyboard.press("Enter");
    // Until the first rockets have burst: thousands of sparks in the status line's count.
    await page.waitForFunction(() => parseInt(document.getElementById("status-line").textContent) > 12000,
                               { timeout: 60000 });
    await page.screenshot({ path: resolve(process.env.NIMBREL_EDITOR_PICTURE) });
    await page.evaluate(() => globalThis.nimbrel.setPlaying(false));
});

test("every gallery effect opens, plays, and lists its emitters and warps in the panel", async () => {
    const gallery = await page.$$eval("#gallery option", (options) => options.map((o) => o.value));
    assert.ok(gallery.length >= 1 && gallery.includes("water.json"), gallery.join(", "));
    for (const file of gallery) {
        await page.select("#gallery", file);
        await page.waitForFunction((name) => globalThis.nimbrel.fileName === name,
                                   { timeout: 10000 }, file);
        await settled();
        assert.equal(await page.$eval("#load-error", (box) => box.hidden ? "" : box.textContent +
                                      "|" + box.hidden), "", file);
        const effect = JSON.parse(readFileSync(join(site, "effects", file), "utf8"));
        const listed = await page.$$eval("#panel details.object", (all) => all.map((d) => d.dataset.name));
        const expected = [...effect.emitters, ...(effect.warps ?? [])].map((object) => object.name);
        assert.deepEqual(listed, expected, file);
        await page.focus("#scene");
        await page.keyboard.press("Enter");
        await stepOnce();
        assert.match(await page.$eval("#status-line", (line) => line.textContent), /^\d+, X:/, file);
    }
});

test("nothing went wrong in the browser's console", () => {
    assert.deepEqual(consoleErrors, []);
});
