#!/usr/bin/env python3
"""Keeps the libraries' batched build compiling as sources come and go.

A new source shifts the batches after it, and two sources whose file-local names clash can then
meet in one batch. This builds the given folder (configured already) with every failure shown,
adds each source that fails inside its batch to cmake/unity-alone.txt, and repeats until the
build passes or an error is not a batch's.

Usage: scripts/unity-alone.py BUILD_DIR [TARGET ...]   (KIVO_JOBS=N caps the parallel jobs)
"""
import os
import re
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
listing = os.path.join(root, "cmake", "unity-alone.txt")
batch_line = re.compile(r"(\S*Unity/unity_\d+_cxx\.cxx):(\d+)")


def culprits(log, build):
    """The sources that the errors of a build log point to, through the batch line their
    include chain starts from."""
    found = set()
    chain = None
    for line in log.splitlines():
        m = batch_line.search(line)
        if m:
            chain = (m.group(1), int(m.group(2)))
        if ": error:" in line and "unity_" not in line.split(": error:")[0]:
            if chain is None:
                return None
            path, number = chain
            if not os.path.isabs(path):
                path = os.path.join(build, path)
            with open(path) as f:
                included = f.read().split("\n")[number - 1]
            source = re.search(r'#include "([^"]+)"', included).group(1)
            found.add(os.path.relpath(source, root))
        if line.startswith("FAILED") or line.startswith("["):
            chain = None
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    targets = sys.argv[2:]
    for _ in range(20):
        subprocess.run(["cmake", build], check=True, stdout=subprocess.DEVNULL)
        jobs = ["-j", os.environ["KIVO_JOBS"]] if os.environ.get("KIVO_JOBS") else []
        run = subprocess.run(["ninja", "-C", build, "-k", "0"] + jobs + targets,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode == 0:
            print("unity-alone: the build passes")
            return 0
        found = culprits(run.stdout, build)
        if not found:
            sys.stdout.write(run.stdout[-4000:])
            print("unity-alone: the build fails outside any batch: mend that first", file=sys.stderr)
            return 1
        with open(listing) as f:
            lines = f.read().splitlines()
        header = [l for l in lines if l.startswith("#")]
        alone = sorted(set(l for l in lines if l and not l.startswith("#")) | found)
        with open(listing, "w") as f:
            f.write("\n".join(header + alone) + "\n")
        print("unity-alone: compiles alone now: " + " ".join(sorted(found)))
    print("unity-alone: still failing after 20 rounds", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
