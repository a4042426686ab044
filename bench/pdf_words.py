#!/usr/bin/env python3
"""Word-level fidelity of PDF text: the adapter against pdftotext and mutool.

Driven by bench/pdf_fidelity.sh and bench/pdf_truth.sh; standard library only.

  pdf_words.py fidelity ADAPTER FOLDER [--timeout S] [--keep DIR] [--worst N] [--each]
      Every PDF of FOLDER is read by the adapter (one run over the whole
      folder), by pdftotext and by mutool (one process per file). The adapter's
      and mutool's words are scored against pdftotext's. --each also times the
      adapter once per file against pdftotext.

  pdf_words.py truth ADAPTER FOLDER [--timeout S] [--keep DIR]
      FOLDER holds NAME.pdf next to NAME.txt, the text that was set. The words
      of all three readers are scored against the set text.

Words are the tokens between runs of Unicode White_Space in the text after
NFKC, counted as multisets; F1 = 2 * |A and B| / (|A| + |B|). A skip, a crash or a
time-out counts as empty text. A reader that hangs is stopped after --timeout
seconds without progress (the adapter: without a new output record); the
adapter is then started again on the files after the one it hung or crashed on.
"""

import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata

LIGATURES = ''.join(chr(c) for c in range(0xFB00, 0xFB07))

# The Unicode White_Space characters; str.split() would also split at the
# controls U+001C-U+001F, which some readers emit for glyphs they cannot map.
WHITE_SPACE = re.compile('[\t\n\x0b\x0c\r \x85\xa0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+')


def words(text):
    return collections.Counter(w for w in WHITE_SPACE.split(unicodedata.normalize('NFKC', text)) if w)


def f1(candidate, reference):
    total = sum(candidate.values()) + sum(reference.values())
    if total == 0:
        return 1.0
    return 2.0 * sum((candidate & reference).values()) / total


def characters(words_):
    """The non-space characters of a word multiset: when a reader's words
    differ but these agree, it placed the separators differently (joined or
    split words) rather than lost or garbled text."""
    counts = collections.Counter()
    for word, n in words_.items():
        for ch in word:
            counts[ch] += n
    return counts


def ligature_count(text):
    return sum(text.count(c) for c in LIGATURES)


def address_key(address):
    return os.fsencode(address)


def list_pdfs(root):
    """The PDFs the adapter's walk would select: regular files at any depth
    whose lower-cased extension is pdf, no name beginning with a dot, no
    symbolic link followed. Addresses in byte order, as the adapter runs."""
    found = []

    def walk(folder, prefix):
        with os.scandir(folder) as entries:
            for entry in entries:
                if entry.name.startswith('.'):
                    continue
                address = prefix + entry.name
                if entry.is_dir(follow_symlinks=False):
                    walk(entry.path, address + '/')
                elif entry.is_file(follow_symlinks=False):
                    if '.' in entry.name and entry.name.rsplit('.', 1)[1].lower() == 'pdf':
                        found.append(address)

    walk(root, '')
    return sorted(found, key=address_key)


def toml_string(text):
    out = ['"']
    for ch in text:
        if ch in '"\\':
            out.append('\\' + ch)
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append('\\u%04X' % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


class Reading:
    """One reader's result for one file."""

    def __init__(self, text='', note='', seconds=None):
        self.text = text
        self.note = note
        self.seconds = seconds


def run_adapter(binary, root, addresses, timeout, work):
    """One adapter run over the folder; restarted after a hang or a crash on
    the files that follow the culprit. Returns ({address: Reading}, seconds,
    number of runs)."""
    readings = {}
    pending = list(addresses)
    patterns = sorted({'**/*.' + a.rsplit('.', 1)[1] for a in addresses})
    total = 0.0
    runs = 0
    while pending:
        runs += 1
        config = os.path.join(work, 'adapter-%d.toml' % runs)
        output = os.path.join(work, 'adapter-%d.jsonl' % runs)
        with open(config, 'w', encoding='utf-8') as f:
            f.write('corpus = "fidelity"\npath = %s\ninclude = [%s]\n'
                    % (toml_string(root), ', '.join(toml_string(p) for p in patterns)))
        with open(output, 'wb') as out, open(os.devnull, 'wb') as err:
            start = time.monotonic()
            process = subprocess.Popen([binary, '--morvek-interface', '1', '--config', config],
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            size, changed, hung = 0, start, False
            while True:
                try:
                    status = process.wait(timeout=0.05)
                    break
                except subprocess.TimeoutExpired:
                    now = time.monotonic()
                    grown = os.fstat(out.fileno()).st_size
                    if grown != size:
                        size, changed = grown, now
                    elif now - changed > timeout:
                        process.kill()
                        status = process.wait()
                        hung = True
                        break
            total += time.monotonic() - start
        done = False
        with open(output, 'rb') as f:
            for line in f:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue  # the cut last line of a stopped run
                kind = record.get('t')
                if kind == 'done':
                    done = True
                address = record.get('address')
                if address is None or address in readings:
                    continue
                if kind == 'doc':
                    readings[address] = Reading(record.get('text', ''))
                elif kind == 'skip':
                    readings[address] = Reading('', 'skip: ' + record.get('reason', ''))
        remaining = [a for a in pending if a not in readings]
        if not remaining:
            break
        if done and status == 0 and not hung:
            for a in remaining:  # e.g. a name the configuration cannot express
                readings[a] = Reading('', 'wrote no record')
            break
        culprit = remaining[0]
        if hung:
            why = 'hung (no record for %g s)' % timeout
        elif status < 0:
            why = 'crashed (signal %d)' % -status
        else:
            why = 'stopped (status %d)' % status
        readings[culprit] = Reading('', why)
        pending = remaining[1:]
        patterns = pending
    return readings, total, runs


def time_once(command, timeout):
    start = time.monotonic()
    try:
        subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return time.monotonic() - start


def time_adapter_each(binary, root, addresses, timeout, work):
    """The adapter run once per file, on a copy alone in a folder, as
    pdftotext is run. Returns ({address: seconds or None for a time-out}, the
    command and the folder, for recheck_slower)."""
    folder = os.path.join(work, 'one')
    config = os.path.join(work, 'one.toml')
    with open(config, 'w', encoding='utf-8') as f:
        f.write('corpus = "fidelity"\npath = %s\n' % toml_string(folder))
    command = [binary, '--morvek-interface', '1', '--config', config]
    times = {}
    for address in addresses:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        shutil.copyfile(os.path.join(root, address), os.path.join(folder, 'file.' + address.rsplit('.', 1)[1]))
        times[address] = time_once(command, timeout)
    return times, command, folder


def recheck_slower(candidates, root, command, folder, timeout, repeat=5):
    """Times the adapter (one file alone) and pdftotext again on each
    candidate, both on the same copy, `repeat` times each in turns; returns
    those where the adapter's best run is still slower: [(address, adapter
    best, pdftotext best)]."""
    slower = []
    for address in candidates:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        path = os.path.join(folder, 'file.' + address.rsplit('.', 1)[1])
        shutil.copyfile(os.path.join(root, address), path)
        ours, theirs = [], []
        for _ in range(repeat):  # interleaved, so that a change of load hits both alike
            ours.append(time_once(command, timeout))
            theirs.append(time_once(['pdftotext', '-q', path, '-'], timeout))
        ours = min((t for t in ours if t is not None), default=None)
        theirs = min((t for t in theirs if t is not None), default=None)
        if ours is None or (theirs is not None and ours > theirs):
            slower.append((address, ours, theirs))
    return slower


def run_tool(command, path, timeout):
    start = time.monotonic()
    try:
        done = subprocess.run([path if part == '{}' else part for part in command], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return Reading('', 'timed out after %g s' % timeout, time.monotonic() - start)
    seconds = time.monotonic() - start
    if done.returncode < 0:
        return Reading('', 'crashed (signal %d)' % -done.returncode, seconds)
    note = 'exit status %d' % done.returncode if done.returncode else ''
    return Reading(done.stdout.decode('utf-8', 'replace'), note, seconds)


# Each reader with default settings, its text on standard output ('{}' is the
# file); nothing is ever written next to the input.
TOOLS = {
    'pdftotext': ['pdftotext', '-q', '{}', '-'],
    'mutool': ['mutool', 'draw', '-q', '-F', 'txt', '-o', '-', '{}'],
}


def run_tools(root, addresses, timeout):
    readings = {name: {} for name in TOOLS}
    totals = {name: 0.0 for name in TOOLS}
    for address in addresses:
        path = os.path.join(root, address)
        for name, command in TOOLS.items():
            reading = run_tool(command, path, timeout)
            readings[name][address] = reading
            totals[name] += reading.seconds
    return readings, totals


def keep_texts(keep, name, readings):
    for address, reading in readings.items():
        target = os.path.join(keep, name, address + '.txt')
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, 'w', encoding='utf-8', errors='surrogateescape') as f:
            f.write(reading.text)


def difference(candidate, reference, limit=8):
    """The words a reader lost and the ones it made up, most frequent first."""
    lost = (reference - candidate).most_common(limit)
    extra = (candidate - reference).most_common(limit)
    show = lambda pairs: ' '.join('%s%s' % (w, '×%d' % n if n > 1 else '') for w, n in pairs) or '-'
    return show(lost), show(extra)


def mean(values):
    return sum(values) / len(values) if values else float('nan')


def report_times(n, adapter_seconds, runs, totals):
    print()
    print('Wall time over %d files:' % n)
    line = '  adapter %.2f s (%s)' % (adapter_seconds, 'one run' if runs == 1 else '%d runs after hangs or crashes' % runs)
    for name, seconds in totals.items():
        line += ' | %s %.2f s (%d runs)' % (name, seconds, n)
    print(line)
    ratios = ['adapter/%s %.3f' % (name, adapter_seconds / seconds) for name, seconds in totals.items() if seconds > 0]
    print('  ' + ', '.join(ratios))


def note_of(adapter, mutool, pdftotext):
    notes = []
    if adapter.note:
        notes.append('adapter ' + adapter.note)
    if mutool.note:
        notes.append('mutool ' + mutool.note)
    if pdftotext.note:
        notes.append('pdftotext ' + pdftotext.note)
    return '; '.join(notes)


def cmd_fidelity(args):
    root = os.path.realpath(args.folder)
    addresses = list_pdfs(root)
    if not addresses:
        sys.exit('no PDF files under %s' % root)
    each, slower = {}, []
    with tempfile.TemporaryDirectory() as work:
        adapter, adapter_seconds, runs = run_adapter(args.adapter, root, addresses, args.timeout, work)
        tools, totals = run_tools(root, addresses, args.timeout)
        if args.each:
            each, command, folder = time_adapter_each(args.adapter, root, addresses, args.timeout, work)
            candidates = [a for a in addresses if each[a] is None or each[a] > tools['pdftotext'][a].seconds]
            slower = recheck_slower(candidates, root, command, folder, args.timeout)
    if args.keep:
        keep_texts(args.keep, 'adapter', adapter)
        for name in TOOLS:
            keep_texts(args.keep, name, tools[name])

    rows, left_out = [], []
    for address in addresses:
        reference = words(tools['pdftotext'][address].text)
        if not reference:
            left_out.append(address)
            continue
        a = adapter[address]
        m = tools['mutool'][address]
        aw, mw = words(a.text), words(m.text)
        rows.append(dict(address=address, ref=reference, aw=aw, words=sum(reference.values()),
                         adapter=f1(aw, reference), mutool=f1(mw, reference), lig=ligature_count(a.text),
                         pt=tools['pdftotext'][address].seconds, mt=m.seconds, at=each.get(address),
                         note=note_of(a, m, tools['pdftotext'][address])))

    print('Word F1 against pdftotext (NFKC, white-space split, multisets)')
    print('%7s %7s %7s %5s %8s %8s %8s  %s' % ('adapter', 'mutool', 'words', 'lig', 'adp s', 'ptt s', 'mut s',
                                               'file [notes]'))
    for r in rows:
        at = '-' if r['at'] is None else '%.3f' % r['at']
        print('%7.3f %7.3f %7d %5d %8s %8.3f %8.3f  %s%s' % (r['adapter'], r['mutool'], r['words'], r['lig'], at, r['pt'],
                                                           r['mt'], r['address'], '  [%s]' % r['note'] if r['note'] else ''))
    print()
    print('Mean word F1 over %d files: adapter %.4f | mutool %.4f' % (
        len(rows), mean([r['adapter'] for r in rows]), mean([r['mutool'] for r in rows])))
    print('Left out, pdftotext finds no word (%d): %s' % (len(left_out), ', '.join(left_out) or '-'))
    for name, reading in (('adapter', adapter), ('pdftotext', tools['pdftotext']), ('mutool', tools['mutool'])):
        noted = ['%s: %s' % (a, reading[a].note) for a in addresses
                 if reading[a].note and not reading[a].note.startswith('skip') and not reading[a].note.startswith('exit')]
        if noted:
            print('%s failed on: %s' % (name, '; '.join(noted)))

    print()
    print('Worst %d files for the adapter (lost words | extra words, against pdftotext; "chars" is the F1 of the'
          % args.worst)
    print('non-space characters: near 1 with a low word F1 means words joined or split, not text lost):')
    for r in sorted(rows, key=lambda r: (r['adapter'], r['address']))[:args.worst]:
        lost, extra = difference(r['aw'], r['ref'])
        print('  %.3f (chars %.3f, mutool %.3f) %s%s' % (r['adapter'], f1(characters(r['aw']), characters(r['ref'])),
                                                      r['mutool'], r['address'], '  [%s]' % r['note'] if r['note'] else ''))
        print('      lost: %s' % lost)
        print('      extra: %s' % extra)

    print()
    bad = [r for r in rows if r['adapter'] < 0.5 and r['mutool'] > 0.9]
    print('Adapter below 0.5 while mutool above 0.9 (%d):' % len(bad))
    for r in bad:
        print('  %s: adapter %.3f (chars %.3f), mutool %.3f, %d words%s' % (
            r['address'], r['adapter'], f1(characters(r['aw']), characters(r['ref'])), r['mutool'], r['words'],
            '  [%s]' % r['note'] if r['note'] else ''))

    print()
    ligs = [(r['address'], r['lig']) for r in rows if r['lig']]
    print('Ligature characters U+FB00-U+FB06 in the adapter\'s text: %d in %d files%s' % (
        sum(n for _, n in ligs), len(ligs), ''.join('\n  %6d  %s' % (n, a) for a, n in ligs)))
    for name in TOOLS:
        count = sum(ligature_count(tools[name][a].text) for a in addresses)
        print('  (for comparison, %s: %d)' % (name, count))

    report_times(len(addresses), adapter_seconds, runs, totals)
    if args.each:
        print('  adapter once per file: %.2f s in all' % sum(t for t in each.values() if t is not None))
        print('Files where the adapter alone takes longer than pdftotext (best of 5 runs each): %d' % len(slower))
        for address, ours, theirs in sorted(slower, key=lambda x: -(x[1] or 1e9) / (x[2] or 1e-9)):
            show = lambda t: 'time-out' if t is None else '%.1f ms' % (t * 1000)
            ratio = ' (%.2fx)' % (ours / theirs) if ours and theirs else ''
            print('  %s: adapter %s, pdftotext %s%s' % (address, show(ours), show(theirs), ratio))


def cmd_truth(args):
    root = os.path.realpath(args.folder)
    addresses = [a for a in list_pdfs(root) if os.path.isfile(os.path.join(root, a[:-4] + '.txt'))]
    if not addresses:
        sys.exit('no PDF with its set text under %s' % root)
    with tempfile.TemporaryDirectory() as work:
        adapter, adapter_seconds, runs = run_adapter(args.adapter, root, addresses, args.timeout, work)
    tools, totals = run_tools(root, addresses, args.timeout)
    readers = {'adapter': adapter, **tools}
    if args.keep:
        for name, readings in readers.items():
            keep_texts(args.keep, name, readings)

    print('Word F1 against the set text (NFKC, white-space split, multisets)')
    print('%7s %9s %7s %6s %5s  %s' % ('adapter', 'pdftotext', 'mutool', 'words', 'lig', 'file [notes]'))
    scores = {name: [] for name in readers}
    detail = []
    for address in addresses:
        with open(os.path.join(root, address[:-4] + '.txt'), encoding='utf-8') as f:
            reference = words(f.read())
        row = {}
        for name, readings in readers.items():
            row[name] = f1(words(readings[address].text), reference)
            scores[name].append(row[name])
        notes = '; '.join('%s %s' % (n, r[address].note) for n, r in readers.items() if r[address].note)
        print('%7.3f %9.3f %7.3f %6d %5d  %s%s' % (row['adapter'], row['pdftotext'], row['mutool'],
                                                sum(reference.values()), ligature_count(adapter[address].text),
                                                address, '  [%s]' % notes if notes else ''))
        detail.append((address, reference, row))

    print()
    means = {name: mean(values) for name, values in scores.items()}
    print('Mean word F1 over %d files: %s' % (len(addresses), ' | '.join('%s %.4f' % kv for kv in means.items())))
    print('Adapter %.4f vs 0.97: %s; vs pdftotext - 0.02 = %.4f: %s' % (
        means['adapter'], 'met' if means['adapter'] >= 0.97 else 'NOT met',
        means['pdftotext'] - 0.02, 'met' if means['adapter'] >= means['pdftotext'] - 0.02 else 'NOT met'))

    ligs = [(a, ligature_count(adapter[a].text)) for a in addresses]
    print('Ligature characters U+FB00-U+FB06 in the adapter\'s text: %d in %d files' % (
        sum(n for _, n in ligs), sum(1 for _, n in ligs if n)))

    print()
    print('Words that cost each reader (lost | extra, against the set text):')
    for address, reference, row in detail:
        for name, readings in readers.items():
            if row[name] >= 1.0:
                continue
            lost, extra = difference(words(readings[address].text), reference)
            print('  %-9s %.3f %s' % (name, row[name], address))
            print('      lost: %s' % lost)
            print('      extra: %s' % extra)

    report_times(len(addresses), adapter_seconds, runs, totals)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest='command', required=True)
    for name in ('fidelity', 'truth'):
        p = sub.add_parser(name)
        p.add_argument('adapter')
        p.add_argument('folder')
        p.add_argument('--timeout', type=float, default=30.0,
                       help='seconds a reader may go without progress on one file (default 30)')
        p.add_argument('--keep', help='write every reader\'s text to KEEP/READER/ADDRESS.txt')
        p.add_argument('--worst', type=int, default=10, help='how many of the worst files to show (default 10)')
        p.add_argument('--each', action='store_true',
                       help='also time the adapter once per file and list the files where it is slower than pdftotext')
    args = parser.parse_args()
    args.adapter = os.path.realpath(args.adapter)
    if not os.access(args.adapter, os.X_OK):
        sys.exit('no adapter at %s (build it first)' % args.adapter)
    {'fidelity': cmd_fidelity, 'truth': cmd_truth}[args.command](args)


if __name__ == '__main__':
    main()
