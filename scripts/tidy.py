#!/usr/bin/env python3
"""Runs clang-tidy 16 with the checks of .clang-tidy over the shipped sources (the libraries and the
program's packages; not the tests, the fakes in testing/, the benchmarks or the fuzz targets), with
the compile commands of the tidy preset (configured only). A file whose inputs passed before is
skipped: its compile command, its text and that of every header of this tree it includes (as the
asan tree's build recorded them), .clang-tidy and clang-tidy's version, hashed without the clone's
folder, so a clone elsewhere skips them too. Prints the findings; exit status 1 on any.

Usage: scripts/tidy.py [-j JOBS]
"""
import argparse
import hashlib
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TIDY = "clang-tidy-16"
SHIPPED = re.compile(r"^(common|platform|tazu/src|tazu-client/src|desktop/mirvok[a-z-]*)/")
NOT_SHIPPED = re.compile(r"/tests/")
PASSED = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache")) / "mirvok-tidy"


def headers_by_source(tree):
    """Each source's headers inside the clone, from the build's dependency records."""
    result = {}
    if not (tree / ".ninja_deps").exists():
        return result
    out = subprocess.run(["ninja", "-C", str(tree), "-t", "deps"], capture_output=True, text=True,
                         check=True).stdout
    deps = None
    for line in out.splitlines():
        if not line.startswith(" "):
            deps = None if "(VALID)" not in line else []
            continue
        if deps is None or not line.strip():
            continue
        path = (tree / line.strip()).resolve()
        if ROOT in path.parents:
            if not deps:
                result[path] = deps
            deps.append(path)
    return result


def key_of(entry, headers, fixed):
    digest = hashlib.sha256(fixed)
    digest.update(entry["command"].replace(str(ROOT), "").encode())
    for path in [Path(entry["file"])] + sorted(headers):
        digest.update(str(path.relative_to(ROOT)).encode())
        digest.update(path.read_bytes())
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-j", type=int, default=os.cpu_count())
    jobs = parser.parse_args().j
    entries = json.loads((ROOT / "build/tidy/compile_commands.json").read_text())
    entries = [e for e in entries
               if SHIPPED.match(os.path.relpath(e["file"], ROOT)) and not NOT_SHIPPED.search(e["file"])]
    version = subprocess.run([TIDY, "--version"], capture_output=True, check=True).stdout
    fixed = version + (ROOT / ".clang-tidy").read_bytes()
    headers = headers_by_source(ROOT / "build/asan")
    PASSED.mkdir(parents=True, exist_ok=True)

    def check(entry):
        source = Path(entry["file"])
        key = key_of(entry, headers[source], fixed) if source in headers else None
        if key and (PASSED / key).exists():
            return True, ""
        run = subprocess.run([TIDY, "-p", str(ROOT / "build/tidy"), "--quiet", str(source)],
                             capture_output=True, text=True)
        if run.returncode != 0:
            return False, run.stdout + run.stderr
        if key:
            (PASSED / key).touch()
        return True, ""

    failed = 0
    with ThreadPoolExecutor(jobs) as pool:
        for ok, text in pool.map(check, entries):
            if not ok:
                failed += 1
                sys.stdout.write(text)
                sys.stdout.flush()
    print(f"clang-tidy: {len(entries)} files, {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
