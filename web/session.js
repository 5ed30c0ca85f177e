// The engine in the page: one WebAssembly instance per scene, so that every scene starts with a
// fresh random source, exactly as a fresh run of nimbrel-sim does.
//
// A Session records what the user did as a nimbrel-sim script (mouse, frame, emit, space, tick),
// which is how an edited effect replays from its start with the same inputs, and what the native
// runner plays to check that the page and the game agree.

const WIDTH = 1024;
const HEIGHT = 768;

let compiled = null;  // the module's compiled code, shared by every instance

async function compile(base) {
    if (!compiled) {
        compiled = WebAssembly.compileStreaming(fetch(new URL("nimbrel-web.wasm", base)));
    }
    return compiled;
}

// A fresh instance of the module (its own memory, its own random source).
export async function createInstance(base = document.baseURI) {
    const code = await compile(base);
    if (typeof globalThis.createNimbrelModule !== "function") {
        throw new Error("nimbrel-web.js is not loaded");
    }
    return globalThis.createNimbrelModule({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(code, imports).then((instance) => receive(instance));
            return {};
        },
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
    });
}

export class Session {
    constructor(instance, engine) {
        this.instance = instance;
        this.engine = engine;
        this.lines = [];  // the recorded script, runs of one command merged
        this.mouseX = 100;
        this.mouseY = 100;
        this.recordedMouse = [100, 100];  // where the script's mouse is
        this.framed = false;  // whether the script has a frame yet
        this.stepMs = 0;
        this.drawMs = 0;
    }

    // Builds the scene of the effect text (with its side files, such as sprite sheets, by
    // name); resolves to a Session, or throws an Error whose message is the loader's
    // "FILE:LINE:COLUMN: MESSAGE" line.
    static async open(fileName, text, sideFiles = new Map()) {
        const instance = await createInstance();
        const folder = "/effect";
        instance.FS.mkdir(folder);
        for (const [name, bytes] of sideFiles) {
            writeFileMakingFolders(instance.FS, folder + "/" + name, bytes);
        }
        const path = folder + "/" + fileName;
        writeFileMakingFolders(instance.FS, path, text);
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
        this.engine.delete();
        this.engine = null;
    }

    record(command, count = 1) {
        const last = this.lines[this.lines.length - 1];
        const match = last && last.match(/^(\w+)(?: (\d+))?$/);
        if (match && match[1] === command && ["frame", "emit", "space", "tick"].includes(command)) {
            this.lines[this.lines.length - 1] = `${command} ${Number(match[2] ?? 1) + count}`;
        } else {
            this.lines.push(count === 1 ? command : `${command} ${count}`);
        }
    }

    script() {
        return this.lines.join("\n") + (this.lines.length ? "\n" : "");
    }

    // Plays script text on the scene; throws with the runner's message when it fails.
    run(script) {
        const error = this.engine.run(script);
        if (error) throw new Error("script line " + error);
    }

    // Plays a recorded script on this (fresh) scene and takes it as this session's own.
    replay(script) {
        this.run(script);
        this.lines = script.split("\n").filter((line) => line !== "");
        const mouse = [...this.lines].reverse().find((line) => line.startsWith("mouse "));
        if (mouse) {
            const [, x, y] = mouse.split(" ");
            this.recordedMouse = [Number(x), Number(y)];
        }
        this.framed = this.lines.some((line) => line.startsWith("frame"));
    }

    // An emitter's start or end colour changed in place (see BrowserSession); false when the
    // scene has no such emitter.
    setColour(emitterName, key, [red, green, blue]) {
        return this.engine.setEmitterColour(emitterName, key === "start_color" ? 0 : 1,
                                            red, green, blue);
    }

    pointer(x, y) {
        this.mouseX = x;
        this.mouseY = y;
    }

    tick() {
        const start = performance.now();
        this.run("tick\n");
        this.stepMs = performance.now() - start;
        this.record("tick");
    }

    // A frame changes the scene only by moving what follows the pointer, so the script keeps
    // a frame only when the pointer has moved since the last one it kept: the same particles,
    // and a replay that draws far fewer pictures.
    frame() {
        const moved = this.mouseX !== this.recordedMouse[0] || this.mouseY !== this.recordedMouse[1];
        if (moved) {
            this.run(`mouse ${this.mouseX} ${this.mouseY}\n`);
            this.lines.push(`mouse ${this.mouseX} ${this.mouseY}`);
            this.recordedMouse = [this.mouseX, this.mouseY];
        }
        const start = performance.now();
        this.run("frame\n");
        this.drawMs = performance.now() - start;
        if (moved || !this.framed) this.record("frame");
        this.framed = true;
    }

    emit() {
        this.run("emit\n");
        this.record("emit");
    }

    space() {
        this.run("space\n");
        this.record("space");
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

    // Copies the back buffer into the canvas's 2-D context.
    paint(context) {
        const rgba = this.engine.rgba();
        const image = new ImageData(
            new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), WIDTH, HEIGHT);
        context.putImageData(image, 0, 0);
    }
}

// Writes data at path (".." and "." resolved, as the loader will resolve them), making the
// folders on the way.
function writeFileMakingFolders(FS, path, data) {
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
        } catch {
            // already there
        }
    }
    FS.writeFile("/" + parts.join("/"), data);
}

export { WIDTH, HEIGHT };
