// Kept points of a scene's run, so that a seek starts from the nearest saved state at or
// before the tick it wants rather than from the start.
//
// While the scene plays, keep() saves its state (the engine's saveState, the bytes of
// nimbrel-sim's `save`) every `every` ticks; restore() builds a fresh scene of the same text and
// restores the nearest one, or leaves it at its start when there is none. At most MAX_POINTS
// are kept: beyond that every other one goes and the interval doubles, so a long take costs a
// bounded memory. Points are the current text's and take's: a new text starts new Checkpoints,
// and a take cut at a tick forgets the points after it.
const MAX_POINTS = 64;

export class Checkpoints {
    // build(): resolves to a fresh Session of the scene at its start.
    constructor(build, { every = 250 } = {}) {
        this.build = build;
        this.every = every;
        this.points = [];  // { tick, position, state } in tick order
    }

    // A session has played on: keeps a point when one is due.
    keep(session) {
        if (typeof session.engine?.saveState !== "function") return;
        const last = this.points.length ? this.points[this.points.length - 1].tick : 0;
        if (session.ticks < last + this.every) return;
        if (this.points.length && session.ticks <= last) return;
        this.points.push({ tick: session.ticks, position: session.position,
                           state: session.engine.saveState() });
        if (this.points.length > MAX_POINTS) {
            this.points = this.points.filter((_, i) => i % 2 === 1);
            this.every *= 2;
        }
    }

    // How many ticks the session may play before the next point is due (so that batches of
    // ticks stop there and points fall on multiples of the interval).
    untilNext(session) {
        if (typeof session.engine?.saveState !== "function") return Infinity;
        const last = this.points.length ? this.points[this.points.length - 1].tick : 0;
        return Math.max(1, last + this.every - session.ticks);
    }

    // Points after this tick belong to a future the take no longer has.
    forgetAfter(tick) {
        this.points = this.points.filter((point) => point.tick <= tick);
    }

    // The tick of the nearest point at or before tick (0: the start).
    nearest(tick) {
        let best = 0;
        for (const point of this.points) if (point.tick <= tick) best = point.tick;
        return best;
    }

    // A fresh session standing at the nearest kept point at or before tick, with the take.
    async restore(tick, take) {
        const session = await this.build();
        session.adopt(take);
        let best = null;
        for (const point of this.points) if (point.tick <= tick) best = point;
        if (best && session.engine.restoreState(best.state) === "") {
            session.position = best.position;
            session.ticks = best.tick;
            for (let i = 0; i < best.position; i++) session.noteCommand(take[i]);
        }
        return session;
    }
}
