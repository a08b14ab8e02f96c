#!/usr/bin/env python3
"""The g++ check over a tiny tree: an error fails with the compiler's text; a file that passed is
skipped until a header it reads changes, and then checked again; a copy of the clone elsewhere
skips what passed; generated sources are left out.

Usage: scripts/gxx_check_test.py
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent / "gxx_check.py"


def write_clone(root):
    (root / "src").mkdir(parents=True)
    (root / "src/shared.hpp").write_text("inline int shared() { return 1; }\n")
    (root / "src/good.cpp").write_text('#include "shared.hpp"\nint good() { return shared(); }\n')
    (root / "src/bad.cpp").write_text("int bad() { return undeclared_name; }\n")
    configure(root)


def configure(root):
    """The tree's compile commands, as the default preset writes them (generated sources too)."""
    tree = root / "build/default"
    tree.mkdir(parents=True, exist_ok=True)
    sources = ["src/good.cpp", "src/bad.cpp", "build/default/gen/moc_never_made.cpp"]
    entries = [{"directory": str(tree), "file": str(root / s),
                "command": f"/usr/bin/g++ -I{root}/src -std=c++23 -o {Path(s).stem}.o "
                           f"-c {root / s}"} for s in sources]
    (tree / "compile_commands.json").write_text(json.dumps(entries))


class GxxCheck(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp())
        self.root = self.dir / "clone"
        write_clone(self.root)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def check(self, root=None):
        env = dict(os.environ, XDG_CACHE_HOME=str(self.dir / "cache"))
        return subprocess.run([sys.executable, str(SCRIPT), "-j", "2",
                               "--tree", str((root or self.root) / "build/default")],
                              env=env, capture_output=True, text=True)

    def test_errors_fail_and_what_passed_is_skipped_until_it_changes(self):
        run = self.check()
        self.assertEqual(run.returncode, 1)
        self.assertIn("undeclared_name", run.stdout)
        self.assertIn("g++ check: 2 files, 0 passed before, 1 failed", run.stdout)

        (self.root / "src/bad.cpp").write_text("int bad() { return 2; }\n")
        run = self.check()
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("2 files, 1 passed before, 0 failed", run.stdout)

        (self.root / "src/shared.hpp").write_text("inline int shared() { return missing; }\n")
        run = self.check()
        self.assertEqual(run.returncode, 1)
        self.assertIn("missing", run.stdout)
        self.assertIn("2 files, 1 passed before, 1 failed", run.stdout)

    def test_a_clone_elsewhere_skips_what_passed(self):
        (self.root / "src/bad.cpp").write_text("int bad() { return 2; }\n")
        self.assertEqual(self.check().returncode, 0)
        other = self.dir / "elsewhere"
        shutil.copytree(self.root, other)
        configure(other)
        run = self.check(other)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("2 files, 2 passed before, 0 failed", run.stdout)


if __name__ == "__main__":
    unittest.main()
