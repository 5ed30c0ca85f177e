#!/usr/bin/env python3
"""The gallery: each docs/gallery/NAME.sim plays effects/NAME.json and must paint exactly the
picture docs/gallery/NAME.png that the README shows (script/gallery renders them again). The
gallery's earlier effects, kept in tests/effects/fixtures as NAME.json, NAME.sim and NAME.png,
must still paint their pictures byte for byte. Each docs/gallery/previews/NAME.sim, played with
--preview, must write exactly the animated preview docs/gallery/previews/NAME.webp."""

import os
import subprocess
import sys
import tempfile
import unittest

SIM = None
SOURCE = None


class Gallery(unittest.TestCase):
    def check_pictures(self, scripts, effects, message):
        names = sorted(n[:-4] for n in os.listdir(scripts) if n.endswith(".sim"))
        self.assertGreaterEqual(len(names), 4)
        for name in names:
            with self.subTest(effect=name), tempfile.TemporaryDirectory() as work:
                done = subprocess.run(
                    [SIM, "--effect", os.path.join(effects, name + ".json"),
                     os.path.join(scripts, name + ".sim")],
                    cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                with open(os.path.join(work, name + ".png"), "rb") as painted, \
                        open(os.path.join(scripts, name + ".png"), "rb") as shown:
                    self.assertTrue(painted.read() == shown.read(), message.format(name=name))

    def test_every_picture_is_what_its_script_paints(self):
        self.check_pictures(os.path.join(SOURCE, "docs", "gallery"),
                            os.path.join(SOURCE, "effects"),
                            "docs/gallery/{name}.png is not what {name}.sim paints; "
                            "run script/gallery")

    def test_every_preview_is_what_its_script_writes(self):
        previews = os.path.join(SOURCE, "docs", "gallery", "previews")
        names = sorted(n[:-4] for n in os.listdir(previews) if n.endswith(".sim"))
        self.assertGreaterEqual(len(names), 5)
        for name in names:
            with self.subTest(preview=name), tempfile.TemporaryDirectory() as work:
                written = os.path.join(work, name + ".webp")
                done = subprocess.run(
                    [SIM, "--effect", os.path.join(SOURCE, "effects", name + ".json"),
                     "--preview", written, os.path.join(previews, name + ".sim")],
                    cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                with open(written, "rb") as made, \
                        open(os.path.join(previews, name + ".webp"), "rb") as shown:
                    bytes_made = made.read()
                    self.assertTrue(bytes_made == shown.read(),
                                    f"docs/gallery/previews/{name}.webp is not what its script "
                                    "writes; run script/gallery")
                    self.assertTrue(bytes_made.startswith(b"RIFF") and b"ANIM" in bytes_made[:64])

    def test_the_earlier_gallery_still_paints_the_same_bytes(self):
        fixtures = os.path.join(SOURCE, "tests", "effects", "fixtures")
        self.check_pictures(fixtures, fixtures,
                            "tests/effects/fixtures/{name}.png changed: an earlier effect no "
                            "longer paints what it did")


if __name__ == "__main__":
    SIM = os.path.abspath(sys.argv.pop(1))
    SOURCE = sys.argv.pop(1)
    unittest.main()
