// Builds the editing controls of an effect document from the format's JSON Schema, so that a
// new emitter or warp type, or a new key, gets its controls without new page code.
//
// The schema is read as plain JSON Schema (draft 2020-12): "$ref" into "$defs", "oneOf" /
// "anyOf" whose branches are told apart by a "const" of "type", "allOf" with "if"/"then",
// "properties", "required", "default", "enum", "minimum"/"maximum", "items"/"prefixItems".
// Controls by the shape of a value:
//   number / integer             a number field with a step that suits the value
//   boolean                      a check box
//   string with "enum"           a choice
//   string naming another object a field offering the document's names
//   array of 3 integers 0..255   a colour picker
//   array of 2 numbers           two number fields (a point, a range)
//   array of names               a list with add, remove and reorder (an emitter's warps)
//   object                       a group of the above
// A key left out shows its default, greyed; changing it writes the key.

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

    // Fills container with the controls of one object (an emitter or a warp) at path.
    renderObject(container, objectSchema, value, path, names) {
        const properties = objectSchema.properties ?? {};
        const required = new Set(objectSchema.required ?? []);
        const keys = Object.keys(properties).filter((key) => key !== "type");
        for (const key of keys) {
            const node = this.plain(properties[key]);
            const present = value[key] !== undefined;
            const row = element("div", "setting" + (present ? "" : " absent"));
            const label = element("label", "setting-name", key);
            label.title = node.description ?? "";
            row.append(label);
            const control = this.control(node, present ? value[key] : undefined, [...path, key],
                                         names, key);
            row.append(control);
            if (present && !required.has(key)) {
                const reset = element("button", "reset", "×");
                reset.type = "button";
                reset.title = "Leave out " + key + " (back to its default)";
                reset.addEventListener("click", () => this.onEdit([...path, key], undefined));
                row.append(reset);
            }
            container.append(row);
        }
    }

    control(node, value, path, names, key) {
        const shown = value !== undefined ? value : this.exampleOf(node);
        const type = kindOf(node);
        const edit = (newValue) => this.onEdit(path, newValue);
        const id = "field-" + path.join("-");

        if (isColour(this, node)) {
            const input = element("input");
            input.type = "color";
            input.id = id;
            input.dataset.path = path.join("/");
            input.value = toHex(shown);
            // A drag through the picker is one edit for undo.
            input.addEventListener("input",
                                   () => this.onEdit(path, fromHex(input.value), { continuous: true }));
            return input;
        }
        if (type === "array") {
            const items = itemSchemas(this, node);
            if (items.length > 0 && items.every((item) => NUMERIC.has(kindOf(this.plain(item))))) {
                const group = element("span", "pair");
                items.forEach((item, index) => {
                    const plainItem = this.plain(item);
                    const input = numberInput(plainItem, shown?.[index], `${id}-${index}`);
                    input.dataset.path = [...path, index].join("/");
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
                return this.objectList(node, entrySchema, value ?? [], path, names, id);
            }
            return this.nameList(node, value ?? [], path, names, id);
        }
        if (type === "object") {
            const group = element("div", "nested");
            this.renderObject(group, this.resolve(node), value ?? {}, path, names);
            return group;
        }
        if (type === "boolean") {
            const input = element("input");
            input.type = "checkbox";
            input.id = id;
            input.dataset.path = path.join("/");
            input.checked = Boolean(shown);
            input.addEventListener("change", () => edit(input.checked));
            return input;
        }
        if (NUMERIC.has(type)) {
            const input = numberInput(node, shown, id);
            input.dataset.path = path.join("/");
            input.addEventListener("change", () => {
                const parsed = parseNumber(input.value, node);
                if (parsed !== undefined) edit(parsed);
            });
            return input;
        }
        if (node.enum) {
            const select = element("select");
            select.id = id;
            select.dataset.path = path.join("/");
            for (const option of node.enum) select.append(new Option(String(option), option));
            select.value = shown;
            select.addEventListener("change", () => edit(select.value));
            return select;
        }
        // A string: a name of this object, or a reference to another one.
        const input = element("input");
        input.type = "text";
        input.id = id;
        input.dataset.path = path.join("/");
        input.value = shown ?? "";
        if (node.maxLength) input.maxLength = node.maxLength;
        const choices = referenceChoices(key, names);
        if (choices) {
            const list = element("datalist");
            list.id = id + "-choices";
            for (const name of choices) list.append(new Option(name));
            input.setAttribute("list", list.id);
            const group = element("span");
            group.append(input, list);
            input.addEventListener("change", () => edit(input.value));
            return group;
        }
        input.addEventListener("change", () => edit(input.value));
        return input;
    }

    // A list of objects (curve stops, bursts): each a group of controls with up, down and
    // remove; "add" appends one with its required keys.
    objectList(node, itemSchema, value, path, names, id) {
        const list = element("div", "object-list");
        list.id = id;
        const itemNode = this.resolve(itemSchema);
        value.forEach((entry, index) => {
            const row = element("div", "object-entry");
            const group = element("div", "nested");
            this.renderObject(group, itemNode, entry ?? {}, [...path, index], names);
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
    nameList(node, value, path, names, id) {
        const list = element("div", "name-list");
        list.id = id;
        const choices = names.warps;
        value.forEach((name, index) => {
            const row = element("div", "name-entry");
            const select = element("select");
            select.dataset.path = [...path, index].join("/");
            for (const choice of new Set([...choices, name])) select.append(new Option(choice));
            select.value = name;
            select.addEventListener("change", () => {
                const next = [...value];
                next[index] = select.value;
                this.onEdit(path, next);
            });
            const up = button("↑", "Earlier", () => {
                if (index === 0) return;
                const next = [...value];
                [next[index - 1], next[index]] = [next[index], next[index - 1]];
                this.onEdit(path, next);
            });
            const down = button("↓", "Later", () => {
                if (index === value.length - 1) return;
                const next = [...value];
                [next[index + 1], next[index]] = [next[index], next[index + 1]];
                this.onEdit(path, next);
            });
            const remove = button("×", "Remove", () => {
                this.onEdit(path, value.filter((_, i) => i !== index));
            });
            row.append(select, up, down, remove);
            list.append(row);
        });
        const unused = choices.filter((name) => !value.includes(name));
        if (choices.length > 0) {
            const add = element("select", "add-name");
            add.append(new Option("add a warp…", ""));
            for (const name of unused.length ? unused : choices) add.append(new Option(name));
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

// Names that a key refers to: an emitter's warps, a child emitter, the emitter or attractor of
// particle forces. Keys that are not references get no list.
function referenceChoices(key, names) {
    if (key === "child" || key === "emitter") return names.emitters;
    if (key === "attractor") return names.attractors;
    return null;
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
    input.value = typeof value === "number" ? String(value) : (value ?? "");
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

function toHex(rgb) {
    const parts = Array.isArray(rgb) ? rgb : [0, 0, 0];
    return "#" + parts.map((c) => Number(c).toString(16).padStart(2, "0")).join("");
}

function fromHex(hex) {
    return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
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
    node.addEventListener("click", onClick);
    return node;
}

export { element, button };
