// The system's Chromium, headless, and the page's server on 127.0.0.1: shared by the browser
// test and the speed benchmark (bench/web/tick_speed.mjs). Chromium is found through
// NIMBREL_CHROMIUM or on PATH (chromium, chromium-browser); no tool downloads a browser of its
// own.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { delimiter, join } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

// Node.js 18 (Debian's) has no import.meta.dirname.
const root = fileURLToPath(new URL("../..", import.meta.url));

export function findChromium() {
    const configured = process.env.NIMBREL_CHROMIUM;
    if (configured) return configured;
    for (const folder of (process.env.PATH ?? "").split(delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            if (existsSync(join(folder, name))) return join(folder, name);
        }
    }
    return null;
}

// Serves site on a free port (web/serve.mjs); resolves to { server, address }.
export function serve(site) {
    const server = spawn(process.execPath, [join(root, "web/serve.mjs"), site, "0"], {
        stdio: ["ignore", "pipe", "inherit"],
    });
    return new Promise((resolveAddress, reject) => {
        let text = "";
        server.stdout.on("data", (chunk) => {
            text += chunk;
            const match = text.match(/http:\/\/127\.0\.0\.1:\d+\//);
            if (match) resolveAddress({ server, address: match[0] });
        });
        server.on("exit", (code) => reject(new Error(`the server ended (${code}) before serving`)));
    });
}

// Chromium with a fresh profile in the folder profileParent; throws when there is none.
export async function launchChromium(profileParent) {
    const executablePath = findChromium();
    if (!executablePath) {
        throw new Error("Chromium is not installed (script/bootstrap webtest installs it), " +
                        "or set NIMBREL_CHROMIUM to its path");
    }
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--window-size=1600,1000"];
    // Chromium's sandbox refuses to start as root; only then is it left out.
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    return puppeteer.launch({
        executablePath,
        headless: false,  // --headless is passed as it stands, above
        userDataDir: mkdtempSync(join(profileParent, "profile-")),
        args,
    });
}
