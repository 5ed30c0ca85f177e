#!/usr/bin/env python3
"""effects/effect.schema.json against the loader: every shipped effect is valid, and the schema
refuses every bad file of tests/effects/bad that a schema can see (the loader refuses them all;
the table says which ones only the loader can tell)."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import jsonschema

SOURCE = None
SIM = None

# Hexadecimal floats, each for a key of a range: (key, text, the loader takes it, the schema
# takes it). The schema refuses only what the loader refuses; the last rows are the loader-only
# cases the document lists.
HEX_FLOATS = [
    ("factor", "0x1.99999ap-4", True, True),
    ("factor", "0X1.FFFFFEP+127", True, True),
    ("factor", "0x1p-149", True, True),
    ("factor", "0x.8p-148", True, True),
    ("factor", "0x0.000002p-126", True, True),
    ("factor", "0xffffff00p-8", True, True),
    ("factor", "-0x0.000p99999999", True, True),
    ("factor", "0x00001.000002000p0", True, True),
    ("factor", "0x1.000001p0", False, False),
    ("factor", "0x1.0000000p0", True, True),
    ("factor", "0x1.00000000000000001p0", False, False),
    ("factor", "0x8.000008p0", False, False),
    ("factor", "0x1p128", False, False),
    ("factor", "0x8p125", False, False),
    ("factor", "0x10p124", False, False),
    ("factor", "0x.1p132", False, False),
    ("factor", "0x1p-150", False, False),
    ("factor", "0x.8p-149", False, False),
    ("factor", "0x.01p-145", False, False),
    ("factor", "0x1p0\n", False, False),
    ("streak", "-0x0p0", True, True),
    ("streak", "-0x0.0000001p-3", False, False),
    ("at", "0x1p0", True, True),
    ("at", "0x.ffffffp0", True, True),
    ("at", "0x1.000002p0", False, False),
    ("at", "0x3p-1", False, False),
    ("at", "0x20p-3", False, False),
    ("value", "0x1p8", True, True),
    ("value", "0x1.0008p8", False, False),
    ("rate", "0x1p24", True, True),
    ("rate", "0x1.000002p24", False, False),
    # only the loader can tell these
    ("factor", "0x1.8p-149", False, True),
    ("factor", "0x.001p-140", False, True),
    ("factor", "0xf0p123", False, True),
    ("at", "0x.11p4", False, True),
    ("at", "0x20p-4", False, True),
]


def hex_float_effect(key, text):
    emitter = {"name": "A", "type": "spot", "capacity": 1, "lifetime": 1}
    effect = {"nimbrel_effect": 1, "emitters": [emitter]}
    if key == "factor":
        effect["warps"] = [{"name": "D", "type": "speed_multiplier", "factor": text}]
    elif key in ("at", "value"):
        emitter["alpha"] = [{"at": text, "value": 0}] if key == "at" else [{"at": 0, "value": 0}]
        emitter["size"] = [{"at": 0, "value": text}] if key == "value" else [{"at": 0, "value": 1}]
    else:
        emitter[key] = text
    return effect


def load_json(path):
    """The document, or None when it is not JSON text at all (bad syntax, not UTF-8)."""
    try:
        with open(path, "rb") as f:
            return json.loads(f.read().decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError):
        return None


class Schema(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(SOURCE, "effects", "effect.schema.json")) as f:
            cls.schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(cls.schema)
        cls.validator = jsonschema.Draft202012Validator(cls.schema)

    def errors(self, document):
        return list(self.validator.iter_errors(document))

    def test_every_shipped_effect_is_valid(self):
        effects = os.path.join(SOURCE, "effects")
        names = [n for n in sorted(os.listdir(effects)) if n.endswith(".json") and ".schema." not in n]
        self.assertIn("water.json", names)
        for name in names:
            with self.subTest(effect=name):
                document = load_json(os.path.join(effects, name))
                self.assertIsNotNone(document)
                self.assertEqual([e.message for e in self.errors(document)], [])

    def test_schema_and_loader_agree_on_the_bad_files(self):
        bad = os.path.join(SOURCE, "tests", "effects", "bad")
        rows = 0
        with open(os.path.join(bad, "expected.tsv")) as table:
            for line in table:
                if not line.strip() or line.startswith("#"):
                    continue
                fields = line.rstrip("\n").split("\t")
                name, verdict = fields[0], fields[5]
                rows += 1
                with self.subTest(file=name, verdict=verdict):
                    document = load_json(os.path.join(bad, name + ".json"))
                    refused = document is None or bool(self.errors(document))
                    if verdict == "reject":
                        self.assertTrue(refused, "the schema accepts a file the loader refuses")
                    else:
                        self.assertEqual(verdict, "silent")
                        self.assertFalse(refused, "marked as loader-only, yet the schema refuses it")
        self.assertGreaterEqual(rows, 16)

    def test_floats_take_numbers_and_hexadecimal_strings_only(self):
        def effect(factor):
            return {"nimbrel_effect": 1,
                    "warps": [{"name": "Drag", "type": "speed_multiplier", "factor": factor}],
                    "emitters": [{"name": "A", "type": "spot", "capacity": 1, "lifetime": 1}]}
        for good in [0.5, -0.0, 3.4028235e38, "0x1.99999ap-4", "-0X.8P+1"]:
            with self.subTest(good=good):
                self.assertEqual(self.errors(effect(good)), [])
        for bad in ["0.5", "0x1.8", "0x1p0f", 3.5e38, None, True, [0.5]]:
            with self.subTest(bad=bad):
                self.assertNotEqual(self.errors(effect(bad)), [])

    def test_hexadecimal_floats_against_the_loader(self):
        self.assertIsNotNone(SIM, "pass nimbrel-sim's path as the second argument")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "hex.json")
            for key, text, loader, schema in HEX_FLOATS:
                with self.subTest(key=key, text=text):
                    document = hex_float_effect(key, text)
                    with open(path, "w") as f:
                        json.dump(document, f)
                    run = subprocess.run([SIM, "--check", path], capture_output=True, text=True)
                    self.assertEqual(run.returncode == 0, loader, run.stderr)
                    self.assertEqual(self.errors(document) == [], schema)

    def test_the_figure_looks_and_variation_take_their_values_only(self):
        def effect(**keys):
            emitter = {"name": "A", "type": "ring", "capacity": 1, "lifetime": 1, "outer_radius": 1}
            emitter.update(keys)
            return {"nimbrel_effect": 1, "emitters": [emitter]}
        good = [{"shape": "soft_disc", "edges": "smooth", "orientation": "velocity"},
                {"streak": 2.5, "draw": False, "draw_order": "newest_first"},
                {"blend_mode": "multiply"}, {"blend_mode": "screen"},
                {"blend_mode": "premultiplied"},
                {"size_variation": [0.5, 2], "alpha_variation": [0, 1], "rotation": [0, 6.28],
                 "spin": [-0.1, 0.1]},
                {"second_gradient": [{"at": 0, "color": [1, 2, 3], "alpha": 9}]}]
        for keys in good:
            with self.subTest(good=keys):
                self.assertEqual([e.message for e in self.errors(effect(**keys))], [])
        bad = [{"edges": "soft"}, {"streak": -1}, {"spin": 0.1}, {"draw_order": "random"},
               {"draw": 0}, {"second_gradient": []}, {"rotation": [0, 1, 2]}]
        for keys in bad:
            with self.subTest(bad=keys):
                self.assertNotEqual(self.errors(effect(**keys)), [])


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    SIM = sys.argv.pop(1) if len(sys.argv) > 1 else None
    unittest.main()
