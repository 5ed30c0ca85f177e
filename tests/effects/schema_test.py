#!/usr/bin/env python3
"""effects/effect.schema.json against the loader: every shipped effect is valid, and the schema
refuses every bad file of tests/effects/bad that a schema can see (the loader refuses them all;
the table says which ones only the loader can tell)."""

import json
import os
import sys
import unittest

import jsonschema

SOURCE = None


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
    unittest.main()
