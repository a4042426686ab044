#!/usr/bin/env python3
"""A small indexing host for sorvane: runs the adapter over one folder and
keeps its records in an SQLite database with an FTS5 full-text table.

    host.py index ADAPTER CONFIG DATABASE   build or rebuild the index
    host.py search DATABASE QUERY           best matches for an FTS5 query
    host.py skips DATABASE                  files the adapter skipped, and why

Standard library only. The index is rebuilt from scratch on every run and
replaces DATABASE only when the adapter has written `done` and exited with
status 0, so a failed or killed run leaves the previous index untouched.
"""

import argparse
import json
import os
import pathlib
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unicodedata

INTERFACE = "1"

SCHEMA = """
CREATE VIRTUAL TABLE docs USING fts5(
    address, title, published UNINDEXED, text,
    bytes UNINDEXED, extension UNINDEXED, extra UNINDEXED
);
CREATE TABLE skips (address TEXT PRIMARY KEY, reason TEXT NOT NULL);
CREATE TABLE run (key TEXT PRIMARY KEY, value TEXT NOT NULL);
"""


class HostError(Exception):
    """A failure of the run, with what the adapter wrote on standard error."""

    def __init__(self, message, report=""):
        super().__init__(message)
        self.report = report


def one_line(text):
    """A field shown on one output line: every control character (tabs, line
    breaks, escapes that would drive a terminal) becomes a space."""
    return "".join(" " if c < " " or "\x7f" <= c < "\xa0" or c in "\u2028\u2029" else c for c in text)


def fit(text, columns):
    """The longest start of `text` that takes at most `columns` terminal cells
    (wide East Asian characters take two, combining marks none)."""
    used = 0
    for i, c in enumerate(text):
        cells = 0 if unicodedata.combining(c) else 2 if unicodedata.east_asian_width(c) in "WF" else 1
        if used + cells > columns:
            return text[:i]
        used += cells
    return text


# ---------------------------------------------------------------- progress

class Progress:
    """Files done, docs, skips, the current address and the elapsed time on
    standard error: one line rewritten in place on a terminal, otherwise a
    plain line at most every few seconds."""

    def __init__(self, stream):
        self.stream = stream
        self.tty = stream.isatty()
        self.interval = 0.1 if self.tty else 5.0
        self.start = time.monotonic()
        self.last = None
        self.files = self.docs = self.skips = 0

    def elapsed(self):
        return time.monotonic() - self.start

    def record(self, kind, address):
        self.files += 1
        if kind == "doc":
            self.docs += 1
        else:
            self.skips += 1
        now = time.monotonic()
        if self.last is None or now - self.last >= self.interval:
            self.last = now
            self.show(address)

    def show(self, address):
        line = f"{self.files} files, {self.docs} docs, {self.skips} skips, {self.elapsed():.1f}s: {one_line(address)}"
        if self.tty:
            try:
                width = os.get_terminal_size(self.stream.fileno()).columns
            except OSError:
                width = 0
            width = width if width > 0 else 80
            self.stream.write("\r\x1b[K" + fit(line, width - 1))
        else:
            self.stream.write(line + "\n")
        self.stream.flush()

    def clear(self):
        if self.tty and self.last is not None:
            self.stream.write("\r\x1b[K")
            self.stream.flush()


# ---------------------------------------------------------------- index

def check_hello(record):
    if record.get("t") != "hello":
        raise HostError(f"the adapter's first line is not a hello: {record.get('t')!r}")
    if str(record.get("interface")) != INTERFACE:
        raise HostError(f"the adapter speaks interface {record.get('interface')!r}; this host speaks {INTERFACE}")
    indexing = record.get("indexing")
    if not isinstance(indexing, dict) or indexing.get("mode") != "full_text":
        raise HostError(f"the adapter's indexing mode is {indexing!r}; this host needs full_text")


def text_field(record, name, required=True):
    value = record.get(name)
    if value is None and not required:
        return None
    if not isinstance(value, str):
        raise HostError(f"a {record.get('t')} record without a text {name}")
    return value


def read_records(stream):
    """Yields each complete line of the adapter's output as a JSON object.
    Bytes after the last line feed are a line cut short (the adapter failed
    or was killed while writing it): they are never parsed."""
    for line in stream:
        if not line.endswith(b"\n"):
            return
        try:
            record = json.loads(line)
        except ValueError as error:
            raise HostError(f"the adapter wrote a line that is not JSON: {error}") from None
        if not isinstance(record, dict):
            raise HostError("the adapter wrote a line that is not a JSON object")
        yield record


def store(db, record, previous):
    """Stores one doc or skip and returns what `previous` should be for the
    next record: its address and the table and row it went to. Addresses
    come in ascending order; the same address twice in a row (two file names
    that differ only in bytes that are not UTF-8) keeps the later record."""
    kind = record.get("t")
    address = text_field(record, "address")
    if previous is not None and previous[0] == address:
        db.execute(f"DELETE FROM {previous[1]} WHERE rowid = ?", (previous[2],))
    if kind == "doc":
        extra = record.get("extra") or {}
        if not isinstance(extra, dict):
            raise HostError("a doc record whose extra is not an object")
        cursor = db.execute(
            "INSERT INTO docs (address, title, published, text, bytes, extension, extra) VALUES (?, ?, ?, ?, ?, ?, ?)",
            (address, text_field(record, "title", False), text_field(record, "published", False),
             text_field(record, "text"), extra.get("bytes"), extra.get("extension"),
             json.dumps(extra, ensure_ascii=False, sort_keys=True, separators=(",", ":"))))
        return address, "docs", cursor.lastrowid
    cursor = db.execute("INSERT INTO skips (address, reason) VALUES (?, ?)", (address, text_field(record, "reason")))
    return address, "skips", cursor.lastrowid


def run_adapter(adapter, config, db, progress):
    """Runs the adapter and stores its records; returns its hello record and
    what it wrote on standard error. Raises HostError unless the adapter
    wrote `done` and exited with status 0."""
    with tempfile.TemporaryFile() as errors:
        try:
            child = subprocess.Popen([adapter, "--morvek-interface", INTERFACE, "--config", config],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=errors)
        except OSError as error:
            raise HostError(f"cannot start {adapter}: {error.strerror}") from None
        hello = None
        done = False
        try:
            previous = None
            for record in read_records(child.stdout):
                kind = record.get("t")
                if hello is None:
                    check_hello(record)
                    hello = record
                elif done:
                    raise HostError("the adapter wrote a line after done")
                elif kind in ("doc", "skip"):
                    previous = store(db, record, previous)
                    progress.record(kind, previous[0])
                elif kind == "done":
                    if record.get("complete") is not True:
                        raise HostError("the adapter's done record does not say complete")
                    done = True
                elif kind == "delete":
                    address = text_field(record, "address")
                    db.execute("DELETE FROM docs WHERE address = ?", (address,))
                    db.execute("DELETE FROM skips WHERE address = ?", (address,))
                elif kind != "mark":
                    raise HostError(f"the adapter wrote a record of unknown kind {kind!r}")
        except BaseException:
            child.kill()
            raise
        finally:
            child.stdout.close()
            status = child.wait()
        errors.seek(0)
        report = errors.read().decode("utf-8", "replace")
    if status != 0:
        how = f"exited with status {status}" if status > 0 else f"was killed by signal {-status}"
        raise HostError(f"the adapter {how}", report)
    if hello is None:
        raise HostError("the adapter wrote no hello line", report)
    if not done:
        raise HostError("the adapter ended without done", report)
    return hello, report


def index(adapter, config, database):
    database = os.path.abspath(database)
    folder = os.path.dirname(database)
    handle, scratch = tempfile.mkstemp(dir=folder, prefix=os.path.basename(database) + ".", suffix=".new")
    os.close(handle)
    progress = Progress(sys.stderr)
    try:
        db = sqlite3.connect(scratch, isolation_level=None)
        try:
            # The scratch file is private until it replaces the index, so a
            # journal buys nothing; the file is synced once before the rename.
            db.execute("PRAGMA journal_mode = OFF")
            db.execute("PRAGMA synchronous = OFF")
            db.execute("BEGIN")
            for statement in SCHEMA.split(";"):
                if statement.strip():
                    db.execute(statement)
            hello, report = run_adapter(adapter, config, db, progress)
            db.executemany("INSERT INTO run (key, value) VALUES (?, ?)", [
                ("hello", json.dumps(hello, separators=(",", ":"))),
                ("config", os.path.abspath(config)),
                ("finished", time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())),
            ])
            db.execute("COMMIT")
        finally:
            db.close()
        with open(scratch, "rb") as f:
            os.fsync(f.fileno())
        os.replace(scratch, database)
        scratch = None
        directory = os.open(folder, os.O_RDONLY)
        try:
            os.fsync(directory)
        finally:
            os.close(directory)
    finally:
        progress.clear()
        if scratch is not None:
            os.unlink(scratch)
    sys.stderr.write(report)
    print(f"indexed {progress.files} files ({progress.docs} docs, {progress.skips} skips) "
          f"in {progress.elapsed():.1f}s into {database}")


# ---------------------------------------------------------------- queries

def open_index(database):
    if not os.path.isfile(database):
        raise HostError(f"{database}: no such index")
    return sqlite3.connect(pathlib.Path(database).resolve().as_uri() + "?mode=ro", uri=True)


def search(database, query, limit):
    db = open_index(database)
    try:
        rows = db.execute(
            "SELECT address, coalesce(title, ''), snippet(docs, 3, '[', ']', '...', 12) "
            "FROM docs WHERE docs MATCH ? ORDER BY rank LIMIT ?", (query, limit)).fetchall()
    except sqlite3.OperationalError as error:
        raise HostError(f"cannot search for {query!r}: {error}") from None
    finally:
        db.close()
    for address, title, snippet in rows:
        print(f"{one_line(address)}\t{one_line(title)}\t{' '.join(one_line(snippet).split())}")
    return 0 if rows else 1


def skips(database):
    db = open_index(database)
    try:
        for address, reason in db.execute("SELECT address, reason FROM skips ORDER BY address"):
            print(f"{one_line(address)}\t{one_line(reason)}")
    finally:
        db.close()
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="host.py", description="A small indexing host for sorvane.")
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("index", help="run the adapter and replace the index with its records")
    p.add_argument("adapter")
    p.add_argument("config")
    p.add_argument("database")
    p = commands.add_parser("search", help="print the best matches of an FTS5 query")
    p.add_argument("database")
    p.add_argument("query")
    p.add_argument("--limit", type=int, default=10, help="at most this many matches (10)")
    p = commands.add_parser("skips", help="list the skipped files and their reasons")
    p.add_argument("database")
    args = parser.parse_args(argv)
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    try:
        if args.command == "index":
            index(args.adapter, args.config, args.database)
            return 0
        if args.command == "search":
            return search(args.database, args.query, args.limit)
        return skips(args.database)
    except (HostError, sqlite3.Error, OSError) as error:
        if isinstance(error, BrokenPipeError):
            # The reader of standard output went away (`host.py search ... | head`).
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
            return 1
        sys.stderr.write(getattr(error, "report", ""))
        message = str(error)
        if args.command == "index":
            message += f"; {args.database} left unchanged"
        sys.stderr.write(f"host.py: {message}\n")
        return 2 if args.command == "search" else 1
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
