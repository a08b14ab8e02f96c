#!/usr/bin/env python3
"""Checks that every source the default preset builds (the shipped programs the run command
starts, and the benchmarks) compiles with the compiler it uses, g++: each command of the tree's
compile_commands.json runs with -fsyntax-only, which reports every error a build would (templates
are instantiated) without generating code. Files the build generates (Qt's moc and resource
sources) are left out. The tree needs configuring only.

A file whose inputs passed before is skipped: its command (without the clone's folder) and
g++'s version name a record of every file the compiler read (g++'s dependency output), each with
a digest of its text; when all still match, the file passes again unread. Records are kept in
$XDG_CACHE_HOME/mirvok-gxx, by paths relative to the clone, so a clone elsewhere skips them too.
Prints the compiler's errors; exit status 1 on any.

Usage: scripts/gxx_check.py [-j JOBS] [--tree BUILD_TREE]
"""
import argparse
import hashlib
import json
import os
import shlex
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def passed_folder():
    return Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache")) / "mirvok-gxx"


def syntax_command(entry):
    """The entry's compile command without its object: -fsyntax-only in place of -c and -o."""
    args = shlex.split(entry["command"])
    if Path(args[0]).name == "ccache":
        args = args[1:]
    if "-o" in args:
        at = args.index("-o")
        del args[at:at + 2]
    return [a for a in args if a != "-c"] + ["-fsyntax-only"]


class Digests:
    """Digests of files' texts, each file read once a run (many sources share headers)."""

    def __init__(self):
        self.known = {}

    def of(self, path):
        path = os.path.normpath(path)
        if path not in self.known:
            try:
                self.known[path] = hashlib.sha256(Path(path).read_bytes()).hexdigest()
            except OSError:
                self.known[path] = None
        return self.known[path]


def relative(path, root):
    """A path inside the clone by its place in it, any other as it stands."""
    path = os.path.normpath(path)
    return os.path.relpath(path, root) if path.startswith(str(root) + os.sep) else path


def read_dependencies(depfile, directory):
    """The files a make-style dependency file lists, as absolute paths."""
    text = Path(depfile).read_text().replace("\\\n", " ")
    names = text.split(":", 1)[1].split() if ":" in text else []
    return [os.path.join(directory, name) for name in names]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-j", type=int, default=os.cpu_count())
    parser.add_argument("--tree", type=Path, default=ROOT / "build/default")
    options = parser.parse_args()
    tree = options.tree.resolve()
    root = tree.parent.parent  # the presets put their trees in <clone>/build/<preset>
    entries = [e for e in json.loads((tree / "compile_commands.json").read_text())
               if ".rcc" not in Path(e["file"]).parts
               and not Path(e["file"]).name.startswith("moc_")]
    compiler = syntax_command(entries[0])[0] if entries else "g++"
    version = subprocess.run([compiler, "--version"], capture_output=True, check=True).stdout
    passed = passed_folder()
    passed.mkdir(parents=True, exist_ok=True)
    digests = Digests()

    def record_of(entry):
        key = hashlib.sha256(version)
        key.update(entry["command"].replace(str(root), "").encode())
        key.update(relative(entry["file"], root).encode())
        return passed / key.hexdigest()

    def unchanged(record):
        try:
            files = json.loads(record.read_text())
        except (OSError, ValueError):
            return False
        return all(digests.of(os.path.join(root, name)) == digest for name, digest in files)

    def check(entry):
        record = record_of(entry)
        if unchanged(record):
            return "known", ""
        started = time.time()
        with tempfile.TemporaryDirectory() as scratch:
            depfile = Path(scratch) / "deps"
            run = subprocess.run(syntax_command(entry) + ["-MD", "-MF", str(depfile)],
                                 cwd=entry["directory"], capture_output=True, text=True)
            if run.returncode != 0:
                return "failed", run.stdout + run.stderr
            files = read_dependencies(depfile, entry["directory"])
        # A file written since the check began may not be what the compiler read: no record.
        if all(os.stat(f).st_mtime < started for f in files):
            record.write_text(json.dumps([[relative(f, root), digests.of(f)] for f in files]))
        return "checked", ""

    counts = {"known": 0, "checked": 0, "failed": 0}
    with ThreadPoolExecutor(options.j) as pool:
        for outcome, text in pool.map(check, entries):
            counts[outcome] += 1
            if text:
                sys.stdout.write(text)
                sys.stdout.flush()
    print(f"g++ check: {len(entries)} files, {counts['known']} passed before, "
          f"{counts['failed']} failed")
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
