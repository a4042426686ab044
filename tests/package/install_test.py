#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what lands there:
the program, a manual page that groff formats without a warning, and the
README, the licence and every notice of the data tables under share/doc.

CTest runs this file with SORVANE_BUILD (the build directory), SORVANE_SOURCE
(the source tree), SORVANE_VERSION and CMAKE_COMMAND in the environment.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["SORVANE_BUILD"]
SOURCE = os.environ["SORVANE_SOURCE"]
CMAKE = os.environ["CMAKE_COMMAND"]
VERSION = os.environ["SORVANE_VERSION"]


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.prefix = cls.dir.name
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], stdin=subprocess.DEVNULL,
                       capture_output=True, check=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_the_program_is_installed_and_runs(self):
        program = os.path.join(self.prefix, "bin", "sorvane")
        answer = subprocess.run([program, "--morvek-interface"], capture_output=True, timeout=60)
        self.assertEqual((answer.returncode, answer.stdout, answer.stderr), (0, b"1\n", b""))

    def test_the_manual_page_formats_without_warnings(self):
        page = os.path.join(self.prefix, "share", "man", "man1", "sorvane.1")
        groff = shutil.which("groff")
        self.assertIsNotNone(groff, "groff is needed (Debian package groff-base)")
        result = subprocess.run([groff, "-ww", "-z", "-man", page], capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(page, encoding="utf-8") as f:
            header = f.readline()
        # The page names the version the project carries.
        self.assertTrue(header.startswith(".TH SORVANE 1 "), header)
        self.assertIn(f'"sorvane {VERSION}"', header)

    def test_the_documents_and_every_data_notice_are_installed(self):
        doc = os.path.join(self.prefix, "share", "doc", "sorvane")
        for name in ("README.md", "LICENSE", "copyright"):
            self.assertTrue(os.path.isfile(os.path.join(doc, name)), name)
        with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        data = os.path.join(SOURCE, "tools", "data")
        notices = [os.path.relpath(os.path.join(folder, name), data)
                   for folder, _, names in os.walk(data) for name in names
                   if name.startswith(("NOTICE", "LICENSE", "COPYING"))]
        self.assertTrue(notices)
        for notice in notices:
            with self.subTest(notice):
                with open(os.path.join(data, notice), encoding="utf-8") as f:
                    text = f.read()
                installed = os.path.join(doc, "notices", notice.replace(os.sep, "-"))
                with open(installed, encoding="utf-8") as f:
                    self.assertEqual(f.read(), text)
                self.assertIn(text, copyright_text)


if __name__ == "__main__":
    unittest.main()
