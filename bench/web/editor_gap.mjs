// How long the editor's page stops answering during a heavy edit: the cup at 9,900 particles
// (two particle-forces warps: the most particles a step's cost bound lets the cup have), one gravity edit after 500 ticks.
//
//   node bench/web/editor_gap.mjs SITE [SECONDS]
//
// SITE is the built page (script/web --build-only). The page replays the take in its worker;
// meanwhile the main thread's longest gap is measured (between requestAnimationFrame callbacks
// and a 10 ms heartbeat) together with the delay of clicks on Play, for SECONDS (default 10) of
// the replay, which is then cancelled. The baseline is the same work done the straightforward
// way, in the same run: the take replayed on the page's main thread (as the editor did before
// its worker), whose gap is the replay's whole duration. Prints a report for bench/results/web-editor.md.
// Needs tests/web's node modules (npm ci there).
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, serve } from "../../tests/web/chromium.mjs";

const [siteArgument, secondsArgument = "10"] = process.argv.slice(2);
if (!siteArgument || !/^\d+$/.test(secondsArgument)) {
    console.error("usage: node bench/web/editor_gap.mjs SITE [SECONDS]");
    process.exit(2);
}
const root = fileURLToPath(new URL("../..", import.meta.url));
const work = mkdtempSync(join(tmpdir(), "nimbrel-gap-"));
const cup = JSON.parse(readFileSync(join(root, "effects/cup.json"), "utf8"));
cup.emitters[0].capacity = 9900;
cup.emitters[0].emit_count = 100;
const effectPath = join(work, "cup10000.json");
writeFileSync(effectPath, JSON.stringify(cup, null, 2) + "\n");

const load = loadavg()[0].toFixed(2);
const { server, address } = await serve(resolve(siteArgument));
const browser = await launchChromium(work);
const page = await browser.newPage();
page.setDefaultTimeout(600000);
await page.setViewport({ width: 1600, height: 1000 });
page.on("dialog", (dialog) => dialog.accept());
await page.goto(address, { waitUntil: "load" });
await page.waitForFunction(() => document.body.dataset.ready === "true");
await page.evaluate(() => globalThis.nimbrel.setPlaying(false));
const input = await page.$("#open-input");
await input.uploadFile(effectPath);
await page.waitForFunction(() => globalThis.nimbrel.fileName === "cup10000.json");
const refused = await page.$eval("#load-error", (box) => (box.hidden ? "" : box.textContent));
if (refused) {
    await browser.close();
    server.kill();
    throw new Error(refused);
}
await page.evaluate(() => globalThis.nimbrel.settled());

// The pour: the pointer above the cup, 99 Returns of 100 particles, four ticks apart.
const box = await page.$eval("#scene", (c) => c.getBoundingClientRect().toJSON());
await page.mouse.move(box.left + (512 * box.width) / 1024, box.top + (200 * box.height) / 768);
const pourStart = Date.now();
await page.evaluate(async () => {
    await globalThis.nimbrel.run(1);
    await globalThis.nimbrel.settled();
    for (let i = 0; i < 99; i++) {
        await globalThis.nimbrel.emit();
        await globalThis.nimbrel.run(4);
    }
    await globalThis.nimbrel.run(100);
    await globalThis.nimbrel.settled();
});
const pourSeconds = (Date.now() - pourStart) / 1000;
const particles = await page.evaluate(() => globalThis.nimbrel.particleCount());
const ticks = await page.evaluate(() => globalThis.nimbrel.ticks());
const script = await page.evaluate(() => globalThis.nimbrel.script());

// The edit, and the main thread watched while the worker replays.
const seconds = Number(secondsArgument);
const watched = await page.evaluate(async (seconds) => {
    const gaps = { frame: 0, beat: 0, click: 0, clicks: 0 };
    let lastFrame = performance.now();
    let watching = true;
    const frame = (now) => {
        gaps.frame = Math.max(gaps.frame, now - lastFrame);
        lastFrame = now;
        if (watching) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    let lastBeat = performance.now();
    const beat = setInterval(() => {
        const now = performance.now();
        gaps.beat = Math.max(gaps.beat, now - lastBeat);
        lastBeat = now;
    }, 10);
    const field = document.querySelector('[data-path="warps/0/acceleration/1"]');
    field.value = "0.35";
    field.dispatchEvent(new Event("change", { bubbles: true }));
    const play = document.getElementById("play");
    // The worker builds the edited scene first, then replays.
    while (!(await globalThis.nimbrel.busy())) await new Promise((wake) => setTimeout(wake, 5));
    const start = performance.now();
    while (performance.now() - start < seconds * 1000 && await globalThis.nimbrel.busy()) {
        await new Promise((wake) => setTimeout(wake, 200));
        const before = play.textContent;
        const clicked = performance.now();
        play.click();
        while (play.textContent === before) await new Promise((wake) => setTimeout(wake, 0));
        gaps.click = Math.max(gaps.click, performance.now() - clicked);
        gaps.clicks++;
    }
    const finished = !(await globalThis.nimbrel.busy());
    document.getElementById("cancel").click();
    await globalThis.nimbrel.settled();
    watching = false;
    clearInterval(beat);
    return { ...gaps, finished, progress: document.getElementById("progress-text").textContent };
}, seconds);

// The baseline: the same take replayed on the main thread, timed as one gap.
const text = readFileSync(effectPath, "utf8").replace('"acceleration": [0, 0.3]', '"acceleration": [0, 0.35]');
const baselineMs = await page.evaluate(async (text, script, seconds) => {
    const { Session } = await import("./session.js");
    const session = await Session.open("cup10000.json", text);
    // Tick by tick, stopping once the worker's watch time is spent (then extrapolated).
    const lines = script.split("\n").filter(Boolean);
    const start = performance.now();
    let played = 0;
    let total = 0;
    for (const line of lines) {
        const [command, count = "1"] = line.split(" ");
        if (command === "tick") total += Number(count);
    }
    for (const line of lines) {
        if (performance.now() - start > seconds * 1000) break;
        const [command, count = "1"] = line.split(" ");
        if (command === "tick") {
            for (let i = 0; i < Number(count) && performance.now() - start <= seconds * 1000; i++) {
                session.run("tick\n");
                played++;
            }
        } else {
            session.run(line + "\n");
        }
    }
    const spent = performance.now() - start;
    return { spent, played, total, whole: (spent * total) / Math.max(played, 1) };
}, text, script, seconds);

await browser.close();
server.kill();
rmSync(work, { recursive: true, force: true });

const cpu = cpus()[0]?.model ?? "unknown";
console.log(`Editor responsiveness during a heavy edit (bench/web/editor_gap.mjs)
Machine: ${cpus().length} cores, ${cpu}; load average ${load} at the start (shared with other jobs)
Scene: effects/cup.json with capacity 9900 and emit_count 100, poured with 99 Returns
  (${particles} particles after ${ticks} ticks; the pour took ${pourSeconds.toFixed(1)} s in the worker)
Edit: the gravity field's y from 0.3 to 0.35, replaying the ${ticks}-tick take in the worker
  watched for ${seconds} s (${watched.finished ? "the replay finished" : "then cancelled: " + watched.progress})
Main thread, worker replay:   longest animation-frame gap ${watched.frame.toFixed(1)} ms,
                              longest 10 ms heartbeat gap ${watched.beat.toFixed(1)} ms,
                              slowest of ${watched.clicks} clicks on Play to show ${watched.click.toFixed(1)} ms
Baseline, main-thread replay: ${baselineMs.played} of ${baselineMs.total} ticks in ${baselineMs.spent.toFixed(0)} ms, one gap;
                              the whole replay about ${(baselineMs.whole / 1000).toFixed(1)} s without an answer
Ratio of longest gaps (baseline / worker): ${(baselineMs.whole / Math.max(watched.beat, watched.frame)).toFixed(0)}x`);
