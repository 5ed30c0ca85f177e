// An effect file's text, edited in place: a JSON reader that keeps where every value stands,
// and edits that replace, insert or remove only the text of what changed, so that a saved file
// differs from the opened one only where the user changed something (untouched values keep
// their text: "-0", "1.0000000596046447753906249999").
import { numberText } from "./float_text.js";

// Reads text; returns the root node, or throws an Error with `offset`. Nodes:
//   { kind: "object", start, end, members: [{ key, keyStart, node }] }
//   { kind: "array", start, end, items: [node] }
//   { kind: "value", start, end }
export function parseWithPlaces(text) {
    let at = 0;
    const fail = (message) => {
        const error = new Error(message);
        error.offset = at;
        throw error;
    };
    const space = () => {
        while (at < text.length && " \t\n\r".includes(text[at])) at++;
    };
    const string = () => {
        const start = at;
        at++;
        while (at < text.length && text[at] !== '"') at += text[at] === "\\" ? 2 : 1;
        if (at >= text.length) fail("unterminated string");
        at++;
        return JSON.parse(text.slice(start, at));
    };
    const value = (depth) => {
        if (depth > 64) fail("too deep");
        space();
        const start = at;
        const c = text[at];
        if (c === "{") {
            at++;
            const members = [];
            space();
            if (text[at] === "}") {
                at++;
                return { kind: "object", start, end: at, members };
            }
            for (;;) {
                space();
                if (text[at] !== '"') fail("expected a key");
                const keyStart = at;
                const key = string();
                space();
                if (text[at] !== ":") fail("expected ':'");
                at++;
                const node = value(depth + 1);
                members.push({ key, keyStart, node });
                space();
                if (text[at] === ",") {
                    at++;
                    continue;
                }
                if (text[at] === "}") {
                    at++;
                    return { kind: "object", start, end: at, members };
                }
                fail("expected ',' or '}'");
            }
        }
        if (c === "[") {
            at++;
            const items = [];
            space();
            if (text[at] === "]") {
                at++;
                return { kind: "array", start, end: at, items };
            }
            for (;;) {
                items.push(value(depth + 1));
                space();
                if (text[at] === ",") {
                    at++;
                    continue;
                }
                if (text[at] === "]") {
                    at++;
                    return { kind: "array", start, end: at, items };
                }
                fail("expected ',' or ']'");
            }
        }
        if (c === '"') {
            string();
            return { kind: "value", start, end: at };
        }
        const match = /^(?:-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?|true|false|null)/
            .exec(text.slice(at, at + 400));
        if (!match) fail("expected a value");
        at += match[0].length;
        return { kind: "value", start, end: at };
    };
    const root = value(0);
    space();
    if (at !== text.length) fail("text after the document");
    return root;
}

function child(node, part) {
    if (node?.kind === "object") return node.members.find((m) => m.key === part)?.node;
    if (node?.kind === "array" && typeof part === "number") return node.items[part];
    return undefined;
}

function lineStart(text, offset) {
    return text.lastIndexOf("\n", offset - 1) + 1;
}

function indentAt(text, offset) {
    const start = lineStart(text, offset);
    return /^[ \t]*/.exec(text.slice(start))[0];
}

// JSON text of a value in the file's style: short things on one line ("[1, 2]",
// {"at": 0, "value": 1}), an object with objects or long lists inside on lines of their own.
export function valueText(value, indent = "", { integerKeys = new Set(), key = "" } = {}) {
    const inline = (v, k) => {
        if (typeof v === "number") return numberText(v, { integer: integerKeys.has(k) });
        if (Array.isArray(v)) return "[" + v.map((e) => inline(e, k)).join(", ") + "]";
        if (v && typeof v === "object") {
            return "{" + Object.entries(v).map(([kk, e]) => JSON.stringify(kk) + ": " + inline(e, kk))
                .join(", ") + "}";
        }
        return JSON.stringify(v);
    };
    const flat = inline(value, key);
    if (flat.length + indent.length <= 96) return flat;
    const inner = indent + "  ";
    if (Array.isArray(value)) {
        return "[\n" + value.map((e) => inner + valueText(e, inner, { integerKeys, key }))
            .join(",\n") + "\n" + indent + "]";
    }
    if (value && typeof value === "object") {
        return "{\n" + Object.entries(value).map(([k, e]) =>
            inner + JSON.stringify(k) + ": " + valueText(e, inner, { integerKeys, key: k }))
            .join(",\n") + "\n" + indent + "}";
    }
    return flat;
}

// The text with the value at path set (undefined: the key removed). Only that value's text
// changes; a key that was not there is added at its object's end, on a line of its own when
// the object's keys stand on their own lines.
export function setValue(text, path, value, options = {}) {
    const root = parseWithPlaces(text);
    let node = root;
    for (let i = 0; i < path.length - 1; i++) {
        const next = child(node, path[i]);
        if (next === undefined) {
            // Make the missing parent as a whole.
            const rest = path.slice(i + 1);
            let built = value;
            for (let j = rest.length - 1; j >= 0; j--) {
                const part = rest[j];
                const holder = typeof part === "number" ? [] : {};
                holder[part] = built;
                built = holder;
            }
            if (value === undefined) return text;
            return setValue(text, path.slice(0, i + 1), built, options);
        }
        node = next;
    }
    const last = path[path.length - 1];
    if (path.length === 0) return valueText(value, "", options) + "\n";
    const key = typeof last === "string" ? last : String(path[path.length - 2] ?? "");
    const target = child(node, last);
    if (target !== undefined && value !== undefined) {
        const indent = indentAt(text, target.start);
        return text.slice(0, target.start) + valueText(value, indent, { ...options, key }) +
            text.slice(target.end);
    }
    if (node.kind === "object") {
        const index = node.members.findIndex((m) => m.key === last);
        if (value === undefined) {
            if (index < 0) return text;
            return removeEntry(text, node, node.members.map((m) => ({ start: m.keyStart, end: m.node.end })), index);
        }
        return insertEntry(text, node, node.members.map((m) => ({ start: m.keyStart, end: m.node.end })),
                           JSON.stringify(last) + ": ", value, { ...options, key });
    }
    if (node.kind === "array") {
        const spans = node.items.map((item) => ({ start: item.start, end: item.end }));
        if (value === undefined) return index0(last) < spans.length ? removeEntry(text, node, spans, last) : text;
        if (last === spans.length) return insertEntry(text, node, spans, "", value, { ...options, key });
    }
    throw new Error("cannot set " + path.join("/"));
}

function index0(n) {
    return typeof n === "number" ? n : Infinity;
}

function insertEntry(text, node, spans, prefix, value, options) {
    const close = node.end - 1;
    if (spans.length === 0) {
        const indent = indentAt(text, node.start);
        const multiline = node.kind === "object" && prefix !== "";
        const entry = prefix + valueText(value, indent + "  ", options);
        return text.slice(0, node.start + 1) +
            (multiline ? "\n" + indent + "  " + entry + "\n" + indent : entry) + text.slice(close);
    }
    const previous = spans[spans.length - 1];
    const between = spans.length > 1
        ? text.slice(spans[spans.length - 2].end, spans[spans.length - 1].start)
        : text.slice(node.start + 1, spans[0].start).replace(/^\s*/, (s) => s);
    const ownLines = /\n/.test(between) || /\n/.test(text.slice(node.start + 1, spans[0].start));
    const indent = ownLines ? indentAt(text, previous.start) : "";
    const separator = ownLines ? ",\n" + indent : ", ";
    return text.slice(0, previous.end) + separator + prefix +
        valueText(value, ownLines ? indent : indentAt(text, previous.start), options) +
        text.slice(previous.end);
}

function removeEntry(text, node, spans, index) {
    if (spans.length === 1) {
        return text.slice(0, node.start + 1) + text.slice(node.end - 1);
    }
    if (index === spans.length - 1) {
        return text.slice(0, spans[index - 1].end) + text.slice(spans[index].end);
    }
    return text.slice(0, spans[index].start) + text.slice(spans[index + 1].start);
}

// Several edits, one after another: [{ path, value }].
export function setValues(text, edits, options) {
    for (const { path, value } of edits) text = setValue(text, path, value, options);
    return text;
}

// The line and column (from 1) of an offset.
export function placeOf(text, offset) {
    const before = text.slice(0, offset);
    const line = before.split("\n").length;
    return { line, column: offset - lineStart(text, offset) + 1 };
}
