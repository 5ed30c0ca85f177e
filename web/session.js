// The engine: one WebAssembly instance for the page's worker (engine_worker.js) or the speed
// benchmark's page, in which every scene is a session of its own. Each scene owns its random
// source and a load starts it afresh (web/browser_session.h), so a new session plays exactly as a
// fresh run of nimbrel-sim does, and switching effects or editing pays no instance start.
//
// A Session records what the user did as a take: a nimbrel-sim script (mouse, frame, emit,
// space, tick), which is how an edited effect replays with the same inputs, and what the native
// runner plays to check that the page and the game agree. The session stands somewhere in its
// take (`position`): at its end it plays live and records; inside it (after a seek) it plays the
// recorded future until a live input cuts the take there.
import createNimbrelModule from "./nimbrel-web.js";

const WIDTH = 1024;
const HEIGHT = 768;

let compiled = null;  // the module's compiled code, shared by every instance

export function compile(base) {
    if (!compiled) {
        compiled = WebAssembly.compileStreaming(fetch(new URL("nimbrel-web.wasm", base)));
    }
    return compiled;
}

// A fresh instance of the module (its own memory). onAbort: called if the instance aborts.
export async function createInstance(base = globalThis.location.href, onAbort = () => {}) {
    const code = await compile(base);
    return createNimbrelModule({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(code, imports).then((instance) => receive(instance));
            return {};
        },
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onAbort,
    });
}

let shared = null;  // a promise of the instance every session here is made in

// The instance of this thread (made at the first call). An instance that aborted is no longer
// handed out: the next call makes a new one.
export function sharedInstance() {
    if (!shared) {
        const made = createInstance(globalThis.location.href, () => {
            if (shared === made) shared = null;
        });
        shared = made;
        made.catch(() => {
            if (shared === made) shared = null;
        });
    }
    return shared;
}

const FOLDER = "/effect";  // where a session's effect file is written
// The files and folders the last open made in the instance's file system, in the order made.
let placed = [];

// Runs of one command in a list of single commands, as script lines ("tick 40").
export function mergedScript(commands, from = 0, to = commands.length) {
    let text = "";
    let last = null;
    let count = 0;
    const flush = () => {
        if (last !== null) text += count === 1 ? last + "\n" : `${last} ${count}\n`;
    };
    for (let i = from; i < to; i++) {
        const command = commands[i];
        const mergeable = command === "tick" || command === "emit" || command === "space" ||
            command === "frame";
        if (mergeable && command === last) {
            count++;
            continue;
        }
        flush();
        if (mergeable) {
            last = command;
            count = 1;
        } else {
            text += command + "\n";
            last = null;
        }
    }
    flush();
    return text;
}

export class Session {
    constructor(instance, engine) {
        this.instance = instance;
        this.engine = engine;
        this.take = [];     // single commands: "tick", "emit", "space", "frame", "mouse X Y"
        this.position = 0;  // how much of the take this scene has played
        this.ticks = 0;     // ticks played
        this.mouseX = 100;
        this.mouseY = 100;
        this.recordedMouse = [100, 100];  // where the script's mouse is
        this.framed = false;  // whether the played take has a frame yet
        this.tickMs = 0;
        this.drawMs = 0;
    }

    // Builds the scene of the effect text (with its side files, such as sprite sheets, by
    // name); resolves to a Session, or throws an Error whose message is the loader's
    // "FILE:LINE:COLUMN: MESSAGE" line.
    static async open(fileName, text, sideFiles = new Map()) {
        const instance = await sharedInstance();
        const folder = FOLDER;
        // The loader reads every file while it builds the scene, so the last open's files go
        // first: an effect finds only its own side files, as in an instance of its own. (Side
        // files are named by the effect's relative paths, which may lead out of the folder.)
        removePlaced(instance.FS);
        placed = [];
        for (const [name, bytes] of sideFiles) {
            writeFileMakingFolders(instance.FS, folder + "/" + name, bytes, placed);
        }
        const path = folder + "/" + fileName;
        writeFileMakingFolders(instance.FS, path, text, placed);
        const engine = new instance.BrowserSession();
        const error = engine.load(path);
        if (error) {
            engine.delete();
            // Errors name the file as the user knows it, not the in-page folder.
            throw new Error(error.split(folder + "/").join(""));
        }
        return new Session(instance, engine);
    }

    dispose() {
        this.engine?.delete();
        this.engine = null;
    }

    // The take as a script (what nimbrel-sim plays to reach the end of the take).
    script() {
        return mergedScript(this.take);
    }

    // Plays script text on the scene; throws with the runner's message when it fails.
    run(script) {
        const error = this.engine.run(script);
        if (error) throw new Error("script line " + error);
    }

    // Takes a take over (from the scene this one replaces) without playing it: the session
    // stands at its start.
    adopt(take) {
        this.take = take;
        this.position = 0;
    }

    // The number of ticks of the whole take.
    takeTicks() {
        let ticks = 0;
        for (const command of this.take) if (command === "tick") ticks++;
        return ticks;
    }

    // Plays the take onwards until `ticks` ticks more have run or the take ends; returns the
    // ticks played. Commands after the last of them wait for the next tick.
    playTake(ticks) {
        let end = this.position;
        let played = 0;
        while (end < this.take.length && played < ticks) {
            if (this.take[end] === "tick") played++;
            end++;
        }
        if (end === this.position) return 0;
        for (let i = this.position; i < end; i++) this.noteCommand(this.take[i]);
        this.run(mergedScript(this.take, this.position, end));
        this.position = end;
        this.ticks += played;
        return played;
    }

    noteCommand(command) {
        if (command === "frame") this.framed = true;
        else if (command.startsWith("mouse ")) {
            const [, x, y] = command.split(" ");
            this.recordedMouse = [Number(x), Number(y)];
        }
    }

    atEnd() {
        return this.position >= this.take.length;
    }

    // A live command: the take's future (after a seek) is cut here.
    live(command) {
        if (!this.atEnd()) {
            this.take.length = this.position;
            this.onCut?.(this.ticks);
        }
        this.noteCommand(command);
        this.run(command + "\n");
        this.take.push(command);
        this.position = this.take.length;
    }

    pointer(x, y) {
        this.mouseX = x;
        this.mouseY = y;
    }

    // One tick: the take's next one, or a live one at its end.
    tick() {
        const start = performance.now();
        if (this.atEnd()) {
            this.live("tick");
            this.ticks++;
        } else {
            this.playTake(1);
        }
        this.tickMs = performance.now() - start;
    }

    // A frame changes the scene only by moving what follows the pointer, so the take keeps a
    // frame only when the pointer has moved since the last one it kept: the same particles,
    // and a replay that draws far fewer pictures. Inside the take the frame only draws (the
    // take's last frame came after its last mouse).
    frame() {
        const start = performance.now();
        if (!this.atEnd()) {
            // The take's commands before its next tick (its first frame, say) come first.
            this.playLeading();
            if (!this.framed) return false;  // nothing to draw yet without changing the take
            this.run("frame\n");
        } else {
            const moved =
                this.mouseX !== this.recordedMouse[0] || this.mouseY !== this.recordedMouse[1];
            if (moved) this.live(`mouse ${this.mouseX} ${this.mouseY}`);
            if (moved || !this.framed) this.live("frame");
            else this.run("frame\n");
        }
        this.drawMs = performance.now() - start;
        return true;
    }

    playLeading() {
        let end = this.position;
        while (end < this.take.length && this.take[end] !== "tick") end++;
        if (end === this.position) return;
        for (let i = this.position; i < end; i++) this.noteCommand(this.take[i]);
        this.run(mergedScript(this.take, this.position, end));
        this.position = end;
    }

    emit() {
        this.live("emit");
    }

    space() {
        this.live("space");
    }

    // An emitter's start or end colour changed in place (see BrowserSession); false when the
    // scene has no such emitter.
    setColour(emitterName, key, [red, green, blue]) {
        return this.engine.setEmitterColour(emitterName, key === "start_color" ? 0 : 1,
                                            red, green, blue);
    }

    status() {
        return this.engine.status();
    }

    // The runner's dump of every emitter's particles (without recording it).
    dump() {
        this.engine.takeOutput();
        this.run("dump\n");
        return this.engine.takeOutput();
    }

    particleCount() {
        return this.engine.particleCount();
    }

    emitterCounts() {
        return [...this.engine.emitterCounts()];
    }

    // The picture's size, [width, height].
    pictureSize() {
        return [this.engine.pictureWidth(), this.engine.pictureHeight()];
    }

    // A copy of the back buffer as RGBA bytes.
    rgba() {
        return new Uint8ClampedArray(this.engine.rgba());
    }
}

// Removes what the last open made, the latest first (so each folder is empty by its turn).
function removePlaced(FS) {
    for (const { path, folder } of placed.slice().reverse()) {
        try {
            if (folder) FS.rmdir(path);
            else FS.unlink(path);
        } catch {
            // already gone (a file written twice), or not empty: left as it is
        }
    }
}

// Writes data at path (".." and "." resolved, as the loader will resolve them), making the
// folders on the way; what it makes (which was not there) is added to made.
function writeFileMakingFolders(FS, path, data, made) {
    const parts = [];
    for (const part of path.split("/")) {
        if (part === "" || part === ".") continue;
        if (part === "..") parts.pop();
        else parts.push(part);
    }
    let folder = "";
    for (const part of parts.slice(0, -1)) {
        folder += "/" + part;
        try {
            FS.mkdir(folder);
            made.push({ path: folder, folder: true });
        } catch {
            // already there
        }
    }
    const file = "/" + parts.join("/");
    if (!exists(FS, file)) made.push({ path: file, folder: false });
    FS.writeFile(file, data);
}

function exists(FS, path) {
    try {
        FS.lstat(path);
        return true;
    } catch {
        return false;
    }
}

export { WIDTH, HEIGHT };
