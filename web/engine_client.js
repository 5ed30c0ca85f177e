// The page's side of the engine's worker (engine_worker.js): requests that resolve to the
// worker's replies, and the pictures and progress it sends.
export class EngineClient {
    constructor(url, { onFrame, onProgress, onFailure }) {
        this.worker = new Worker(url, { type: "module" });
        this.nextId = 1;
        this.waiting = new Map();
        this.worker.onmessage = (event) => {
            const message = event.data;
            if (message.type === "reply") {
                const resolve = this.waiting.get(message.id);
                this.waiting.delete(message.id);
                resolve?.(message);
            } else if (message.type === "frame") {
                onFrame(message);
            } else if (message.type === "progress") {
                onProgress(message);
            } else if (message.type === "failure") {
                onFailure(message.message);
            }
        };
        this.worker.onerror = (event) => onFailure(event.message ?? "the engine's worker failed");
    }

    request(type, body = {}) {
        const id = this.nextId++;
        return new Promise((resolve) => {
            this.waiting.set(id, resolve);
            this.worker.postMessage({ type, id, ...body });
        });
    }

    // A message without a reply.
    tell(type, body = {}) {
        this.worker.postMessage({ type, ...body });
    }

    async query(what) {
        return (await this.request("query", { what })).value;
    }
}
