#!/usr/bin/env python3
"""The gallery: each docs/gallery/NAME.sim plays effects/NAME.json and must paint exactly the
picture docs/gallery/NAME.png that the README shows (script/gallery renders them again)."""

import os
import subprocess
import sys
import tempfile
import unittest

SIM = None
SOURCE = None


class Gallery(unittest.TestCase):
    def test_every_picture_is_what_its_script_paints(self):
        gallery = os.path.join(SOURCE, "docs", "gallery")
        names = sorted(n[:-4] for n in os.listdir(gallery) if n.endswith(".sim"))
        self.assertGreaterEqual(len(names), 4)
        for name in names:
            with self.subTest(effect=name), tempfile.TemporaryDirectory() as work:
                done = subprocess.run(
                    [SIM, "--effect", os.path.join(SOURCE, "effects", name + ".json"),
                     os.path.join(gallery, name + ".sim")],
                    cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                with open(os.path.join(work, name + ".png"), "rb") as painted, \
                        open(os.path.join(gallery, name + ".png"), "rb") as shown:
                    self.assertTrue(painted.read() == shown.read(),
                                    f"docs/gallery/{name}.png is not what {name}.sim paints; "
                                    "run script/gallery")


if __name__ == "__main__":
    SIM = os.path.abspath(sys.argv.pop(1))
    SOURCE = sys.argv.pop(1)
    unittest.main()
