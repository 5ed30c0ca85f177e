// Kept points of a scene's run, so that a seek starts from the nearest point at or before the
// tick it wants rather than from the start.
//
// A point is what it takes to stand at a tick again. Until the engine can save and restore a
// scene's state, the only point that can be stood at without playing is the start: the scene is
// built afresh from its text and the take plays forward from there (restore() below). With
// saved states, keep() stores a state every `every` ticks and restore() builds a fresh scene and
// restores the nearest one; the worker's seek stays as it is.
export class Checkpoints {
    // build(): resolves to a fresh Session of the scene at its start.
    constructor(build, { every = 500 } = {}) {
        this.build = build;
        this.every = every;
        this.points = [];  // { tick, position, state } in tick order
    }

    // A session has just played a tick: keeps a point when one is due (only with saved states).
    keep(session) {
        if (typeof session.engine?.saveState !== "function") return;
        if (session.ticks % this.every !== 0) return;
        if (this.points.some((point) => point.tick === session.ticks)) return;
        this.points.push({ tick: session.ticks, position: session.position,
                           state: session.engine.saveState() });
        this.points.sort((a, b) => a.tick - b.tick);
    }

    // Points after this tick belong to a future the take no longer has.
    forgetAfter(tick) {
        this.points = this.points.filter((point) => point.tick <= tick);
    }

    // A fresh session standing at the nearest kept point at or before tick, with the take.
    async restore(tick, take) {
        const session = await this.build();
        session.adopt(take);
        let best = null;
        for (const point of this.points) if (point.tick <= tick) best = point;
        if (best && typeof session.engine.restoreState === "function") {
            session.engine.restoreState(best.state);
            session.position = best.position;
            session.ticks = best.tick;
            for (let i = 0; i < best.position; i++) session.noteCommand(take[i]);
        }
        return session;
    }
}
