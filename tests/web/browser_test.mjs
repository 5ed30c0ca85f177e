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
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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
    const box = await page.$eval("#scene", (canvas) => {
        const r = canvas.getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    await page.mouse.move(box.left + ((x + 0.5) * box.width) / 1024,
                          box.top + ((y + 0.5) * box.height) / 768);
}

async function pixelAt(x, y) {
    return page.$eval("#scene", (canvas, x, y) =>
        [...canvas.getContext("2d").getImageData(x, y, 1, 1).data.slice(0, 3)], x, y);
}

async function stepOnce() {
    await page.click("#step");
    await page.evaluate(() => globalThis.nimbrel.built());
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
        const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)]),
            { colorSpaceConversion: "none", premultiplyAlpha: "none" });
        if (bitmap.width !== 1024 || bitmap.height !== 768) return -1;
        const scratch = new OffscreenCanvas(1024, 768).getContext("2d");
        scratch.drawImage(bitmap, 0, 0);
        const expected = scratch.getImageData(0, 0, 1024, 768).data;
        const shown = document.getElementById("scene").getContext("2d")
            .getImageData(0, 0, 1024, 768).data;
        let count = 0;
        for (let i = 0; i < shown.length; i++) count += shown[i] !== expected[i] ? 1 : 0;
        return count;
    }, [...readFileSync(nativePicture)]);
}

const pointer = { x: 500, y: 300 };
const water = JSON.parse(readFileSync(join(root, "effects/water.json"), "utf8"));
const waterEmitter = water.emitters[0];

test("Water: particles emitted with Return show the start colour below the pointer", async () => {
    await pointTo(pointer.x, pointer.y);
    await stepOnce();  // a frame puts the emitter below the pointer
    await page.focus("#scene");
    for (let i = 0; i < 30; i++) await page.keyboard.press("Enter");
    await stepOnce();  // one tick moves them by less than a pixel; the frame draws them
    const count = await page.evaluate(() => globalThis.nimbrel.session.particleCount());
    assert.equal(count, 30);
    // The emitter follows the pointer with its offset; the particles are still in its pixel.
    const [dx, dy] = waterEmitter.follow_pointer.offset;
    assert.deepEqual(await pixelAt(pointer.x + dx, pointer.y + dy), waterEmitter.start_color);
});

test("an edited start colour shows at once, on the same particles", async () => {
    const picker = 'input[type=color][data-path="emitters/0/start_color"]';
    await page.waitForSelector(picker);
    await page.$eval(picker, (input) => {
        input.value = "#ff8000";
        input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await page.evaluate(() => globalThis.nimbrel.built());
    const [dx, dy] = waterEmitter.follow_pointer.offset;
    assert.deepEqual(await pixelAt(pointer.x + dx, pointer.y + dy), [255, 128, 0]);
    assert.equal(await page.evaluate(() => globalThis.nimbrel.session.particleCount()), 30);
    // The Space key toggles blending, and the scene keeps its particles.
    await page.focus("#scene");
    await page.keyboard.press("Space");
    await stepOnce();
    assert.match(await page.$eval("#status-line", (line) => line.textContent), /^30, X:500, Y:300,/);
});

test("the saved effect passes --check and plays in nimbrel-sim exactly as in the page", async () => {
    const downloads = mkdtempSync(join(work, "downloads-"));
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.click("#save");
    let saved = null;
    for (let i = 0; i < 100 && !saved; i++) {
        await new Promise((wake) => setTimeout(wake, 100));
        saved = readdirSync(downloads).find((name) => name.endsWith(".json")) ?? null;
    }
    assert.ok(saved, "no file was downloaded");
    const savedPath = join(downloads, saved);
    assert.deepEqual(JSON.parse(readFileSync(savedPath, "utf8")).emitters[0].start_color,
                     [255, 128, 0]);
    const check = spawnSync(nativeSim, ["--check", savedPath], { encoding: "utf8" });
    assert.equal(check.status, 0, "nimbrel-sim --check refused the saved file: " + check.stderr);

    const { script, dump } = await page.evaluate(() => ({
        script: globalThis.nimbrel.session.script(),
        dump: globalThis.nimbrel.session.dump(),
    }));
    const native = playNatively(savedPath, script);
    assert.match(dump, /^particles 30\n/);
    assert.equal(native, dump, "the native runner's dump differs from the page's");
    // And the canvas shows the native runner's picture, pixel for pixel.
    assert.equal(await pixelsDifferingFromNative(), 0);
});

test("warp lists edit in the panel; a document that does not load keeps the scene; undo", async () => {
    const warps = () => page.evaluate(() => globalThis.nimbrel.document.emitters[0].warps.length);
    const addWarp = async (name) => {
        await page.select("#field-emitters-0-warps .add-name", name);
        await page.evaluate(() => globalThis.nimbrel.built());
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
    assert.equal(await page.evaluate(() => globalThis.nimbrel.session.particleCount()), 30);
    await page.click("#undo");
    await page.evaluate(() => globalThis.nimbrel.built());
    assert.equal(await errorShown(), "");
    assert.equal(await warps(), listed + 1);
    await page.click("#undo");
    await page.evaluate(() => globalThis.nimbrel.built());
    assert.equal(await warps(), listed);
    assert.equal(await page.evaluate(() => globalThis.nimbrel.session.particleCount()), 30);
});

test("after a long session an edit starts the effect again, and says so", async () => {
    await page.evaluate(() => {
        for (let i = 0; i < 3001; i++) globalThis.nimbrel.session.tick();
    });
    await page.$eval('[data-path="emitters/0/lifetime"]', (input) => {
        input.value = "5000";
        input.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await page.evaluate(() => globalThis.nimbrel.built());
    assert.match(await page.$eval("#notice", (notice) => (notice.hidden ? "" : notice.textContent)),
                 /from the start: replaying 30\d\d ticks/);
    assert.equal(await page.evaluate(() => globalThis.nimbrel.session.particleCount()), 0);
});

test("an effect opened with its sprite sheets draws them as the native runner does", async () => {
    // Four sheets (8 and 16 bits, a palette, grey) with every level of transparency, named by
    // paths in another folder: the page finds them by their file names.
    const effect = join(root, "tests/web/effects/sprite_sheet.json");
    const sheets = JSON.parse(readFileSync(effect, "utf8")).emitters
        .map((emitter) => resolve(root, "tests/web/effects", emitter.sprites.sheet));
    const input = await page.$("#open-input");
    await input.uploadFile(effect, ...sheets);
    await page.waitForFunction(() => globalThis.nimbrel.fileName === "sprite_sheet.json" &&
        globalThis.nimbrel.session !== null, { timeout: 10000 });
    await page.evaluate(() => globalThis.nimbrel.built());
    await pointTo(400, 300);
    await stepOnce();
    await page.focus("#scene");
    for (let i = 0; i < 3; i++) await page.keyboard.press("Enter");
    for (let i = 0; i < 4; i++) await stepOnce();
    const { script, dump } = await page.evaluate(() => ({
        script: globalThis.nimbrel.session.script(),
        dump: globalThis.nimbrel.session.dump(),
    }));
    assert.equal(playNatively(effect, script), dump);
    assert.ok(dump.split("\n").length > 200, "the sheets' emitters emitted too little");
    assert.equal(await pixelsDifferingFromNative(), 0);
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
    await page.evaluate(() => globalThis.nimbrel.setPlaying(true));
    await pointTo(600, 400);
    await page.focus("#scene");
    for (let i = 0; i < 12; i++) await page.keyboard.press("Enter");
    // Until the first rockets have burst: thousands of sparks in the status line's count.
    await page.waitForFunction(() => parseInt(document.getElementById("status-line").textContent) > 12000,
                               { timeout: 60000 });
    await page.screenshot({ path: resolve(process.env.NIMBREL_EDITOR_PICTURE) });
});

test("every gallery effect opens, plays, and lists its emitters and warps in the panel", async () => {
    const gallery = await page.$$eval("#gallery option", (options) => options.map((o) => o.value));
    assert.ok(gallery.length >= 1 && gallery.includes("water.json"), gallery.join(", "));
    for (const file of gallery) {
        await page.select("#gallery", file);
        await page.waitForFunction((name) => globalThis.nimbrel.fileName === name &&
            globalThis.nimbrel.session !== null, { timeout: 10000 }, file);
        await page.evaluate(() => globalThis.nimbrel.built());
        assert.equal(await page.$eval("#load-error", (box) => box.hidden), true,
                     file + ": " + await page.$eval("#load-error", (box) => box.textContent));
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
