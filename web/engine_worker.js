// The page's engine, off its main thread: plays the scene, replays a take after an edit, seeks,
// and sends pictures. Work comes in slices of a measured cost (about SLICE_MS each), between
// which the worker reads its messages, so that pause, cancel and a newer edit take effect at
// once whatever a tick costs (beyond the one tick under way).
import { Checkpoints } from "./checkpoints.js";
import { mergedScript, Session } from "./session.js";

const TICK_MS = 60;  // the demo's simulation interval
const SLICE_MS = 25;
const FRAME_MS = 1000 / 60;

const state = {
    fileName: "",
    text: "",
    sideFiles: new Map(),
    session: null,
    checkpoints: null,
    playing: true,
    speed: 1,
    loop: false,
    clock: { start: 0, ticks: 0 },  // ticks due since start at the current speed
    job: null,        // a replay under way: { session, target, reply, ... }
    frameWanted: true,  // the page has drawn the last picture sent
    dirty: true,      // the picture is older than the scene
    lastFrame: 0,
    scheduled: false,
    tickMs: 0,        // the last measured cost of one tick
    settling: [],     // settle requests waiting
};

function post(message, transfer = []) {
    self.postMessage(message, transfer);
}

function reply(id, body) {
    if (id !== undefined) post({ type: "reply", id, ...body });
}

function restartClock() {
    state.clock = { start: performance.now(), ticks: 0 };
}

function schedule(delay = 0) {
    if (state.scheduled) return;
    state.scheduled = true;
    setTimeout(pump, delay);
}

function build() {
    return Session.open(state.fileName, state.text, state.sideFiles);
}

function sendFrame(session) {
    if (!state.frameWanted) return;  // the page is still painting the last one: later
    const drawn = session.frame();
    state.dirty = false;
    state.lastFrame = performance.now();
    if (!drawn) return;
    state.frameWanted = false;
    const rgba = session.rgba();
    const [width, height] = session.pictureSize();
    post({
        type: "frame",
        rgba,
        width,
        height,
        status: session.status(),
        ticks: session.ticks,
        takeTicks: session.takeTicks(),
        inTake: !session.atEnd(),
        particles: session.particleCount(),
        emitterCounts: session.emitterCounts(),
        tickMs: session.tickMs,
        drawMs: session.drawMs,
        playing: state.playing,
    }, [rgba.buffer]);
}

// Plays session onwards to target ticks, in slices; resolves to "done" or "cancelled".
function startJob(session, target, { label, replacing = null, onDone }) {
    cancelJob("superseded");
    state.job = { session, target, label, replacing, onDone, startTick: session.ticks,
                  started: performance.now() };
    post({ type: "progress", label, done: 0, total: Math.max(0, target - session.ticks) });
    schedule();
}

function cancelJob(why) {
    const job = state.job;
    if (!job) return;
    state.job = null;
    job.onDone(why);
}

function runJobSlice() {
    const job = state.job;
    const session = job.session;
    const sliceStart = performance.now();
    while (session.ticks < job.target && performance.now() - sliceStart < SLICE_MS) {
        const remaining = job.target - session.ticks;
        // As many ticks as the last measured cost fits in the slice, at least one.
        const batch = Math.max(1, Math.min(remaining, state.checkpoints.untilNext(session),
            Math.floor(SLICE_MS / Math.max(state.tickMs, 0.01))));
        const start = performance.now();
        let played = session.playTake(batch);
        while (played < batch && session.atEnd()) {
            session.tick();
            played++;
        }
        state.tickMs = (performance.now() - start) / Math.max(played, 1);
        state.checkpoints.keep(session);
    }
    post({ type: "progress", label: job.label, done: session.ticks - job.startTick,
           total: job.target - job.startTick, tickMs: state.tickMs });
    if (session.ticks >= job.target) {
        state.job = null;
        job.onDone("done");
    }
}

function playSlice() {
    const session = state.session;
    const now = performance.now();
    const due = Math.floor(((now - state.clock.start) * state.speed) / TICK_MS) - state.clock.ticks;
    const sliceStart = now;
    let played = 0;
    while (played < due && performance.now() - sliceStart < SLICE_MS) {
        if (state.loop) {
            const end = session.takeTicks();
            if (end > 0 && session.ticks >= end && session.atEnd()) {
                seek(0);
                return;
            }
        }
        session.tick();
        state.tickMs = session.tickMs;
        state.checkpoints.keep(session);
        played++;
    }
    state.clock.ticks += played;
    // Too far behind (ticks cost more than their interval): drop the backlog, as the demo does.
    if (played < due) restartClock();
    if (played > 0) state.dirty = true;
}

function pump() {
    state.scheduled = false;
    try {
        if (state.job) {
            runJobSlice();
        } else if (state.session && state.playing) {
            playSlice();
        }
        if (state.session && !state.job && state.dirty &&
            performance.now() - state.lastFrame >= FRAME_MS - 1) {
            sendFrame(state.session);
        }
    } catch (error) {
        // Whoever waits for the job hears of it; the picture stops being awaited.
        post({ type: "failure", message: error.message });
        const job = state.job;
        state.job = null;
        state.playing = false;
        state.dirty = false;
        job?.onDone("failed", error);
    }
    if (!state.session) state.dirty = false;
    if (state.settling.length && !state.job && !state.dirty && state.frameWanted) {
        for (const id of state.settling.splice(0)) reply(id, { ok: true });
    }
    if (state.job) schedule(0);
    else if (state.session && (state.playing || state.dirty)) schedule(4);
    else if (state.settling.length) schedule(4);
}

function replaceSession(session) {
    if (state.session && state.session !== session) state.session.dispose();
    state.session = session;
    session.onCut = (tick) => state.checkpoints?.forgetAfter(tick);
    state.dirty = true;
    restartClock();
}

async function open({ id, fileName, text, sideFiles }) {
    cancelJob("superseded");
    state.fileName = fileName;
    state.text = text;
    state.sideFiles = sideFiles;
    let session;
    try {
        session = await build();
    } catch (error) {
        if (state.session) state.session.dispose();
        state.session = null;
        reply(id, { ok: false, error: error.message });
        return;
    }
    state.checkpoints = new Checkpoints(build);
    replaceSession(session);
    session.frame();  // the take starts with a frame, so that every picture of it can be drawn
    state.dirty = true;
    reply(id, { ok: true });
    schedule();
}

// The effect's text changed: a new scene, the take replayed to the tick shown.
async function edit({ id, text, colour }) {
    const current = state.session;
    if (colour && current && !state.job &&
        current.setColour(colour.name, colour.key, colour.value)) {
        state.text = text;
        state.checkpoints = new Checkpoints(build);
        state.dirty = true;
        reply(id, { ok: true });
        schedule();
        return;
    }
    cancelJob("superseded");
    const previousText = state.text;
    state.text = text;
    let session;
    try {
        session = await build();
    } catch (error) {
        state.text = previousText;
        reply(id, { ok: false, error: error.message });
        return;
    }
    if (state.text !== text) {  // a newer edit came while this one was built
        session.dispose();
        reply(id, { ok: false, superseded: true });
        return;
    }
    state.checkpoints = new Checkpoints(build);
    if (!current) {
        replaceSession(session);
        session.frame();
        reply(id, { ok: true });
        schedule();
        return;
    }
    session.adopt(current.take);
    session.pointer(current.mouseX, current.mouseY);
    const target = current.ticks;
    startJob(session, target, {
        label: "Replaying",
        onDone(how, error) {
            if (how === "superseded" || how === "failed") {
                session.dispose();
                reply(id, how === "failed" ? { ok: false, error: error.message }
                                           : { ok: false, superseded: true });
                return;
            }
            replaceSession(session);
            reply(id, { ok: true, cancelled: how === "cancelled" });
            post({ type: "progress", done: 1, total: 1, finished: true });
        },
    });
}

async function seek(tick, id) {
    const current = state.session;
    if (!current) return reply(id, { ok: false });
    tick = Math.max(0, Math.floor(tick));
    const take = current.take;
    cancelJob("superseded");
    // Backwards, or forwards past a kept point: from the nearest kept point.
    let session = current;
    if (tick < current.ticks || state.checkpoints.nearest(tick) > current.ticks) {
        session = await state.checkpoints.restore(tick, take);
        session.pointer(current.mouseX, current.mouseY);
    }
    state.seekStart = session.ticks;
    startJob(session, tick, {
        label: "Seeking",
        onDone(how, error) {
            if (how === "superseded" || how === "failed") {
                if (session !== current) session.dispose();
                reply(id, how === "failed" ? { ok: false, error: error.message }
                                           : { ok: false, superseded: true });
                return;
            }
            replaceSession(session);
            reply(id, { ok: true, ticks: session.ticks });
            post({ type: "progress", done: 1, total: 1, finished: true });
        },
    });
}

const handlers = {
    open,
    edit,
    seek: ({ id, tick }) => seek(tick, id),
    cancel({ id }) {
        cancelJob("cancelled");
        reply(id, { ok: true });
        schedule();
    },
    ready() {
        state.frameWanted = true;
        schedule();
    },
    play({ id, playing }) {
        state.playing = playing;
        restartClock();
        state.dirty = true;
        reply(id, { ok: true });
        schedule();
    },
    speed({ speed }) {
        state.speed = speed;
        restartClock();
    },
    loop({ loop }) {
        state.loop = loop;
    },
    step({ id, ticks = 1 }) {
        state.playing = false;
        if (state.session && !state.job) {
            for (let i = 0; i < ticks; i++) state.session.tick();
            state.dirty = true;
        }
        reply(id, { ok: true });
        schedule();
    },
    // Live ticks in slices, as a replay plays them (the browser test's long sessions).
    run({ id, ticks }) {
        const session = state.session;
        if (!session) return reply(id, { ok: false });
        startJob(session, session.ticks + ticks, {
            label: "Playing",
            onDone(how) {
                state.dirty = true;
                reply(id, { ok: how === "done" });
                post({ type: "progress", done: 1, total: 1, finished: true });
            },
        });
    },
    input({ id, kind }) {
        if (state.session && !state.job) {
            if (kind === "emit") state.session.emit();
            else if (kind === "space") state.session.space();
            state.dirty = true;
        }
        reply(id, { ok: true });
        schedule();
    },
    pointer({ x, y }) {
        state.session?.pointer(x, y);  // taken by the next frame
    },
    restart({ id }) {
        const text = state.text;
        open({ id, fileName: state.fileName, text, sideFiles: state.sideFiles });
    },
    // Replies once nothing is under way and the page has drawn the latest picture.
    settle({ id }) {
        state.settling.push(id);
        schedule();
    },
    query({ id, what }) {
        const session = state.session;
        if (!session) return reply(id, { value: null });
        const values = {
            dump: () => session.dump(),
            script: () => session.script(),
            // The take up to the tick shown: what nimbrel-sim plays to stand here.
            scriptHere: () => mergedScript(session.take, 0, session.position),
            count: () => session.particleCount(),
            ticks: () => session.ticks,
            busy: () => state.job !== null,
            seekStart: () => state.seekStart,  // the tick the last seek played from
            kept: () => state.checkpoints.points.map((point) => point.tick),
        };
        reply(id, { value: values[what]?.() ?? null });
    },
};

self.onmessage = (event) => {
    const message = event.data;
    const handler = handlers[message.type];
    if (!handler) return;
    Promise.resolve(handler(message)).catch((error) => {
        reply(message.id, { ok: false, error: error.message });
        post({ type: "failure", message: error.message });
    });
};
post({ type: "started" });
