// The tick's speed in the browser: the Water scene poured to 1200 particles as the native
// benchmark pours it (bench/scene/scene_bench.cpp, PouredRunner), then rounds of single ticks.
import { createInstance } from "./session.js";

const PARTICLES = 1200;

// The native benchmark's pour: the emitter above the cup, 40 particles at a time, 10 ticks
// after each batch.
function pourScript(particles) {
    let script = "mouse 50 40\nframe\n";
    for (let emitted = 0; emitted < particles; emitted += 40) {
        script += `emit ${Math.min(40, particles - emitted)}\ntick 10\n`;
    }
    return script;
}

let engine = null;

async function prepare() {
    if (engine) return engine;
    const instance = await createInstance();
    engine = new instance.BrowserSession();
    const error = engine.run(pourScript(PARTICLES));
    if (error) throw new Error(error);
    if (engine.particleCount() !== PARTICLES) {
        throw new Error(`poured ${engine.particleCount()} particles, not ${PARTICLES}`);
    }
    // Warm-up outside the timed rounds: the first ticks compile and settle.
    for (let i = 0; i < 50; i++) engine.run("tick\n");
    return engine;
}

// One round: ticks single ticks for about `milliseconds`; resolves to the mean time of a tick.
async function round(milliseconds = 1000) {
    const session = await prepare();
    let ticks = 0;
    const start = performance.now();
    let now = start;
    while (now - start < milliseconds) {
        session.run("tick\n");
        ticks++;
        now = performance.now();
    }
    return { ticks, msPerTick: (now - start) / ticks, particles: session.particleCount() };
}

globalThis.nimbrelBench = { round, ready: prepare };

document.getElementById("run").addEventListener("click", async () => {
    const out = document.getElementById("out");
    for (let i = 0; i < 5; i++) {
        const r = await round();
        out.textContent += `round ${i + 1}: ${r.msPerTick.toFixed(3)} ms a tick ` +
            `(${r.ticks} ticks, ${r.particles} particles)\n`;
    }
});
