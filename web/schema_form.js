// Builds the editing controls of an effect document from the format's JSON Schema, so that a
// new emitter or warp type, or a new key, gets its controls without new page code.
//
// The schema is read as plain JSON Schema (draft 2020-12): "$ref" into "$defs", "oneOf" /
// "anyOf" whose branches are told apart by a "const" of "type", "allOf" with "if"/"then",
// "properties", "required", "default", "enum", "minimum"/"maximum", "items"/"prefixItems".
// Controls by the shape of a value:
//   number / integer             a number field, its label scrubbing it when dragged sideways
//   boolean                      a check box
//   string with "enum"           a choice
//   string naming another object a field offering the document's names (one list per kind of
//                                name for the whole panel)
//   array of 3 integers 0..255   a colour picker
//   array of 2 numbers           two number fields (a point, a range)
//   array of names               a list with add, remove and reorder (an emitter's warps)
//   "gradient"                   a bar with draggable stops, colour and opacity
//   "size", "alpha"              a graph with draggable points
//   object                       a group of the above
// Every row has a human label (the key and its description in the tooltip) and, where it
// helps, the value in degrees or seconds. An emitter's rows are grouped (labels.js); keys left
// out are folded under each group at their defaults, drawn when first opened; changing one
// writes the key. Keys the format does not know are listed with a rename to the nearest known
// key.

import { floatText } from "./float_text.js";
import { EMITTER_GROUPS, labelOf, overriddenBy, unitNote } from "./labels.js";
import { curveEditor, gradientEditor, hexOf, rgbOf, scrubbable } from "./visual_editors.js";

const NUMERIC = new Set(["number", "integer"]);

export class SchemaForm {
    // schema: the parsed schema; onEdit(path, value, options): called with the JSON pointer's
    // parts and the new value (undefined removes the key); options.continuous marks one of many
    // edits of a drag.
    constructor(schema, onEdit) {
        this.schema = schema;
        this.onEdit = onEdit;
    }

    resolve(node) {
        let guard = 0;
        while (node && node.$ref && guard++ < 32) {
            if (!node.$ref.startsWith("#/")) return node;
            let target = this.schema;
            for (const part of node.$ref.slice(2).split("/")) {
                target = target?.[part.replace(/~1/g, "/").replace(/~0/g, "~")];
            }
            const { $ref, ...rest } = node;
            node = { ...target, ...rest };
        }
        return node ?? {};
    }

    // The schema of one object of a list ("warps" or "emitters") for the value given: the
    // branch whose "type" constant matches, merged with the common part.
    branchFor(node, value) {
        node = this.resolve(node);
        const merged = { ...node, properties: { ...(node.properties ?? {}) },
                         required: [...(node.required ?? [])] };
        const absorb = (part) => {
            part = this.resolve(part);
            Object.assign(merged.properties, part.properties ?? {});
            merged.required.push(...(part.required ?? []));
            for (const key of ["additionalProperties", "unevaluatedProperties"]) {
                if (part[key] !== undefined) merged[key] = part[key];
            }
        };
        const matches = (part) => {
            part = this.resolve(part);
            const typeSchema = this.resolve(part.properties?.type ?? {});
            if (typeSchema.const !== undefined) return typeSchema.const === value?.type;
            if (typeSchema.enum) return typeSchema.enum.includes(value?.type);
            return false;
        };
        for (const key of ["oneOf", "anyOf"]) {
            const branch = (node[key] ?? []).find(matches);
            if (branch) this.absorbDeep(branch, absorb, value);
        }
        for (const part of node.allOf ?? []) {
            const resolved = this.resolve(part);
            if (resolved.if) {
                if (matches(resolved.if)) this.absorbDeep(resolved.then ?? {}, absorb, value);
            } else {
                this.absorbDeep(resolved, absorb, value);
            }
        }
        delete merged.oneOf;
        delete merged.anyOf;
        delete merged.allOf;
        return merged;
    }

    absorbDeep(part, absorb, value) {
        const resolved = this.resolve(part);
        absorb(resolved);
        if (resolved.oneOf || resolved.anyOf || resolved.allOf) {
            absorb(this.branchFor(resolved, value));
        }
    }

    // The type names a list's branches allow, for the "add" choice.
    typeNames(node) {
        node = this.resolve(node);
        const names = [];
        const collect = (part) => {
            part = this.resolve(part);
            const typeSchema = this.resolve(part.properties?.type ?? {});
            if (typeSchema.const !== undefined) names.push(typeSchema.const);
            else if (typeSchema.enum) names.push(...typeSchema.enum);
            for (const key of ["oneOf", "anyOf"]) (part[key] ?? []).forEach(collect);
            for (const sub of part.allOf ?? []) {
                const r = this.resolve(sub);
                collect(r.if ?? r);
            }
        };
        collect(node);
        return [...new Set(names)];
    }

    // A new object of the given type with its required keys at their defaults or zeros.
    skeleton(listSchema, type, name) {
        const branch = this.branchFor(this.resolve(listSchema).items ?? {}, { type });
        const object = { name, type };
        for (const key of branch.required ?? []) {
            if (key in object) continue;
            object[key] = this.exampleOf(this.resolve(branch.properties?.[key] ?? {}));
        }
        return object;
    }

    exampleOf(node) {
        node = this.plain(node);
        if (node.default !== undefined) return structuredClone(node.default);
        if (node.const !== undefined) return node.const;
        if (node.enum) return node.enum[0];
        const type = kindOf(node);
        if (NUMERIC.has(type)) return Math.max(0, node.minimum ?? 0);
        if (type === "boolean") return false;
        if (type === "string") return "";
        if (type === "array") {
            const items = itemSchemas(this, node);
            return items.map((item) => this.exampleOf(item));
        }
        if (type === "object") return {};
        return 0;
    }

    // A value schema with its alternatives folded: a float may be a number or a hex string;
    // the number is what the controls edit.
    plain(node) {
        node = this.resolve(node);
        for (const key of ["oneOf", "anyOf"]) {
            if (!node[key]) continue;
            const parts = node[key].map((p) => this.resolve(p));
            const numeric = parts.find((p) => NUMERIC.has(kindOf(p)));
            const chosen = numeric ?? parts[0];
            const { [key]: _, ...rest } = node;
            return { ...chosen, ...rest, alternatives: parts };
        }
        return node;
    }

    // Fills container with the controls of one object (an emitter or a warp) at path. ctx:
    // { names, lists (the shared name lists' ids), grouped (an emitter's groups) }.
    renderObject(container, objectSchema, value, path, ctx) {
        const properties = objectSchema.properties ?? {};
        const required = new Set(objectSchema.required ?? []);
        const keys = Object.keys(properties).filter((key) => key !== "type");
        const rowOf = (key) => this.row(properties[key], key, value, path, ctx, required.has(key));
        if (ctx.grouped) {
            const placed = new Set(["name"]);
            if (keys.includes("name")) container.append(rowOf("name"));
            for (const [title, groupKeys] of EMITTER_GROUPS) {
                const inGroup = groupKeys.filter((key) => keys.includes(key));
                inGroup.forEach((key) => placed.add(key));
                if (inGroup.length) container.append(this.group(title, inGroup, value, rowOf, required));
            }
            const rest = keys.filter((key) => !placed.has(key));
            if (rest.length) container.append(this.group("Other", rest, value, rowOf, required));
        } else {
            const given = keys.filter((key) => value[key] !== undefined || required.has(key));
            const absent = keys.filter((key) => !given.includes(key));
            for (const key of given) container.append(rowOf(key));
            if (absent.length) container.append(this.moreSettings(absent, rowOf));
        }
        const unknown = Object.keys(value).filter((key) => !(key in properties) && key !== "type");
        if (unknown.length) container.append(this.unknownKeys(unknown, keys, value, path));
    }

    // A group that collapses: the keys given first, the ones left at their defaults folded away.
    group(title, keys, value, rowOf, required) {
        const details = element("details", "group");
        details.open = true;
        details.dataset.group = title;
        details.append(element("summary", null, title));
        const given = keys.filter((key) => value[key] !== undefined || required.has(key));
        const absent = keys.filter((key) => !given.includes(key));
        for (const key of given) details.append(rowOf(key));
        if (absent.length) details.append(this.moreSettings(absent, rowOf));
        return details;
    }

    moreSettings(keys, rowOf) {
        const more = element("details", "more");
        more.append(element("summary", null,
            `${keys.length} more at ${keys.length === 1 ? "its default" : "their defaults"}`));
        // Drawn when first opened (or searched): most of them are never looked at.
        let drawn = false;
        const fill = () => {
            if (drawn) return;
            drawn = true;
            for (const key of keys) more.append(rowOf(key));
        };
        more.addEventListener("toggle", () => { if (more.open) fill(); });
        more.fill = fill;
        more.dataset.keys = keys.join(" ");
        return more;
    }

    // Keys the format does not know: each can be renamed (the nearest known key offered) or
    // removed.
    unknownKeys(unknown, known, value, path) {
        const box = element("div", "unknown-keys");
        box.append(element("p", "warning", "Keys this format does not know (the loader refuses them):"));
        for (const key of unknown) {
            const row = element("div", "setting unknown");
            const id = "field-" + [...path, "unknown", key].join("-");
            const label = element("label", "setting-name", key);
            label.htmlFor = id;
            const input = element("input");
            input.type = "text";
            input.id = id;
            input.value = key;
            input.dataset.unknown = key;
            input.setAttribute("aria-label", `Rename the unknown key ${key}`);
            const guess = nearest(key, known);
            input.placeholder = guess ?? "";
            const rename = button(guess ? `rename to ${guess}` : "rename", "Rename this key", () => {
                const to = input.value !== key ? input.value : guess;
                if (to) this.onEdit(path, renamedKey(value, key, to));
            });
            const remove = button("remove", `Remove ${key}`, () => this.onEdit([...path, key], undefined));
            row.append(label, input, rename, remove);
            box.append(row);
        }
        return box;
    }

    row(schemaNode, key, object, path, ctx, isRequired) {
        const node = this.plain(schemaNode);
        const value = object[key];
        const present = value !== undefined;
        const override = overriddenBy(key, object);
        const row = element("div", "setting" + (present ? "" : " absent") +
                                   (override ? " overridden" : ""));
        row.dataset.key = key;
        row.dataset.label = labelOf(key);
        const id = "field-" + [...path, key].join("-");
        const label = element("label", "setting-name", labelOf(key));
        label.htmlFor = id;
        label.title = `${key}${node.description ? ": " + node.description : ""}`;
        row.append(label);
        // Left out, the colour over life runs from the start to the end colour.
        const nodeShown = key === "gradient" && !present
            ? { ...node, default: [{ at: 0, color: object.start_color ?? [0, 0, 0], alpha: 255 },
                                   { at: 1, color: object.end_color ?? [0, 0, 0], alpha: 255 }] }
            : node;
        const control = this.control(nodeShown, present ? value : undefined, [...path, key], ctx,
                                     key, labelOf(key));
        row.append(control);
        const input = control.matches?.("input[type=number]") ? control : null;
        if (input) {
            const integer = kindOf(node) === "integer";
            scrubbable(label, input, {
                step: integer ? 1 : Number(stepFor(node, input.value)) || 0.01,
                min: node.minimum, max: node.maximum, integer,
                onScrub: (next) => this.onEdit([...path, key], next, { continuous: true }),
            });
        }
        const note = element("span", "unit", unitNote(key, present ? value : this.exampleOf(node)));
        note.dataset.unitFor = key;
        row.append(note);
        if (override) {
            row.append(element("span", "unit", `(the ${labelOf(override).toLowerCase()} rules)`));
        }
        if (present && !isRequired) {
            const reset = element("button", "reset", "×");
            reset.type = "button";
            reset.title = "Leave out " + key + " (back to its default)";
            reset.setAttribute("aria-label", `Reset ${labelOf(key)} to its default`);
            reset.addEventListener("click", () => this.onEdit([...path, key], undefined));
            row.append(reset);
        }
        return row;
    }

    control(node, value, path, ctx, key, name) {
        const shown = value !== undefined ? value : this.exampleOf(node);
        const type = kindOf(node);
        const edit = (newValue, options) => this.onEdit(path, newValue, options);
        const id = "field-" + path.join("-");
        const named = (input, suffix = "") => {
            input.id = input.id || id;
            input.dataset.path = path.join("/");
            input.setAttribute("aria-label", name + suffix);
            return input;
        };

        if (key === "gradient" && type === "array") {
            const start = shown?.length ? shown : [{ at: 0, color: [255, 255, 255], alpha: 255 },
                                                   { at: 1, color: [255, 255, 255], alpha: 0 }];
            const editor = gradientEditor(start, edit, { label: name, maxStops: node.maxItems ?? 8 });
            editor.id = id;
            return editor;
        }
        if ((key === "size" || key === "alpha") && type === "array") {
            const max = key === "size" ? 32 : 1;
            const start = shown?.length ? shown : [{ at: 0, value: key === "size" ? 1 : 1 }];
            const editor = curveEditor(start, edit, { label: name, max: Math.max(max, ...start.map((p) => p.value)),
                                                      maxPoints: node.maxItems ?? 8 });
            editor.id = id;
            return editor;
        }
        if (isColour(this, node)) {
            const input = named(element("input"));
            input.type = "color";
            input.value = hexOf(shown);
            // A drag through the picker is one edit for undo.
            input.addEventListener("input", () => edit(rgbOf(input.value), { continuous: true }));
            return input;
        }
        if (type === "array") {
            const items = itemSchemas(this, node);
            if (items.length > 0 && items.every((item) => NUMERIC.has(kindOf(this.plain(item))))) {
                const group = element("span", "pair");
                group.id = id;
                const parts = key === "angle" || key === "arc" ? [" from", " to"] : [" x", " y"];
                items.forEach((item, index) => {
                    const plainItem = this.plain(item);
                    const input = numberInput(plainItem, shown?.[index], `${id}-${index}`);
                    input.dataset.path = [...path, index].join("/");
                    input.setAttribute("aria-label", name + (parts[index] ?? ` ${index + 1}`));
                    input.addEventListener("change", () => {
                        const next = [...(value ?? shown)];
                        next[index] = parseNumber(input.value, plainItem);
                        if (next[index] !== undefined) edit(next);
                    });
                    group.append(input);
                });
                return group;
            }
            const entrySchema = this.plain(node.items ?? {});
            if (kindOf(entrySchema) === "object") {
                return this.objectList(node, entrySchema, value ?? [], path, ctx, id);
            }
            return this.nameList(node, value ?? [], path, ctx, id, name);
        }
        if (type === "object") {
            const group = element("div", "nested");
            group.id = id;
            this.renderObject(group, this.resolve(node), value ?? {}, path, { ...ctx, grouped: false });
            return group;
        }
        if (type === "boolean") {
            const input = named(element("input"));
            input.type = "checkbox";
            input.checked = Boolean(shown);
            input.addEventListener("change", () => edit(input.checked));
            return input;
        }
        if (NUMERIC.has(type)) {
            const input = named(numberInput(node, shown, id));
            input.addEventListener("change", () => {
                const parsed = parseNumber(input.value, node);
                if (parsed !== undefined) edit(parsed);
            });
            return input;
        }
        if (node.enum) {
            const select = named(element("select"));
            for (const option of node.enum) select.append(new Option(String(option), option));
            select.value = shown;
            select.addEventListener("change", () => edit(select.value));
            return select;
        }
        // A string: a name of this object, or a reference to another one (offered from one list
        // the whole panel shares, so that the panel grows with the names, not their square).
        const input = named(element("input"));
        input.type = "text";
        input.value = shown ?? "";
        if (node.maxLength) input.maxLength = node.maxLength;
        const list = referenceList(key, ctx.lists);
        if (list) input.setAttribute("list", list);
        input.addEventListener("change", () => edit(input.value));
        return input;
    }

    // A list of objects (bursts): each a group of controls with up, down and remove; "add"
    // appends one with its required keys.
    objectList(node, itemSchema, value, path, ctx, id) {
        const list = element("div", "object-list");
        list.id = id;
        const itemNode = this.resolve(itemSchema);
        value.forEach((entry, index) => {
            const row = element("div", "object-entry");
            const group = element("div", "nested");
            this.renderObject(group, itemNode, entry ?? {}, [...path, index], { ...ctx, grouped: false });
            const tools = element("span", "entry-tools");
            tools.append(
                button("↑", "Earlier", () => {
                    if (index > 0) this.onEdit(path, swapped(value, index, index - 1));
                }),
                button("↓", "Later", () => {
                    if (index < value.length - 1) this.onEdit(path, swapped(value, index, index + 1));
                }),
                button("×", "Remove", () => {
                    const next = value.filter((_, i) => i !== index);
                    this.onEdit(path, next.length ? next : undefined);
                }));
            row.append(group, tools);
            list.append(row);
        });
        if (node.maxItems === undefined || value.length < node.maxItems) {
            list.append(button("add", "Add an entry", () => {
                const entry = {};
                for (const key of itemNode.required ?? []) {
                    entry[key] = this.exampleOf(this.plain(itemNode.properties?.[key] ?? {}));
                }
                this.onEdit(path, [...value, entry]);
            }));
        }
        return list;
    }

    // A list of names (an emitter's warps): each entry a choice of the document's warps, with
    // up, down and remove; and an "add" at the end.
    nameList(node, value, path, ctx, id, name) {
        const list = element("div", "name-list");
        list.id = id;
        const choices = ctx.names.warps;
        value.forEach((entry, index) => {
            const row = element("div", "name-entry");
            const select = element("select");
            select.dataset.path = [...path, index].join("/");
            select.setAttribute("aria-label", `${name} ${index + 1}`);
            for (const choice of new Set([...choices, entry])) select.append(new Option(choice));
            select.value = entry;
            select.addEventListener("change", () => {
                const next = [...value];
                next[index] = select.value;
                this.onEdit(path, next);
            });
            const up = button("↑", `Move ${entry} earlier`, () => {
                if (index > 0) this.onEdit(path, swapped(value, index, index - 1));
            });
            const down = button("↓", `Move ${entry} later`, () => {
                if (index < value.length - 1) this.onEdit(path, swapped(value, index, index + 1));
            });
            const remove = button("×", `Remove ${entry}`, () => {
                this.onEdit(path, value.filter((_, i) => i !== index));
            });
            row.append(select, up, down, remove);
            list.append(row);
        });
        const unused = choices.filter((choice) => !value.includes(choice));
        if (choices.length > 0) {
            const add = element("select", "add-name");
            add.setAttribute("aria-label", `Add to ${name}`);
            add.append(new Option("add a warp…", ""));
            for (const choice of unused.length ? unused : choices) add.append(new Option(choice));
            add.addEventListener("change", () => {
                if (add.value) this.onEdit(path, [...value, add.value]);
            });
            list.append(add);
        }
        return list;
    }
}

function swapped(list, i, j) {
    const next = [...list];
    [next[i], next[j]] = [next[j], next[i]];
    return next;
}

function kindOf(node) {
    if (Array.isArray(node.type)) return node.type.find((t) => t !== "null") ?? node.type[0];
    if (node.type) return node.type;
    if (node.properties) return "object";
    if (node.items || node.prefixItems) return "array";
    if (node.enum) return typeof node.enum[0];
    if (node.const !== undefined) return typeof node.const;
    return undefined;
}

function itemSchemas(form, node) {
    if (node.prefixItems) return node.prefixItems.map((item) => form.resolve(item));
    if (node.items && node.minItems !== undefined && node.minItems === node.maxItems &&
        node.minItems <= 4) {
        return Array.from({ length: node.minItems }, () => form.resolve(node.items));
    }
    return [];
}

function isColour(form, node) {
    const items = itemSchemas(form, node);
    return items.length === 3 && items.every((item) => {
        const plain = form.plain(item);
        return kindOf(plain) === "integer" && plain.minimum === 0 && plain.maximum === 255;
    });
}

// The id of the panel's shared list of the names a key refers to: a child emitter, the emitter
// or attractor of particle forces. Keys that are not references get none.
function referenceList(key, lists) {
    if (key === "child" || key === "emitter") return lists?.emitters;
    if (key === "attractor") return lists?.attractors;
    return null;
}

// The known key nearest to a misspelt one (at most a third of its letters off), or null.
function nearest(word, known) {
    let best = null;
    let bestDistance = Math.max(2, Math.floor(word.length / 3)) + 1;
    for (const candidate of known) {
        const d = editDistance(word, candidate);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

function editDistance(a, b) {
    const row = Array.from({ length: b.length + 1 }, (_, i) => i);
    for (let i = 1; i <= a.length; i++) {
        let diagonal = row[0];
        row[0] = i;
        for (let j = 1; j <= b.length; j++) {
            const above = row[j];
            row[j] = Math.min(row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] === b[j - 1] ? 0 : 1));
            diagonal = above;
        }
    }
    return row[b.length];
}

// The object with one key renamed, in its place.
function renamedKey(object, from, to) {
    const next = {};
    for (const [key, value] of Object.entries(object)) next[key === from ? to : key] = value;
    return next;
}

// A step that suits the value: integers by one, floats by a tenth of the value's order of
// magnitude, so that the arrows nudge a setting rather than jump.
function stepFor(node, value) {
    if (kindOf(node) === "integer") return "1";
    const magnitude = Math.abs(Number(value));
    if (!Number.isFinite(magnitude) || magnitude === 0) return "any";
    return String(10 ** Math.floor(Math.log10(magnitude) - 1));
}

function numberInput(node, value, id) {
    const input = element("input");
    input.type = "number";
    input.id = id;
    input.step = stepFor(node, value);
    if (node.minimum !== undefined) input.min = node.minimum;
    if (node.maximum !== undefined) input.max = node.maximum;
    // A float shows as the float the engine reads (and a save writes that text).
    input.value = typeof value === "number"
        ? (kindOf(node) === "integer" ? String(value) : floatText(value)) : (value ?? "");
    // A hex-float string shows as text so that it keeps its exact value until edited.
    if (typeof value === "string") input.type = "text";
    return input;
}

function parseNumber(text, node) {
    const trimmed = text.trim();
    if (/^[+-]?0x/i.test(trimmed)) return trimmed;  // a hex float, kept as the file writes it
    const number = Number(trimmed);
    if (trimmed === "" || !Number.isFinite(number)) return undefined;
    return kindOf(node) === "integer" ? Math.trunc(number) : number;
}

function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

function button(text, title, onClick) {
    const node = element("button", "small", text);
    node.type = "button";
    node.title = title;
    node.setAttribute("aria-label", title);
    node.addEventListener("click", onClick);
    return node;
}

export { element, button };
