// The "Water" tick at 1200 particles in headless Chromium against the native build, in turns:
//
//   node bench/web/tick_speed.mjs SITE NATIVE_SCENE_BENCH [ROUNDS]
//
// SITE is the built page (script/web --build-only); NATIVE_SCENE_BENCH the native Release
// build's bench/scene/nimbrel_scene_bench. Each round times the native benchmark's
// BM_TickFromScript/1200 (one "tick" line played by the runner) for a second, then the same work
// in bench.html for a second; rounds alternate so that a change in the machine's load falls on
// both. Prints a report for bench/results/ (the machine, its load, each round, the medians and
// their ratio). Needs tests/web's node modules (npm ci there).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launchChromium, serve } from "../../tests/web/chromium.mjs";

const [siteArgument, benchArgument, roundsArgument = "7"] = process.argv.slice(2);
if (!siteArgument || !benchArgument || !/^\d+$/.test(roundsArgument)) {
    console.error("usage: node bench/web/tick_speed.mjs SITE NATIVE_SCENE_BENCH [ROUNDS]");
    process.exit(2);
}
const rounds = Number(roundsArgument);
const work = mkdtempSync(join(tmpdir(), "nimbrel-speed-"));

function nativeRound() {
    const json = execFileSync(resolve(benchArgument), [
        "--benchmark_filter=^BM_TickFromScript/1200$", "--benchmark_min_time=1",
        "--benchmark_format=json"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    const result = JSON.parse(json).benchmarks[0];
    const scale = { ns: 1e-6, us: 1e-3, ms: 1 }[result.time_unit];
    return result.real_time * scale;
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const { server, address } = await serve(resolve(siteArgument));
const browser = await launchChromium(work);
try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(new URL("bench.html", address).href, { waitUntil: "load" });
    await page.waitForFunction(() => globalThis.nimbrelBench !== undefined);
    await page.evaluate(() => globalThis.nimbrelBench.ready());
    const version = await browser.version();
    const native = [];
    const web = [];
    const lines = [];
    for (let i = 0; i < rounds; i++) {
        native.push(nativeRound());
        const round = await page.evaluate(() => globalThis.nimbrelBench.round(1000));
        if (round.particles !== 1200) throw new Error(`the page ticked ${round.particles} particles`);
        web.push(round.msPerTick);
        lines.push(`round ${i + 1}: native ${native[i].toFixed(3)} ms, browser ` +
                   `${web[i].toFixed(3)} ms (${round.ticks} ticks)`);
    }
    if (errors.length) throw new Error("the page failed: " + errors.join("; "));
    const ratio = median(web) / median(native);
    const cpu = cpus()[0]?.model ?? "unknown processor";
    const meminfo = readFileSync("/proc/meminfo", "utf8").match(/MemTotal:\s+(\d+)/);
    console.log([
        "# The \"Water\" tick at 1200 particles: WebAssembly in headless Chromium against native",
        `# Machine: ${cpu}, ${cpus().length} cores, ${meminfo ? Math.round(meminfo[1] / 1048576) : "?"} GiB;` +
            ` load average ${loadavg().map((l) => l.toFixed(1)).join(" ")} at the end`,
        `# Browser: ${version}; native: Release build, BM_TickFromScript/1200`,
        "# Each round: the native benchmark for 1 s, then the page's single ticks for 1 s.",
        ...lines,
        `median: native ${median(native).toFixed(3)} ms, browser ${median(web).toFixed(3)} ms, ` +
            `browser / native ${ratio.toFixed(2)}`,
    ].join("\n"));
} finally {
    await browser.close();
    server.kill();
    rmSync(work, { recursive: true, force: true });
}
