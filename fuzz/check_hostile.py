#!/usr/bin/env python3
"""Runs the built adapter once over a folder of hostile files written by
make_hostile.py and checks what a host relies on: exit status 0, nothing on
standard error, the hello line, exactly one record (a doc or a skip) per
file in byte order of the address, and the done line. A file that crashes
the run, hangs it or floods it shows up as a missing record, a status or
standard error.

    check_hostile.py ADAPTER [--set quick|standard|full] [--timeout SECONDS]

How long each file takes and how much memory it needs is measured by
bench/hostile.sh, not here."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing lands in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_hostile  # noqa: E402

HELLO = ('{"t":"hello","interface":1,"adapter":"morvek/folder","ends":true,"divisible":false,'
         '"address_space":"per-corpus","indexing":{"mode":"full_text"},"catalog_version":"folder-2"}')
DONE = '{"t":"done","complete":true}'


def check_record(name, record):
    """Problems with the one record of `name`, beyond its kind and address."""
    if name == "docx-two-documents.docx":
        # Both entries named word/document.xml: each one's text once, or the
        # archive refused; never the first one's text twice.
        if record["t"] == "skip":
            if "invalid Zip archive" not in record["reason"]:
                return ["skip reason %r is not an invalid archive" % record["reason"]]
        elif record["text"].count("alpha") != 1 or record["text"].count("omega") != 1:
            return ["text %r is not each entry's text once" % record["text"]]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("adapter")
    parser.add_argument("--set", choices=make_hostile.SETS, default="standard")
    parser.add_argument("--timeout", type=float, default=600)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="sorvane-hostile-") as work:
        corpus = os.path.join(work, "corpus")
        start = time.monotonic()
        names = make_hostile.write(corpus, args.set)
        written = time.monotonic() - start
        config = os.path.join(work, "config.toml")
        with open(config, "w") as f:
            f.write('corpus = "hostile"\npath = %s\n' % json.dumps(corpus))
        start = time.monotonic()
        try:
            run = subprocess.run([args.adapter, "--morvek-interface", "1", "--config", config],
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=args.timeout)
        except subprocess.TimeoutExpired as expired:
            run = None
            out = expired.stdout or b""
            err = expired.stderr or b""
        else:
            out, err = run.stdout, run.stderr
        took = time.monotonic() - start

    problems = []
    if run is None:
        problems.append("the run did not end within %g s" % args.timeout)
    elif run.returncode != 0:
        problems.append("exit status %d" % run.returncode)
    if err:
        problems.append("standard error: %r" % err[:2000])
    lines = out.decode("utf-8", "replace").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    else:
        problems.append("standard output does not end with a line feed")
    if not lines or lines[0] != HELLO:
        problems.append("the first line is not hello")
    if len(lines) < 2 or lines[-1] != DONE:
        problems.append("the last line is not done")
    records = lines[1:-1] if len(lines) >= 2 and lines[-1] == DONE else lines[1:]
    seen = []
    for line in records:
        try:
            record = json.loads(line)
        except ValueError:
            problems.append("not JSON: %r" % line[:200])
            continue
        if record.get("t") not in ("doc", "skip"):
            problems.append("not a doc or a skip: %r" % line[:200])
            continue
        seen.append(record.get("address"))
        if record.get("address") in names:
            problems += ["%s: %s" % (record["address"], p) for p in check_record(record["address"], record)]
        summary = record.get("reason") if record["t"] == "skip" else "%d characters" % len(record["text"])
        print("%-42s %s: %s" % (record.get("address"), record["t"], str(summary)[:100]))
    if seen != names:
        missing = [n for n in names if n not in seen]
        problems.append("records for %s, expected %s%s" % (
            seen, names, "; the first without one: %s" % missing[0] if missing else ""))
    print("%d files written in %.1f s, read in %.1f s" % (len(names), written, took))
    for problem in problems:
        print("FAIL: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
