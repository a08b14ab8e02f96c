#!/usr/bin/env python3
"""The include-graph check over tiny trees: a downward tree passes; an upward include, a cycle
and a module outside the layer order fail; the tests folder is not looked at.

Usage: scripts/include_graph_test.py
"""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent / "include_graph.py"
LAYERS = "base,low,high"

# Each case: files of the tree (path: the modules it includes) and the findings expected, as
# texts each finding line must contain (none: the check passes).
CASES = {
    "downward": ({"base.hpp": [], "low/a.hpp": ["base.hpp"], "high/b.cpp": ["low/a.hpp"]}, []),
    "own module": ({"low/a.hpp": ["low/b.hpp"], "low/b.hpp": []}, []),
    "top file by prefix": ({"base_extra.cpp": ["base.hpp"], "base.hpp": [],
                            "low/a.cpp": ["base_extra.hpp"]}, []),
    "upward": ({"low/a.cpp": ["high/b.hpp"], "high/b.hpp": []},
               ["low/a.cpp: upward include of high/b.hpp (low is below high)"]),
    "cycle": ({"low/a.cpp": ["high/b.hpp"], "high/b.hpp": ["low/a.hpp"], "low/a.hpp": []},
              ["low/a.cpp: upward include", "cycle between modules: high <-> low"]),
    "unknown module": ({"stray/c.hpp": ["base.hpp"], "base.hpp": []},
                       ["module stray is not in the layer order"]),
    "tests left out": ({"tests/t.cpp": ["high/b.hpp"], "low/a.hpp": [], "high/b.hpp": []}, []),
}


def write_tree(root, files):
    for name, includes in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f'#include "mirvok-core/{i}"\n' for i in includes) +
                        '#include <vector>\n#include "std_compat/expected.hpp"\n')


class IncludeGraphTest(unittest.TestCase):
    def test_cases(self):
        for name, (files, expected) in CASES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                write_tree(Path(folder), files)
                run = subprocess.run(
                    [sys.executable, str(SCRIPT), "--root", folder, "--layers", LAYERS],
                    capture_output=True, text=True, check=False)
                lines = run.stdout.splitlines()
                self.assertEqual(run.returncode, 1 if expected else 0, run.stdout)
                self.assertEqual(len(lines), len(expected), run.stdout)
                for line, text in zip(lines, expected):
                    self.assertIn(text, line)

    def test_core_passes(self):
        run = subprocess.run([sys.executable, str(SCRIPT)], capture_output=True, text=True,
                             check=False)
        self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()
