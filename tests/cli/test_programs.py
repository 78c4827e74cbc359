"""Every program of the suite as a shell user meets it: --help, -h and
--version, a usage error, and a manual page that renders cleanly and lists
exactly the options --help lists."""

import os
import shutil
import re
import subprocess
import sys
import tempfile
import unittest

import varkeltest

SOURCE = os.environ.get("VARKEL_SOURCE", "")
BUILD = os.environ.get("VARKEL_BUILD", "")
MAN = os.path.join(SOURCE, "man")

# The user commands and the helpers; a program that comes later brings its
# page into man/, and is checked from there.
PROGRAMS = sorted({"varkel", "zvdconv", "zvdpack", "zvdunpak", "zvdlist", "wavmaker", "celpin",
                   "celpout", "wav2voc", "vplay", "spkplay", "drowse"}
                  | {f[:-2] for f in os.listdir(MAN) if f.endswith(".1")})

EXIT_TABLE = {
    "0": "success",
    "1": "wrong command line",
    "2": "a source missing or unreadable",
    "3": "a source refused (not of a kind or rate the program takes)",
    "4": "the output could not be written (nothing partial is left)",
}

# The version each program's own banner shows, and how to see that banner;
# the others give the suite's, 2.50.
VERSIONS = {
    "varkel": ("3.00", None),  # its banner and about box: tests/app
    "zvdpack": ("2.50", ([], "Version 2.50 ,11 Apr 1993")),
    "zvdunpak": ("2.50", ([], "Version 2.50 ,11 Apr 1993")),
    "zvdlist": ("1.0", ([], "Varkel Directory Lister  V1.0")),
    "wavmaker": ("1.01", ([], "VOC to WAVE file converter, version 1.01")),
}

# Codes a program has beyond the table, after it, and its own words for a
# code of the table.
OWN_CODES = {
    "zvdrec": {"4": "the output could not be written (what came before it is kept)",
               "5": "the modem hung up or fell silent, or nothing was recorded"},
    "zvdanswer": {"6": "with --once: the call ended without a message"},
}


def exit_table(prog):
    return {**EXIT_TABLE, **OWN_CODES.get(prog, {})}


def run(args, **kw):
    return subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=30, **kw)


def option_names(tags):
    """"-h, --help" and "--bits 2|3|celp" give -h, --help and --bits."""
    names = set()
    for tag in tags:
        for part in tag.split(", "):
            names.add(part.split()[0])
    return names


def help_options(text):
    """The option tags of --help: lines indented by two blanks that begin
    with "-" or "/", up to the two blanks before the description."""
    return option_names(m.group(1) for m in
                        re.finditer(r"^  ([-/]\S*(?:,? [^ ]\S*)*)", text, re.M))


def rendered(page):
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    return run(["man", "--warnings", "-l", page], env=env)


def section(text, title):
    m = re.search(r"^%s\n(.*?)(?=^\S)" % re.escape(title), text, re.M | re.S)
    return m.group(1) if m else ""


def man_options(page):
    """The tags of the OPTIONS section, from the page's source: the line
    after each .TP, with its font macro and escapes worked out."""
    with open(page, encoding="utf-8") as f:
        source = f.read()
    body = re.search(r"^\.SH OPTIONS\n(.*?)(?=^\.SH |\Z)", source, re.M | re.S).group(1)
    tags = []
    for tag in re.findall(r"^\.TP\n(.*)$", body, re.M):
        macro, _, args = tag.partition(" ")
        words = [a[1:-1] if a.startswith('"') else a for a in re.findall(r'"[^"]*"|\S+', args)]
        text = (" " if macro == ".B" else "").join(words)
        tags.append(re.sub(r"\\f.", "", text).replace("\\-", "-"))
    return option_names(tags)


class StandardOptions(varkeltest.TempDirCase):
    def test_help_version_and_usage_errors(self):
        for prog in PROGRAMS:
            path = varkeltest.program(prog)
            with self.subTest(prog=prog):
                helps = [run([path, flag], cwd=self.dir, env=self.env) for flag in ("--help", "-h")]
                for r in helps:
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertIn(b"Usage", r.stdout)
                    self.assertIn(b"Exit codes:", r.stdout)
                    self.assertNotIn(b"\x1b", r.stdout)  # no screen set up
                self.assertEqual(helps[0].stdout, helps[1].stdout)

                version, banner = VERSIONS.get(prog, ("2.50", None))
                r = run([path, "--version"], cwd=self.dir, env=self.env)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (0, f"{prog} (Varkel) {version}\n".encode(), b""))
                if banner:
                    args, line = banner
                    r = run([path, *args], cwd=self.dir, env=self.env)
                    self.assertIn(line, (r.stdout + r.stderr).decode())

                r = run([path, "--no-such-option"], cwd=self.dir, env=self.env)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertTrue(r.stderr.startswith(f"{prog}: ".encode()), r.stderr)
                self.assertNotIn(b"\x1b", r.stdout + r.stderr)  # the screen stays as it was
                self.assertEqual(os.listdir(self.dir), [".home"])

    def test_help_ends_with_the_exit_codes(self):
        for prog in PROGRAMS:
            with self.subTest(prog=prog):
                out = run([varkeltest.program(prog), "--help"]).stdout.decode()
                table = out[out.index("Exit codes:\n") + len("Exit codes:\n"):]
                listed = re.findall(r"^  (\d)  (.*)$", table, re.M)
                self.assertEqual(dict(listed), exit_table(prog))
                self.assertEqual([code for code, _ in listed], sorted(exit_table(prog)))


class NoTerminal(varkeltest.TempDirCase):
    def test_the_screen_programs_refuse_input_or_output_that_is_no_terminal(self):
        for prog in ("varkel", "drowse"):
            with self.subTest(prog=prog):
                r = run([varkeltest.program(prog)], cwd=self.dir, env=self.env)
                self.assertEqual((r.returncode, r.stdout), (4, b""))
                self.assertEqual(r.stderr, f"{prog}: standard input and output must be a terminal\n".encode())


class Readme(unittest.TestCase):
    def test_every_long_option_in_the_command_table_is_one_the_program_takes(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            rows = [line for line in f if line.startswith("| `")]
        self.assertTrue(rows)
        for row in rows:
            prog = row[3:].split()[0].strip("`")
            with self.subTest(prog=prog):
                self.assertIn(prog, PROGRAMS)
                helped = help_options(run([varkeltest.program(prog), "--help"]).stdout.decode())
                # The program's own command lines and options; `systemctl enable --now` is not one.
                spans = [t for t in re.findall(r"`([^`]*)`", row) if t.startswith((prog, "-"))]
                named = {o for t in spans for o in re.findall(r"(?<![\w-])--[a-z][a-z-]*", t)}
                self.assertEqual(named - helped, set())


class ManualPages(unittest.TestCase):
    def test_every_program_has_a_page_that_renders_without_warnings(self):
        for prog in PROGRAMS:
            with self.subTest(prog=prog):
                r = rendered(os.path.join(MAN, prog + ".1"))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, b"")
                text = r.stdout.decode()
                self.assertTrue(text.startswith(prog.upper() + "(1)"), text[:80])
                self.assertRegex(section(text, "NAME"), r"^\s+%s - " % prog)
                self.assertLessEqual(max(len(line) for line in text.splitlines()), 80)

    def test_page_lists_the_options_of_help_and_the_exit_codes(self):
        for prog in PROGRAMS:
            with self.subTest(prog=prog):
                page = os.path.join(MAN, prog + ".1")
                text = rendered(page).stdout.decode()
                helped = run([varkeltest.program(prog), "--help"]).stdout.decode()
                self.assertEqual(man_options(page), help_options(helped))
                rows = dict(re.findall(r"^ {7}(\d) {6}(.*)$", section(text, "EXIT STATUS"), re.M))
                self.assertEqual(rows, exit_table(prog))

    def test_install_puts_the_pages_in_section_1(self):
        with tempfile.TemporaryDirectory() as prefix:
            r = run(["cmake", "--install", BUILD, "--prefix", prefix])
            self.assertEqual(r.returncode, 0, r.stderr)
            man1 = os.path.join(prefix, "share", "man", "man1")
            self.assertEqual(sorted(os.listdir(man1)), [p + ".1" for p in PROGRAMS])

    def test_install_puts_a_unit_template_that_systemd_takes(self):
        with tempfile.TemporaryDirectory() as prefix:
            r = run(["cmake", "--install", BUILD, "--prefix", prefix])
            self.assertEqual(r.returncode, 0, r.stderr)
            template = os.path.join(prefix, "lib", "systemd", "system", "zvdanswer@.service")
            with open(template) as f:
                self.assertIn(f"ExecStart={prefix}/bin/zvdanswer --port /dev/%I\n", f.read())
            if shutil.which("systemd-analyze") is None:
                self.skipTest("no systemd here")
            # An instance as systemctl makes it, the device's name after the @.
            units = os.path.join(prefix, "units")
            os.mkdir(units)
            shutil.copy(template, units)
            os.symlink("zvdanswer@.service", os.path.join(units, "zvdanswer@ttyS0.service"))
            r = run(["systemd-analyze", "verify", os.path.join(units, "zvdanswer@ttyS0.service")],
                    env=dict(os.environ, MANPATH=os.path.join(prefix, "share", "man")))
            self.assertEqual((r.returncode, r.stderr), (0, b""))


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=1)
