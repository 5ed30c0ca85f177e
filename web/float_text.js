// Numbers as the engine reads them: a float key holds a 32-bit float, so the shortest decimal
// that reads back as the same float is the one to show and to write.

// The float a decimal is read as.
export function toFloat(value) {
    return Math.fround(value);
}

// The shortest text that reads back as the float of value ("0.1", not "0.100000001").
export function floatText(value) {
    const float = Math.fround(value);
    if (!Number.isFinite(float)) return String(float);
    if (Object.is(float, -0)) return "-0";
    if (Number.isInteger(float) && Math.abs(float) < 1e21) return String(float);
    for (let digits = 1; digits <= 9; digits++) {
        const text = String(Number(float.toPrecision(digits)));
        if (Math.fround(Number(text)) === float) return text;
    }
    return String(float);
}

// A number for the file: integers as they are, floats as their shortest text.
export function numberText(value, { integer = false } = {}) {
    if (integer || (Number.isInteger(value) && Math.abs(value) <= 16777216)) {
        return Object.is(value, -0) ? "-0" : String(value);
    }
    return floatText(value);
}
