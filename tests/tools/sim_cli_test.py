#!/usr/bin/env python3
"""Runs the nimbrel-sim executable: identical output from repeated and --brute-force runs, the
command line, the exit codes and the error messages."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SIM = None
VERSION = None
SOURCE = None

POUR = """# dumps and status lines along a short pour
mouse 50 40
frame
emit 60
tick 30
frame
dump
space
emit 40
tick 40
frame 2
dump
status
png pour.png
"""


def run(args, cwd, stdin=b"", stdout=subprocess.PIPE):
    return subprocess.run([SIM, *args], cwd=cwd, input=stdin, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=300)


def files_of(directory):
    result = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            result[name] = f.read()
    return result


class Determinism(unittest.TestCase):
    def play(self, args, script=None, via_stdin=False):
        """Plays in a fresh directory; returns (stdout, {file: bytes}) after checking exit 0."""
        with tempfile.TemporaryDirectory() as work:
            stdin = b""
            if script is not None and via_stdin:
                args = [*args, "-"]
                stdin = script.encode()
            elif script is not None:
                with open(os.path.join(work, "script.sim"), "w") as f:
                    f.write(script)
                args = [*args, "script.sim"]
            done = run(args, work, stdin)
            self.assertEqual(done.returncode, 0, done.stderr.decode())
            self.assertEqual(done.stderr, b"")
            outputs = files_of(work)
            outputs.pop("script.sim", None)
            return done.stdout, outputs

    def test_default_script_writes_the_same_picture_every_time(self):
        first = self.play([])
        self.assertEqual(first[0], b"", "the default script prints nothing")
        self.assertEqual(list(first[1]), ["water.png"])
        self.assertTrue(first[1]["water.png"].startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertEqual(self.play([]), first)
        self.assertEqual(self.play(["--brute-force"]), first)

    def test_a_script_gives_the_same_output_from_a_file_stdin_and_brute_force(self):
        first = self.play([], POUR)
        self.assertIn(b"particles 100\n", first[0])
        self.assertTrue(first[0].endswith(b"status 100, X:50, Y:40, Sim:0, Draw:0\n"), first[0][-80:])
        self.assertEqual(list(first[1]), ["pour.png"])
        self.assertEqual(self.play([], POUR), first)
        self.assertEqual(self.play([], POUR, via_stdin=True), first)
        self.assertEqual(self.play(["--brute-force"], POUR), first)


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.work_dir = tempfile.TemporaryDirectory()
        self.work = self.work_dir.name

    def tearDown(self):
        self.work_dir.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w") as f:
            f.write(text)

    def test_help_and_version(self):
        done = run(["--help"], self.work)
        self.assertEqual(done.returncode, 0)
        text = done.stdout.decode()
        self.assertTrue(
            text.startswith(
                "Usage: nimbrel-sim [--brute-force] [--effect FILE] [--max-steps N]"
                " [--max-step-work N]\n                   [--workers N] [SCRIPT]\n"),
            text)
        self.assertIn("Default script:\n", text)
        self.assertTrue(text.endswith("png water.png\n"), text[-40:])
        done = run(["--version"], self.work)
        self.assertEqual((done.returncode, done.stdout.decode()), (0, f"nimbrel-sim {VERSION}\n"))
        self.assertEqual(os.listdir(self.work), [], "help and version write no picture")

    def test_errors_and_exit_codes(self):
        self.write("bad.sim", "emit\npng bad.png\njump 3\ntick 1 2\n")
        self.write("-odd.sim", "status\n")
        missing_dir = os.path.join(self.work, "no-such-dir")
        self.write("unwritable.sim", f"emit\npng {missing_dir}/x.png\nstatus\n")
        cases = [
            # (arguments, standard input, exit code, standard error lines, standard output)
            (["--bogus"], b"", 2, ['nimbrel-sim: unknown option "--bogus"; try --help'], b""),
            (["-x"], b"", 2, ['nimbrel-sim: unknown option "-x"; try --help'], b""),
            (["a.sim", "b.sim"], b"", 2,
             ['nimbrel-sim: more than one script given ("a.sim" and "b.sim"); try --help'], b""),
            (["missing.sim"], b"", 2,
             ["nimbrel-sim: missing.sim: cannot open the script: No such file or directory"], b""),
            (["."], b"", 2, ["nimbrel-sim: .: cannot open the script: Is a directory"], b""),
            (["bad.sim"], b"", 2,
             ['nimbrel-sim: bad.sim:3: unknown command "jump"',
              'nimbrel-sim: bad.sim:4: "tick" takes at most 1 argument, got 2 (usage: tick [N])'],
             b""),
            (["-"], b"status\nframe x\n", 2,
             ['nimbrel-sim: -:2: "frame": count "x" is not a decimal integer'], b""),
            (["--", "-odd.sim"], b"", 0, [], b"status \n"),
            (["unwritable.sim"], b"", 1,
             [re.compile(r"nimbrel-sim: unwritable\.sim:2: " + re.escape(missing_dir) +
                         r"/x\.png: .*No such file or directory")],
             b""),
        ]
        for args, stdin, code, errors, output in cases:
            with self.subTest(args=args, stdin=stdin):
                done = run(args, self.work, stdin)
                self.assertEqual(done.returncode, code, done.stderr.decode())
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), len(errors), lines)
                for line, expected in zip(lines, errors):
                    if isinstance(expected, str):
                        self.assertEqual(line, expected)
                    else:
                        self.assertRegex(line, expected)
                self.assertEqual(done.stdout, output)
        self.assertFalse(os.path.exists(os.path.join(self.work, "bad.png")),
                         "a bad script runs nothing")

    def test_output_that_cannot_be_written_fails(self):
        with open("/dev/full", "wb") as full:
            done = run(["-"], self.work, b"emit\ndump\n", stdout=full)
        self.assertEqual(done.returncode, 1)
        # A dump is written when its command has run, so the failure names its line.
        self.assertEqual(done.stderr.decode(),
                         "nimbrel-sim: -:2: standard output: No space left on device\n")
        for option in ["--help", "--version"]:
            with self.subTest(option=option), open("/dev/full", "wb") as full:
                done = run([option], self.work, stdout=full)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode(),
                                 "nimbrel-sim: standard output: No space left on device\n")

    def test_max_steps_refuses_a_longer_script_before_anything_runs(self):
        self.write("long.sim", "emit\ntick 1000000000\npng long.png\n")
        self.write("five.sim", "tick 3\nframe 2\nstatus\n")
        # Every command's work counts, not only ticks and frames.
        self.write("emits.sim", "emit 1000000000\nspace 7\n" * 3)
        self.write("pictures.sim", "png a.png\n" * 1000)
        cases = [
            # (arguments, exit code, standard error)
            (["--max-steps", "1000", "long.sim"], 2,
             "nimbrel-sim: long.sim: 1000000000 ticks, 0 frames and 2 other steps in all, more "
             "than --max-steps 1000\n"),
            (["--max-steps", "5", "five.sim"], 2,
             "nimbrel-sim: five.sim: 3 ticks, 2 frames and 1 other steps in all, more than "
             "--max-steps 5\n"),
            (["--max-steps", "0", "emits.sim"], 2,
             "nimbrel-sim: emits.sim: 0 ticks, 0 frames and 3000000021 other steps in all, more "
             "than --max-steps 0\n"),
            (["--max-steps", "999", "pictures.sim"], 2,
             "nimbrel-sim: pictures.sim: 0 ticks, 0 frames and 1000 other steps in all, more "
             "than --max-steps 999\n"),
            (["--max-steps", "6", "five.sim"], 0, ""),
            (["--max-steps", "0", "--max-steps", "18446744073709551615", "five.sim"], 0, ""),
        ]
        for bad in ["", "x", "-1", "18446744073709551616", "1e3"]:
            cases.append((["--max-steps", bad, "five.sim"], 2,
                          "nimbrel-sim: --max-steps needs a count of steps, a decimal "
                          f"number from 0 to 18446744073709551615 (got \"{bad}\"); try --help\n"))
        cases.append((["five.sim", "--max-steps"], 2,
                      "nimbrel-sim: --max-steps needs a count of steps; try --help\n"))
        for args, code, errors in cases:
            with self.subTest(args=args):
                done = run(args, self.work)
                self.assertEqual((done.returncode, done.stderr.decode()), (code, errors))
                self.assertEqual(done.stdout, b"status 0, X:100, Y:100, Sim:0, Draw:0\n"
                                 if code == 0 else b"")
        self.assertFalse(os.path.exists(os.path.join(self.work, "long.png")))
        self.assertFalse(os.path.exists(os.path.join(self.work, "a.png")))

    def test_a_picture_path_is_never_the_runners_own_output_and_is_shown_escaped(self):
        self.write("stdout.sim", "emit\ndump\npng /dev/stdout\n")
        with open(os.path.join(self.work, "out.txt"), "wb") as out:
            done = run(["stdout.sim"], self.work, stdout=out)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(),
                         "nimbrel-sim: stdout.sim:3: /dev/stdout: is the runner's standard output, "
                         "where the picture would be mixed with the text\n")
        with open(os.path.join(self.work, "out.txt"), "rb") as out:
            self.assertEqual(out.read(), b"", "nothing runs")
        # Through a pipe as well, and under another name of the same file.
        self.write("pipe.sim", "png /proc/self/fd/1\n")
        done = run(["pipe.sim"], self.work)
        self.assertEqual(done.returncode, 1, done.stderr.decode())
        self.write("escape.sim", "png no-such-dir/\x1b[2J\\x.png\n")
        done = run(["escape.sim"], self.work)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr.decode(),
                         r"^nimbrel-sim: escape\.sim:1: no-such-dir/\\x1b\[2J\\\\x\.png: "
                         r"cannot write PNG: No such file or directory\n$")

    def test_millions_of_lines_from_standard_input(self):
        lines = 3000000
        script = b"tick 0\n" * lines + b"emit 2\ntick\nstatus\n"
        done = run(["-"], self.work, script)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(done.stdout, b"status 2, X:100, Y:100, Sim:0, Draw:0\n")
        done = run(["-"], self.work, script + b"oops\n")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr.decode(),
                         f'nimbrel-sim: -:{lines + 4}: unknown command "oops"\n')


TWO_SPOUTS = """{
  "nimbrel_effect": 1,
  "warps": [{"name": "Down", "type": "field", "acceleration": [0, 0.5]}],
  "emitters": [
    {"name": "Left", "type": "spot", "capacity": 10, "lifetime": 100, "emit_count": 2,
     "position": [10, 10], "warps": ["Down"]},
    {"name": "Right", "type": "spot", "capacity": 10, "lifetime": 100, "position": [90, 10],
     "follow_pointer": {"offset": [1, 0.5]}}
  ]
}
"""


class EffectFiles(unittest.TestCase):
    def setUp(self):
        self.work_dir = tempfile.TemporaryDirectory()
        self.work = self.work_dir.name
        self.effects = os.path.join(SOURCE, "effects")
        self.shipped = sorted(os.path.join(self.effects, name) for name in os.listdir(self.effects)
                              if name.endswith(".json") and ".schema." not in name)

    def tearDown(self):
        self.work_dir.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w") as f:
            f.write(text)

    def test_water_from_its_file_writes_the_same_output_and_picture(self):
        self.write("pour.sim", POUR)
        built_in = run(["pour.sim"], self.work)
        with open(os.path.join(self.work, "pour.png"), "rb") as f:
            picture = f.read()
        from_file = run(["--effect", os.path.join(self.effects, "water.json"), "pour.sim"],
                        self.work)
        self.assertEqual((from_file.returncode, from_file.stderr), (0, b""))
        self.assertEqual(from_file.stdout, built_in.stdout)
        with open(os.path.join(self.work, "pour.png"), "rb") as f:
            self.assertEqual(f.read(), picture)

    def test_a_dump_lists_every_emitter_in_file_order(self):
        self.write("two.json", TWO_SPOUTS)
        done = run(["--effect", "two.json", "-"], self.work,
                   b"mouse 40 30\nframe\nemit\ntick\ndump\nstatus\n")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        lines = done.stdout.decode().splitlines()
        # Left: two particles at (10, 10), pulled down once. Right: one particle at the
        # pointer plus its offset, (41, 30.5).
        self.assertEqual(lines[0], "particles 2")
        self.assertEqual([line.split()[2] for line in lines[1:3]], ["10.5", "10.5"])
        self.assertEqual(lines[3], "particles 1")
        self.assertEqual(lines[4].split()[1:3], ["41", "30.5"])
        self.assertEqual(lines[5], "status 3, X:40, Y:30, Sim:0, Draw:0")

    def test_workers_give_the_same_output_and_bad_counts_are_refused(self):
        self.write("pour.sim", POUR + "restart\nemit 5\ntick 50\ndump\n")
        fixture = os.path.join(SOURCE, "tests", "effects", "fixtures", "eight_fountains.json")
        outputs = []
        for workers in ["1", "3", "0"]:
            done = run(["--workers", workers, "--effect", fixture, "pour.sim"], self.work)
            self.assertEqual((done.returncode, done.stderr), (0, b""), workers)
            with open(os.path.join(self.work, "pour.png"), "rb") as f:
                outputs.append((done.stdout, f.read()))
        self.assertIn(b"particles ", outputs[0][0])
        self.assertEqual(outputs[1], outputs[0])
        self.assertEqual(outputs[2], outputs[0])
        for bad in ["257", "-1", "two", ""]:
            done = run(["--workers", bad, "pour.sim"], self.work)
            self.assertEqual(done.returncode, 2, bad)
            self.assertIn(b"--workers needs a count of threads", done.stderr)
        self.assertEqual(run(["--workers"], self.work).returncode, 2)

    def test_an_explosion_restarts_identically_and_place_stays(self):
        explosion = os.path.join(SOURCE, "tests", "effects", "fixtures", "explosion.json")
        once = "mouse 300 200\nframe\nemit\ntick 25\ndump\nstatus\nframe\npng {}.png\n"
        script = "place 40 -30 0.5\n" + once.format("first") + "restart\n" + once.format("again")
        self.write("twice.sim", script)
        done = run(["--effect", explosion, "twice.sim"], self.work)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        text = done.stdout.decode()
        before, after = text[:len(text) // 2], text[len(text) // 2:]
        self.assertTrue(before.startswith("particles "), before[:40])
        # The same calls after the restart print what they printed the first time.
        self.assertEqual(after, before)
        with open(os.path.join(self.work, "first.png"), "rb") as a, \
                open(os.path.join(self.work, "again.png"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        # Placed, the burst is elsewhere than unplaced.
        self.write("plain.sim", once.format("plain"))
        plain = run(["--effect", explosion, "plain.sim"], self.work)
        self.assertNotEqual(plain.stdout.decode(), before)

    def test_a_prewarmed_fire_starts_as_the_fire_stepped_that_long(self):
        with open(os.path.join(self.effects, "fire.json")) as f:
            fire = f.read()
        self.write("warm.json", fire.replace('"nimbrel_effect": 1,',
                                             '"nimbrel_effect": 1, "prewarm_steps": 90,'))
        # One tick more each, so that both status lines (drawn in the picture) say the same.
        self.write("warm.sim", "tick\nframe\npng warm.png\n")
        self.write("cold.sim", "tick 91\nframe\npng cold.png\n")
        for effect, script in (("warm.json", "warm.sim"),
                               (os.path.join(self.effects, "fire.json"), "cold.sim")):
            done = run(["--effect", effect, script], self.work)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
        with open(os.path.join(self.work, "warm.png"), "rb") as a, \
                open(os.path.join(self.work, "cold.png"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_stop_play_and_trigger_drive_the_schedules(self):
        explosion = os.path.join(SOURCE, "tests", "effects", "fixtures", "explosion.json")
        done = run(["--effect", explosion, "-"], self.work,
                   b"stop\ntick 3\nstatus\nplay\ntick\nstatus\nstop\ntick 400\nstatus\n"
                   b"trigger\ntick\nstatus\n")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        counts = [int(line.split()[1].rstrip(",")) for line in done.stdout.decode().splitlines()]
        self.assertEqual(counts[0], 0)
        self.assertGreater(counts[1], 1360)
        # The triggered bursts, stepped once with the schedules still stopped.
        self.assertEqual(counts[2:], [0, 1360])

    def test_bad_place_lines_are_refused(self):
        cases = [
            (b"place 1\n", '"place" needs at least 2 arguments, got 1 (usage: place X Y [ANGLE '
                           '[SCALE]])'),
            (b"place 1 2 3 4 5\n", '"place" takes at most 4 arguments, got 5 (usage: place X Y '
                                   '[ANGLE [SCALE]])'),
            (b"place 1 2 x\n", '"place": ANGLE "x" is not a finite float as effect files write '
                               'one'),
            (b"place 1 2 0 0\n", '"place": SCALE "0" is not a finite float above 0 as effect '
                                 'files write one'),
            (b"place 1 2 0 0x1.8p0\nrestart 1\n",
             '"restart" takes no arguments, got 1 (usage: restart)'),
        ]
        for stdin, message in cases:
            with self.subTest(stdin=stdin):
                done = run(["-"], self.work, stdin)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode().splitlines()[-1].split(": ", 2)[2], message)

    def test_check_accepts_every_shipped_effect_silently(self):
        done = run(["--check", *self.shipped], self.work)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))

    def test_bad_effects_are_refused_before_anything_runs(self):
        self.write("bad.json", '{"nimbrel_effect": 1,\n "emitters": [{"name": "A", "type": "spot",'
                   ' "capacity": 10, "lifetime": -1}]}')
        self.write("draw.sim", "emit\ntick\npng out.png\n")
        water = os.path.join(self.effects, "water.json")
        bad_message = ("nimbrel-sim: bad.json:2:73: /emitters/0/lifetime: -1 is out of range "
                       "(0 to 2147483647)")
        cases = [
            (["--effect", "bad.json", "draw.sim"], 2, [bad_message]),
            (["--effect", "missing.json", "draw.sim"], 2,
             ["nimbrel-sim: missing.json:1:1: No such file or directory"]),
            (["--effect"], 2, ["nimbrel-sim: --effect needs an effect file; try --help"]),
            (["--effect", water, "--effect", water], 2,
             ["nimbrel-sim: more than one effect given; try --help"]),
            (["--check", water, "bad.json", water, "missing.json"], 2,
             [bad_message, "nimbrel-sim: missing.json:1:1: No such file or directory"]),
            (["--check"], 2, ["nimbrel-sim: --check needs at least one effect file; try --help"]),
        ]
        for args, code, errors in cases:
            with self.subTest(args=args):
                done = run(args, self.work)
                self.assertEqual(done.returncode, code, done.stderr.decode())
                self.assertEqual(done.stderr.decode().splitlines(), errors)
                self.assertEqual(done.stdout, b"")
        self.assertFalse(os.path.exists(os.path.join(self.work, "out.png")), "nothing ran")

    def test_fifos_and_devices_are_refused_without_blocking(self):
        # Nothing writes to the FIFO: an open that waited for a writer would hang here.
        fifo = os.path.join(self.work, "fifo.json")
        os.mkfifo(fifo)
        self.write("sheet.json", '{"nimbrel_effect": 1, "emitters": [{"name": "A", "type": '
                   '"spot", "capacity": 1, "lifetime": 1,\n "sprites": {"sheet": "fifo.json", '
                   '"cell": [1, 1]}}]}')
        cases = [
            (["--check", "fifo.json"], "nimbrel-sim: fifo.json:1:1: not a regular file (a FIFO)"),
            (["--check", "/dev/zero"], "nimbrel-sim: /dev/zero:1:1: not a regular file (a device)"),
            (["--check", "sheet.json"],
             "nimbrel-sim: sheet.json:2:23: /emitters/0/sprites/sheet: cannot load the sprites: "
             "fifo.json: cannot open: not a regular file (a FIFO)"),
            (["fifo.json"],
             "nimbrel-sim: fifo.json: cannot open the script: not a regular file (a FIFO)"),
            (["/dev/zero"],
             "nimbrel-sim: /dev/zero: cannot open the script: not a regular file (a device)"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                done = subprocess.run([SIM, *args], cwd=self.work, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=20)
                self.assertEqual((done.returncode, done.stderr.decode().splitlines()),
                                 (2, [error]))

    def test_a_costly_step_is_refused_unless_the_bound_is_raised(self):
        # 20,000 particles acting on each other: 20000 * (9 + 20000) units a step.
        self.write("costly.json", '{"nimbrel_effect": 1, "warps": [\n'
                   ' {"name": "A", "type": "point_attractor", "position": [0, 0],'
                   ' "strength": 1, "exponent": 2},\n'
                   ' {"name": "P", "type": "particle_forces", "emitter": "E", "attractor": "A"}],\n'
                   ' "emitters": [{"name": "E", "type": "spot", "capacity": 20000,'
                   ' "lifetime": 1, "warps": ["P"]}]}')
        self.write("one.sim", "tick\n")
        refused = ("nimbrel-sim: costly.json:4:15: /emitters/0: a step may cost 400180000 units "
                   "with the emitters so far, more than the bound of 200000000 (see the step "
                   "cost in docs/effect-files.md)")
        usage = ("nimbrel-sim: --max-step-work needs a count of units, a decimal number from 0 "
                 "to 9223372036854775807; try --help")
        cases = [
            (["--check", "costly.json"], 2, [refused]),
            (["--effect", "costly.json", "one.sim"], 2, [refused]),
            (["--check", "--max-step-work", "400180000", "costly.json"], 0, []),
            (["--max-step-work", "400180000", "--effect", "costly.json", "one.sim"], 0, []),
            (["--check", "--max-step-work", "400179999", "costly.json"], 2,
             [refused.replace("bound of 200000000", "bound of 400179999")]),
            (["--check", "--max-step-work", "-1", "costly.json"], 2, [usage]),
            (["--max-step-work"], 2, [usage]),
        ]
        for args, code, errors in cases:
            with self.subTest(args=args):
                done = run(args, self.work)
                self.assertEqual(done.returncode, code, done.stderr.decode())
                self.assertEqual(done.stderr.decode().splitlines(), errors)


if __name__ == "__main__":
    SIM = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    SOURCE = sys.argv.pop(1)
    unittest.main()
