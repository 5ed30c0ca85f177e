// What the page takes from the code editor's packages, bundled into codemirror.js by script/web.
export { EditorView } from "@codemirror/view";
export { EditorState } from "@codemirror/state";
export { basicSetup } from "codemirror";
export { json } from "@codemirror/lang-json";
export { lintGutter, setDiagnostics } from "@codemirror/lint";
export { oneDark } from "@codemirror/theme-one-dark";
