#!/usr/bin/env python3
"""Runs two builds of orvanta-check on the same inputs and reports every difference.

Usage:
    scripts/compare-builds.py OLD/orvanta-check NEW/orvanta-check [--gen path/to/gen_ini.py]
        [--broken N] [--seed S] [--keep DIR]

For every input set and in both locales (C and ru_RU.UTF-8), each binary loads a private copy of
the set with "--save" and "-eo:" (and once more with "-sg"); the exit code, standard output,
standard error, the error log and the saved settings file must be identical, byte for byte. One
difference is taken as the same: an OLD build from before exit code 2 existed exits 0 where the
NEW one exits 2, after the same messages on standard error.

The sets are: examples/, sets made by the generator of the benchmarks, bench/gen_ini.py (small
ones and the 100,000-key set; exit code 1 when it is missing or fails), and N broken sets made
from those by random damage: bytes flipped, lines cut, doubled, swapped or dropped, CR, LF and NUL
bytes put in, long lines, the file cut short. Exit code 0 when nothing differs.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = ("Values.ini", "Parameters.ini", "StartUp.ini", "Descriptions.ini")
LOCALES = ("C", "ru_RU.UTF-8")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def run(binary, folder, env, extra):
    args = [binary]
    for option, name in (("-vi:", "Values.ini"), ("-pi:", "Parameters.ini"),
                         ("-si:", "StartUp.ini")):
        args.append(option + os.path.join(folder, name))
    if os.path.exists(os.path.join(folder, "Descriptions.ini")):
        args.append("-di:" + os.path.join(folder, "Descriptions.ini"))
    log = os.path.join(folder, "Errors.log")
    args += ["-eo:" + log, "--save"] + extra
    try:
        done = subprocess.run(args, env=env, capture_output=True, timeout=600)
        outcome = (done.returncode, done.stdout, done.stderr)
    except subprocess.TimeoutExpired:
        outcome = ("timeout", b"", b"")
    return outcome + (read(log), read(os.path.join(folder, "Parameters.ini")))


def compare(old, new, source, label, extra):
    """Runs both binaries on copies of source; returns a description of the first difference."""
    differences = []
    for locale in LOCALES:
        env = dict(os.environ, LC_ALL=locale, LANG=locale)
        results = []
        for binary in (old, new):
            work = tempfile.mkdtemp(prefix="orvanta_compare_")
            try:
                for name in FILES:
                    if os.path.exists(os.path.join(source, name)):
                        shutil.copy(os.path.join(source, name), work)
                # The folder name is part of some messages: the same for both runs, and of this
                # process alone, so that two comparisons at once never share it.
                same = os.path.join(os.path.dirname(work), "orvanta_compare_run_%d" % os.getpid())
                shutil.rmtree(same, ignore_errors=True)
                os.rename(work, same)
                work = same
                results.append(run(binary, work, env, extra))
            finally:
                shutil.rmtree(work, ignore_errors=True)
        # A run that printed a message exits 2 since that code exists; an older build gave 0.
        if results[0][0] == 0 and results[1][0] == 2 and b"]: " in results[0][2]:
            results[0] = (2,) + results[0][1:]
        parts = ("exit code", "standard output", "standard error", "error log", "saved file")
        for part, a, b in zip(parts, results[0], results[1]):
            if a != b:
                differences.append("%s [%s %s]: %s differs" % (label, locale, " ".join(extra),
                                                                part))
    return differences


def damage(data, rng):
    """data with a few random faults of the kinds that readers trip over."""
    lines = data.split(b"\n")
    for _ in range(rng.randint(1, 6)):
        kind = rng.randrange(9)
        if not lines:
            lines = [b""]
        i = rng.randrange(len(lines))
        if kind == 0 and lines[i]:
            j = rng.randrange(len(lines[i]))
            line = bytearray(lines[i])
            line[j] = rng.randrange(256)
            lines[i] = bytes(line)
        elif kind == 1 and lines[i]:
            lines[i] = lines[i][:rng.randrange(len(lines[i]))]
        elif kind == 2:
            lines.insert(i, lines[i])
        elif kind == 3:
            j = rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
        elif kind == 4:
            del lines[i]
        elif kind == 5:
            j = rng.randrange(len(lines[i]) + 1)
            lines[i] = lines[i][:j] + rng.choice([b"\r", b"\x00", b"\n", b"\r\r", b"=", b"[",
                                                  b"]", b";", b".", b" ", b"\t"]) + lines[i][j:]
        elif kind == 6:
            lines[i] = lines[i] * rng.randint(2, 200)
        elif kind == 7:
            lines.insert(i, rng.choice([b"[", b"[]", b"[.]", b"[A..B]", b"=", b"x=", b"=1",
                                        b"[include]", b"[exclude]", b"[join]", b"* = *",
                                        b"\xc0\xc1=\xe0", b"a = enum;", b"b = int; 5 <= value",
                                        b"c = float; fractionalpartlength <= 99"]) + b"\r")
        else:
            cut = rng.randrange(len(b"\n".join(lines)) + 1)
            return b"\n".join(lines)[:cut]
    return b"\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--gen", default=os.path.join(ROOT, "bench", "gen_ini.py"))
    parser.add_argument("--broken", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", help="keep the input sets in this folder")
    options = parser.parse_args()
    rng = random.Random(options.seed)

    # Without the generated sets the comparison would pass on examples/ alone and look complete.
    if not os.path.isfile(options.gen):
        print("the input generator '%s' is missing; no comparison" % options.gen)
        return 1
    sets_root = options.keep or tempfile.mkdtemp(prefix="orvanta_compare_sets_")
    os.makedirs(sets_root, exist_ok=True)
    sets = [("examples", os.path.join(ROOT, "examples"))]
    for groups, keys, seed in ((3, 10, 7), (20, 50, 8), (200, 500, 9)):
        folder = os.path.join(sets_root, "gen_%d_%d" % (groups, keys))
        done = subprocess.run([sys.executable, options.gen, "--out", folder, "--groups",
                               str(groups), "--keys", str(keys), "--seed", str(seed)],
                              stdout=subprocess.DEVNULL)
        if done.returncode != 0:
            print("the input generator '%s' failed (exit code %d); no comparison"
                  % (options.gen, done.returncode))
            if not options.keep:
                shutil.rmtree(sets_root, ignore_errors=True)
            return 1
        sets.append(("generated %dx%d" % (groups, keys), folder))

    bases = [folder for _, folder in sets[:3]]
    for n in range(options.broken):
        base = rng.choice(bases)
        folder = os.path.join(sets_root, "broken_%04d" % n)
        os.makedirs(folder, exist_ok=True)
        for name in FILES:
            data = read(os.path.join(base, name))
            if data is None:
                continue
            if rng.random() < 0.6:
                data = damage(data, rng)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        sets.append(("broken %d (from %s)" % (n, os.path.basename(base)), folder))

    differences = []
    for label, folder in sets:
        for extra in ([], ["-sg"]):
            differences += compare(options.old, options.new, folder, label, extra)
    if not options.keep:
        shutil.rmtree(sets_root, ignore_errors=True)
    print("%d sets, %d runs per binary: %d differences" % (len(sets), len(sets) * 4,
                                                           len(differences)))
    for difference in differences:
        print("  " + difference)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
