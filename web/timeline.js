// The timeline under the scene: play and pause, step, restart, the tick shown with its seconds,
// a seek bar over the take, speed and loop; and the progress of a replay, with cancel.
import { TICK_SECONDS } from "./labels.js";

export class Timeline {
    // actions: { play, step, restart, seek(tick), speed(factor), loop(on), cancel }
    constructor(actions) {
        const $ = (id) => document.getElementById(id);
        this.playButton = $("play");
        this.seekBar = $("seek");
        this.elapsed = $("elapsed");
        this.progressBox = $("progress");
        this.progressBar = $("progress-bar");
        this.progressText = $("progress-text");
        this.seeking = false;
        this.busy = false;
        this.playButton.addEventListener("click", actions.play);
        $("step").addEventListener("click", actions.step);
        $("restart").addEventListener("click", actions.restart);
        $("speed").addEventListener("change", (event) => actions.speed(Number(event.target.value)));
        $("loop").addEventListener("change", (event) => actions.loop(event.target.checked));
        $("cancel").addEventListener("click", actions.cancel);
        // The bar seeks when let go (or on each key press), not at every pixel of a drag.
        this.seekBar.addEventListener("input", () => {
            this.seeking = true;
            this.showTicks(Number(this.seekBar.value), Number(this.seekBar.max));
        });
        this.seekBar.addEventListener("change", async () => {
            await actions.seek(Number(this.seekBar.value));
            this.seeking = false;
        });
    }

    setPlaying(playing) {
        this.playButton.textContent = playing ? "Pause" : "Play";
        this.playButton.setAttribute("aria-pressed", String(playing));
        document.body.classList.toggle("paused", !playing);
    }

    showTicks(ticks, total) {
        const seconds = (ticks * TICK_SECONDS).toFixed(2);
        this.elapsed.textContent = `${ticks} steps · ${seconds} s` +
            (total > ticks ? ` of ${total} (${(total * TICK_SECONDS).toFixed(2)} s)` : "");
    }

    // What a picture says about the run.
    show({ ticks, takeTicks }) {
        const total = Math.max(ticks, takeTicks);
        if (!this.seeking) {
            this.seekBar.max = String(total);
            this.seekBar.value = String(ticks);
            this.seekBar.setAttribute("aria-valuetext", `step ${ticks} of ${total}`);
            this.showTicks(ticks, total);
        }
    }

    progress({ label, done, total, finished, tickMs }) {
        this.busy = !finished;
        // Short jobs finish before anyone could read a bar.
        const visible = !finished && total > 20;
        this.progressBox.hidden = !visible;
        if (!visible) return;
        this.progressBar.max = total;
        this.progressBar.value = done;
        const left = tickMs ? ` · about ${(((total - done) * tickMs) / 1000).toFixed(1)} s left` : "";
        this.progressText.textContent = `${label} ${done} of ${total} steps${left}`;
    }

    idle() {
        return !this.busy;
    }
}
