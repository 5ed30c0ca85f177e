// Serves a folder on 127.0.0.1 for the page: node web/serve.mjs FOLDER [PORT]
// Port 0 (the default) takes a free one. The first line printed is the address, for people and
// for the browser test, which reads it.
//
// Only the page's own files are served: not the build's CMake folder, nothing hidden, and only
// to requests that name this server (127.0.0.1 or localhost) as their Host, so that a page
// elsewhere cannot reach it through a name it rebinds to 127.0.0.1.
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize, resolve, sep } from "node:path";

const [folderArgument, portArgument = "0"] = process.argv.slice(2);
if (!folderArgument || !/^\d+$/.test(portArgument)) {
    console.error("usage: node web/serve.mjs FOLDER [PORT]");
    process.exit(2);
}
const root = resolve(folderArgument);

// WebAssembly.instantiateStreaming insists on application/wasm.
const types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json; charset=utf-8",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
    ".sim": "text/plain; charset=utf-8",
};

function answer(response, status, text) {
    response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8" });
    response.end(text + "\n");
}

// Folders of the build that are not the page's.
const hidden = new Set(["cmake", "CMakeFiles", "node_modules"]);

function hostIsOurs(host, port) {
    return host === `127.0.0.1:${port}` || host === `localhost:${port}`;
}

const server = createServer(async (request, response) => {
    if (!hostIsOurs(request.headers.host, server.address().port)) {
        answer(response, 421, "this server answers only to 127.0.0.1 and localhost");
        return;
    }
    if (request.method !== "GET" && request.method !== "HEAD") {
        answer(response, 405, "only GET and HEAD");
        return;
    }
    let path;
    try {
        path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
        answer(response, 400, "bad address");
        return;
    }
    if (path.endsWith("/")) path += "index.html";
    const parts = path.split("/");
    if (parts.some((part) => hidden.has(part) || part.startsWith(".") || part.endsWith(".log"))) {
        answer(response, 404, "not found: " + path);
        return;
    }
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
        answer(response, 403, "outside the served folder");
        return;
    }
    let info;
    try {
        info = await stat(file);
    } catch {
        answer(response, 404, "not found: " + path);
        return;
    }
    if (!info.isFile()) {
        answer(response, 404, "not a file: " + path);
        return;
    }
    response.writeHead(200, {
        "Content-Type": types[extname(file)] ?? "application/octet-stream",
        "Content-Length": info.size,
        "Cache-Control": "no-store",
    });
    if (request.method === "HEAD") {
        response.end();
        return;
    }
    createReadStream(file).pipe(response);
});

server.listen(Number(portArgument), "127.0.0.1", () => {
    console.log(`nimbrel web: serving ${root} at http://127.0.0.1:${server.address().port}/`);
});
