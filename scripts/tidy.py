#!/usr/bin/env python3
"""Runs clang-tidy 16 with the checks of .clang-tidy over the shipped sources (the libraries and the
program's packages; not the tests, the fakes in testing/, the benchmarks or the fuzz targets), with
the compile commands of the tidy preset (configured only). It reads the unity files the build
compiles, up to thirty-two sources each, as the compiler does: one parse serves them all, and the
checks report what they find in each of them. A file whose inputs passed before is skipped: its compile
command, its text and that of every source and header of this tree it includes (as the asan tree's
build recorded them), .clang-tidy and clang-tidy's version, hashed without the clone's folder, so a
clone elsewhere skips them too. Prints the findings; exit status 1 on any.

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
    """Each source's headers inside the clone, from the build's dependency records. An object of
    a unity file lists the headers of all the sources it includes: each of them gets them all."""
    result = {}
    if not (tree / ".ninja_deps").exists():
        return result
    out = subprocess.run(["ninja", "-C", str(tree), "-t", "deps"], capture_output=True, text=True,
                         check=True).stdout

    def record(deps):
        sources = [d for d in deps if d.suffix == ".cpp" and tree not in d.parents]
        headers = [d for d in deps if d.suffix != ".cpp"]
        for source in sources:
            result[source] = headers

    deps = None
    for line in out.splitlines():
        if not line.startswith(" "):
            if deps:
                record(deps)
            deps = None if "(VALID)" not in line else []
            continue
        if deps is None or not line.strip():
            continue
        path = (tree / line.strip()).resolve()
        if ROOT in path.parents:
            deps.append(path)
    if deps:
        record(deps)
    return result


def sources_of(entry):
    """The sources a compile command reads: those a unity file includes, or the file itself."""
    path = Path(entry["file"])
    if ".unity" not in path.parent.name:
        return [path.resolve()]
    return [(path.parent / line.split('"')[1]).resolve()
            for line in path.read_text().splitlines() if line.startswith("#include")]


def shipped(path):
    return SHIPPED.match(os.path.relpath(path, ROOT)) and not NOT_SHIPPED.search(str(path))


def key_of(entry, sources, headers, fixed):
    digest = hashlib.sha256(fixed)
    digest.update(entry["command"].replace(str(ROOT), "").encode())
    digest.update(Path(entry["file"]).read_bytes())
    read = sorted(set(sources).union(*(headers[source] for source in sources)))
    for path in read:
        digest.update(str(path.relative_to(ROOT)).encode())
        digest.update(path.read_bytes())
    return digest.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-j", type=int, default=os.cpu_count())
    jobs = parser.parse_args().j
    entries = json.loads((ROOT / "build/tidy/compile_commands.json").read_text())
    entries = [(e, sources_of(e)) for e in entries]
    entries = [(e, sources) for e, sources in entries if all(shipped(s) for s in sources)]
    version = subprocess.run([TIDY, "--version"], capture_output=True, check=True).stdout
    fixed = version + (ROOT / ".clang-tidy").read_bytes()
    headers = headers_by_source(ROOT / "build/asan")
    PASSED.mkdir(parents=True, exist_ok=True)

    def check(item):
        entry, sources = item
        known = all(source in headers for source in sources)
        key = key_of(entry, sources, headers, fixed) if known else None
        if key and (PASSED / key).exists():
            return True, ""
        run = subprocess.run([TIDY, "-p", str(ROOT / "build/tidy"), "--quiet", entry["file"]],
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
    count = sum(len(sources) for _, sources in entries)
    print(f"clang-tidy: {count} sources in {len(entries)} files, {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
