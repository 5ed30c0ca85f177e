// The text view of the file: the bundled code editor (codemirror.js, built by script/web from
// the npm registry's packages), with the loader's errors marked on their lines.
export async function createTextView(container, { onChange }) {
    const cm = await import("./codemirror.js");
    let applying = false;
    const view = new cm.EditorView({
        parent: container,
        state: cm.EditorState.create({
            doc: "",
            extensions: [
                cm.basicSetup,
                cm.json(),
                cm.lintGutter(),
                cm.oneDark,
                cm.EditorView.lineWrapping,
                cm.EditorView.contentAttributes.of({ "aria-label": "The effect file's text" }),
                cm.EditorView.updateListener.of((update) => {
                    if (update.docChanged && !applying) onChange(update.state.doc.toString());
                }),
            ],
        }),
    });
    return {
        setText(text) {
            if (view.state.doc.toString() === text) return;
            applying = true;
            view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
            applying = false;
        },
        setErrors(errors) {
            const doc = view.state.doc;
            const diagnostics = errors.filter((e) => e.line >= 1 && e.line <= doc.lines).map((e) => {
                const line = doc.line(e.line);
                const from = Math.min(line.from + Math.max(e.column - 1, 0), line.to);
                return { from, to: Math.max(from, line.to), severity: "error", message: e.message };
            });
            view.dispatch(cm.setDiagnostics(view.state, diagnostics));
        },
        refresh() {
            view.requestMeasure();
        },
        view,
    };
}
