#!/usr/bin/env python3
"""Tests of the reference host, examples/host/host.py, with the built adapter.

CTest runs this file with SORVANE_BINARY (the adapter) and SORVANE_SOURCE
(the source tree) in the environment. The tests look only for words the
sample documents hold, never at the exact text an extractor produces.
"""

import json
import os
import pty
import re
import subprocess
import sys
import tempfile
import unittest

ADAPTER = os.environ["SORVANE_BINARY"]
SOURCE = os.environ["SORVANE_SOURCE"]
HOST = os.path.join(SOURCE, "examples", "host", "host.py")
SAMPLE = os.path.join(SOURCE, "sample", "corpus")
SUMMARY = re.compile(r"indexed (\d+) files \((\d+) docs, (\d+) skips\) in \d+\.\ds into (.+)\n")


def toml_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class HostTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.database = self.path("index.db")

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def config(self, folder, name="corpus.toml"):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(f"corpus = \"test\"\npath = {toml_string(folder)}\n")
        return self.path(name)

    def host(self, *args, stderr=subprocess.PIPE):
        return subprocess.run([sys.executable, HOST, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=stderr, text=True, timeout=120)

    def index_sample(self):
        result = self.host("index", ADAPTER, self.config(SAMPLE), self.database)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def fake_adapter(self, body):
        """An executable that stands in for the adapter and runs `body`
        (Python, with `out` the binary standard output)."""
        script = self.path("fake-adapter")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f"#!{sys.executable}\nimport os, signal, sys\nout = sys.stdout.buffer\n{body}\n")
        os.chmod(script, 0o755)
        return script

    def assert_untouched(self, before, result, message):
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(message, result.stderr)
        self.assertIn("left unchanged", result.stderr)
        self.assertEqual(result.stdout, "")
        with open(self.database, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(self.dir.name)), sorted(self.listing))

    def test_index_search_and_skips_over_the_sample(self):
        result = self.index_sample()
        summary = SUMMARY.fullmatch(result.stdout)
        self.assertIsNotNone(summary, result.stdout)
        # The counts are those of the adapter's own stream, whatever its extractors make of the files.
        direct = subprocess.run([ADAPTER, "--morvek-interface", "1", "--config", self.path("corpus.toml")],
                                capture_output=True, check=True)
        kinds = [json.loads(line)["t"] for line in direct.stdout.splitlines()]
        self.assertEqual(summary.groups()[:3],
                         (str(kinds.count("doc") + kinds.count("skip")), str(kinds.count("doc")),
                          str(kinds.count("skip"))))
        self.assertEqual(summary.group(4), os.path.abspath(self.database))

        # One word that only the PDF holds, one only the word-processing file, one only the HTML page.
        for word, address in (("frost", "catalogue.pdf"), ("warehouse", "reports/quarterly.docx"),
                              ("1998", "about.html")):
            with self.subTest(word=word):
                found = self.host("search", self.database, word)
                self.assertEqual(found.returncode, 0, found.stderr)
                lines = found.stdout.splitlines()
                self.assertEqual(len(lines), 1, found.stdout)
                fields = lines[0].split("\t")
                self.assertEqual(len(fields), 3, lines[0])
                self.assertEqual(fields[0], address)
                self.assertIn(f"[{word}]", fields[2].lower())

        nothing = self.host("search", self.database, "zeppelin")
        self.assertEqual((nothing.returncode, nothing.stdout), (1, ""))
        broken = self.host("search", self.database, '"unterminated')
        self.assertEqual((broken.returncode, broken.stdout), (2, ""))
        self.assertTrue(broken.stderr.startswith("host.py: "), broken.stderr)

        skipped = self.host("skips", self.database)
        self.assertEqual(skipped.returncode, 0, skipped.stderr)
        self.assertIn("photo.bin\tno text extractor for .bin\n", skipped.stdout)

    def test_a_failed_run_leaves_the_index_as_it_was(self):
        self.index_sample()
        with open(self.database, "rb") as f:
            before = f.read()
        self.listing = os.listdir(self.dir.name)
        missing = self.path("no such folder")
        result = self.host("index", ADAPTER, self.config(missing, "missing.toml"), self.database)
        self.listing = self.listing + ["missing.toml"]
        self.assert_untouched(before, result,
                              f"sorvane: {missing}: No such file or directory (os error 2)\n")

    def test_a_run_that_breaks_the_protocol_or_is_cut_short_changes_nothing(self):
        self.index_sample()
        with open(self.database, "rb") as f:
            before = f.read()
        hello = ('{"t":"hello","interface":1,"adapter":"morvek/folder","ends":true,"divisible":false,'
                 '"address_space":"per-corpus","indexing":{"mode":"full_text"},"catalog_version":"folder-2"}')
        doc = '{"t":"doc","address":"a.txt","text":"kept nowhere","title":"a.txt"}'
        other_interface = hello.replace('"interface":1,', '"interface":2,')
        keywords = hello.replace('{"mode":"full_text"}', '{"mode":"keywords","terms":5}')

        def writes(*lines):
            return f"out.write({repr(''.join(lines).encode())}); out.flush()"

        cases = {
            # Killed while writing a line: the cut-off bytes are never parsed.
            "killed": (writes(hello, "\n", doc, "\n", '{"t":"doc","addr') + "\nos.kill(os.getpid(), signal.SIGKILL)",
                       "the adapter was killed by signal 9"),
            "fatal": (writes(hello, "\n") + "\nsys.stderr.write('sorvane: /x/private: Permission denied (os error 13)\\n')"
                      "\nsys.exit(1)",
                      "sorvane: /x/private: Permission denied (os error 13)\nhost.py: the adapter exited with status 1"),
            "no done": (writes(hello, "\n", doc, "\n"), "the adapter ended without done"),
            "other interface": (writes(other_interface, "\n"), "speaks interface 2"),
            "keywords": (writes(keywords, "\n"), "needs full_text"),
            "not json": (writes(hello, "\nnot json\n"), "not JSON"),
        }
        config = self.path("corpus.toml")
        self.listing = os.listdir(self.dir.name) + ["fake-adapter"]
        for name, (body, message) in cases.items():
            with self.subTest(name):
                result = self.host("index", self.fake_adapter(body), config, self.database)
                self.assert_untouched(before, result, message)

    def test_progress_on_a_terminal_is_one_line_rewritten_in_place(self):
        try:
            primary, secondary = pty.openpty()
        except OSError as error:
            self.skipTest(f"no pseudo-terminal here: {error}")
        try:
            result = self.host("index", ADAPTER, self.config(SAMPLE), self.database, stderr=secondary)
            os.close(secondary)
            secondary = None
            shown = b""
            while True:
                try:
                    chunk = os.read(primary, 4096)
                except OSError:  # the terminal is closed once everything was read
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            os.close(primary)
            if secondary is not None:
                os.close(secondary)
        self.assertEqual(result.returncode, 0)
        self.assertIsNotNone(SUMMARY.fullmatch(result.stdout), result.stdout)
        self.assertTrue(shown.startswith(b"\r\x1b[K1 files, "), shown)
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown)
        self.assertNotIn(b"\n", shown)


if __name__ == "__main__":
    unittest.main()
