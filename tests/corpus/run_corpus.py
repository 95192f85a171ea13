#!/usr/bin/env python3
"""Runs `trimlet-cli strip` over real mail gathered by scripts/gather-corpus.sh and checks every
message against Python's own email package, once with LF and once with CR LF line ends.

Usage: run_corpus.py --cli build/cli/trimlet-cli --corpus DEST [--work DIR] [--limit N]
Exit status 0 when every check held, 1 when one failed, 2 on bad arguments.
"""

import argparse
import collections
import concurrent.futures
import email
import email.utils
import email.errors
import email.policy
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata

BASE_TIME = 1_700_000_000
FOLDER = "Inbox"
NOTE_HEAD, NOTE_TAIL = "*** Bijlage '", "' verwijderd. ***"
HTML_NOTE = re.compile(r"<i>Bijlage '(.*?)' verwijderd\.</i><br><br>", re.S)
BIDI = set("\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069\u061c\u2028\u2029")
FORMS = ("LF", "CRLF")


class Failures:
    def __init__(self):
        self.by_kind = collections.OrderedDict()

    def add(self, form, kind, name, detail=""):
        self.by_kind.setdefault(kind, []).append((form, name, detail))

    def count(self):
        return sum(len(v) for v in self.by_kind.values())


# ---------------------------------------------------------------- the oracle

def parse(data):
    """The message under the default policy; compat32 when that one cannot read it."""
    try:
        msg = email.message_from_bytes(data, policy=email.policy.default)
        list(msg.walk())
        return msg
    except Exception:
        return email.message_from_bytes(data, policy=email.policy.compat32)


def leaves(part):
    """Leaf parts in order. An attached message is one leaf: the tool does not look inside."""
    if part.get_content_maintype() == "multipart" and part.is_multipart():
        for sub in part.get_payload():
            yield from leaves(sub)
    else:
        yield part


def containers(part):
    yield part
    if part.get_content_maintype() == "multipart" and part.is_multipart():
        for sub in part.get_payload():
            yield from containers(sub)


def safe(fn, default=None):
    try:
        return fn()
    except Exception:
        return default


UNQUOTED = re.compile(r';\s*(name|filename)\s*=\s*([^";][^;]*)', re.I)


def unquoted_param(part, header, attr):
    """An unquoted parameter as current mail readers take it: the whole text up to the next
    ';' (Python's parser stops at the first special character instead)."""
    raw = ""
    for key, value in safe(lambda: list(part.raw_items()), []):
        if key.lower() == header:
            raw = str(value)
            break
    for m in UNQUOTED.finditer(raw):
        if m.group(1).lower() == attr and "=?" not in m.group(2):
            return m.group(2).strip()
    return None


def filename_of(part):
    # The tool's rule for two names: the Content-Type name wins over the Content-Disposition
    # filename.
    name = unquoted_param(part, "content-type", "name")
    if not name:
        name = safe(lambda: part.get_param("name"))
    if name:
        name = safe(lambda: email.utils.collapse_rfc2231_value(name).strip())
    if not name:
        name = unquoted_param(part, "content-disposition", "filename")
    if not name:
        name = safe(part.get_filename)
    if name and any(0xDC80 <= ord(c) <= 0xDCFF for c in name):
        # Raw 8-bit bytes without a declared charset: UTF-8 when they are, else Windows-1252.
        raw = name.encode("utf-8", "surrogateescape")
        name = safe(lambda: raw.decode("utf-8")) or raw.decode("cp1252", "replace")
    return name if name else None


def is_attachment(part):
    disp = safe(part.get_content_disposition)
    return filename_of(part) is not None or disp == "attachment"


def text_of(part):
    """A text part decoded to str; bytes in an unknown charset are read as UTF-8 or cp1252."""
    try:
        if isinstance(part.policy, email.policy.EmailPolicy):
            content = part.get_content()
            if isinstance(content, str):
                return content
    except Exception:
        pass
    raw = safe(lambda: part.get_payload(decode=True), b"") or b""
    cs = safe(part.get_content_charset) or "us-ascii"
    try:
        return raw.decode(cs, errors="replace")
    except LookupError:
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            return raw.decode("cp1252", errors="replace")


def content_of(part):
    """Any leaf that is no attachment as text, a delivery status too."""
    maintype = part.get_content_maintype()
    if maintype == "message":
        text = safe(lambda: part.as_string(), "") or ""
        return text.split("\n\n", 1)[-1]
    return text_of(part) if maintype == "text" else ""


def header_items(msg):
    """(lower-case name, decoded value with white space runs as one space), Content-* and
    MIME-Version left out: the tool rebuilds those."""
    out = []
    for name, raw in msg.raw_items():
        if name.lower().startswith("content-") or name.lower() == "mime-version":
            continue
        value = safe(lambda: str(msg.policy.header_fetch_parse(name, raw)))
        if value is None:
            value = str(raw)
        out.append((name.lower(), " ".join(value.split())))
    return out


def malformed(part):
    if any(isinstance(d, email.errors.MissingHeaderBodySeparatorDefect) for d in part.defects):
        return True
    ctype = safe(lambda: part["content-type"])
    return any("invalid content type" in str(d).lower()
               for d in (getattr(ctype, "defects", None) or ()))


class Oracle:
    def __init__(self, data):
        self.msg = parse(data)
        types = [safe(p.get_content_type, "") for p in containers(self.msg)]
        self.signed = "multipart/signed" in types
        self.encrypted = any(t in ("multipart/encrypted", "application/pkcs7-mime",
                                   "application/x-pkcs7-mime") for t in types)
        self.attachments = []  # name or None, in document order
        self.bodies = {"plain": [], "html": []}
        self.charset = {}
        self.malformed = 0  # leaves whose header Python could not read
        self.other_lines = set()  # lines of every leaf that is no attachment
        for part in leaves(self.msg):
            if is_attachment(part):
                self.attachments.append(filename_of(part))
                continue
            if malformed(part):
                self.malformed += 1
                continue
            self.other_lines.update(line.strip() for line in lf(content_of(part)).split("\n"))
            ctype = safe(part.get_content_type, "")
            if ctype in ("text/plain", "text/html"):
                sub = ctype.split("/")[1]
                self.bodies[sub].append(text_of(part))
                self.charset.setdefault(sub, safe(part.get_content_charset) or "us-ascii")
        self.headers = header_items(self.msg)

    def text(self, sub):
        return "\n".join(self.bodies[sub])


def lf(s):
    return s.replace("\r\n", "\n")


def is_separator(line):
    return len(line) >= 3 and set(line) == {"-"}


def text_notes(text):
    return [line[len(NOTE_HEAD):-len(NOTE_TAIL)] for line in lf(text).split("\n")
            if line.startswith(NOTE_HEAD) and line.endswith(NOTE_TAIL)]


def without_notes(text, sub):
    text = lf(text)
    if sub == "html":
        return HTML_NOTE.sub("", text)
    return "\n".join(line for line in text.split("\n")
                     if not (line.startswith(NOTE_HEAD) and line.endswith(NOTE_TAIL)))


def unencodable(ch, charset):
    try:
        ch.encode(charset or "us-ascii")
        return False
    except LookupError:
        return True
    except UnicodeEncodeError:
        return True


def same_name(expected, written, charset):
    """Equal, except that the tool may write '?' for what the charset cannot hold and U+FFFD
    for control and bidi formatting characters, and that a U+FFFD in the oracle's name (bytes
    it could not decode) may stand for any one character."""
    if expected == written:
        return True
    if len(expected) != len(written):
        return False
    for e, w in zip(expected, written):
        if e == w or e == "\ufffd":
            continue
        if w == "?" and unencodable(e, charset):
            continue
        if w == "\ufffd" and (unicodedata.category(e) == "Cc" or e in BIDI):
            continue
        return False
    return True


def match_names(expected, written, charset):
    """Pairs the names as multisets; returns (expected left over, written left over)."""
    left = list(written)
    missing = []
    for strict in (True, False):
        rest = []
        for e in (expected if strict else missing):
            for k, w in enumerate(left):
                if (e == w) if strict else same_name(e, w, charset):
                    del left[k]
                    break
            else:
                rest.append(e)
        missing = rest
    return missing, left


def same_header(old, new):
    return old == new or (len(old) == len(new) and
                          all(a == b or a == "\ufffd" for a, b in zip(old, new)))


# ---------------------------------------------------------------- the store and the tool

def make_form(data, form):
    unix = data.replace(b"\r\n", b"\n")
    return unix if form == "LF" else unix.replace(b"\n", b"\r\n")


def build_maildir(root, messages):
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(root, sub))
    for i, data in enumerate(messages):
        t = BASE_TIME + i
        path = os.path.join(root, "cur", f"{t}.{i}.corpus:2,S")
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, ns=(t * 10**9, t * 10**9))


def snapshot(root):
    """Every message file of every folder: path relative to root -> (mtime ns, bytes)."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        if os.path.basename(dirpath) not in ("cur", "new"):
            continue
        for fn in filenames:
            p = os.path.join(dirpath, fn)
            with open(p, "rb") as f:
                out[os.path.relpath(p, root)] = (os.stat(p).st_mtime_ns, f.read())
    return out


def inbox_by_index(snap, count):
    """Inbox files by message index (from the modification time), and the ones that fit none."""
    found, strays = collections.defaultdict(list), []
    for rel, (mtime, data) in snap.items():
        if os.path.dirname(rel) not in ("cur", "new"):
            continue
        i, frac = divmod(mtime - BASE_TIME * 10**9, 10**9)
        if frac == 0 and 0 <= i < count:
            found[i].append((rel, data))
        else:
            strays.append(rel)
    return found, strays


def run_cli(cli, root, *args):
    # The C locale keeps the notes in the program's own Dutch, which the checks here read.
    env = dict(os.environ, LC_ALL="C")
    proc = subprocess.run([cli, "--store", root, "--json", *args], capture_output=True, env=env)
    out = proc.stdout.decode("utf-8", errors="replace")
    try:
        report = json.loads(out) if out.strip() else None
    except ValueError:
        report = None
    return proc.returncode, report, proc.stdout, proc.stderr.decode("utf-8", errors="replace")


class StripRun:
    """One `strip --all`; when the tool stops at a message, the rest is run with --ids so
    that one bad message does not hide the others."""

    def __init__(self, cli, root, count, dry, failures, form, label):
        self.results, self.skipped, self.stops = {}, {}, {}
        args, todo = ["--all"], list(range(1, count + 1))
        while todo:
            rc, report, raw, err = run_cli(cli, root, "strip", FOLDER, *args,
                                           *(["--dry-run"] if dry else []))
            try:
                raw.decode("utf-8")
            except UnicodeDecodeError:
                failures.add(form, "JSON report is not UTF-8", label)
            handled = set(int(m) for m in re.findall(r"message (\d+):", err))
            for r in (report or {}).get("results", []):
                self.results[r["id_before"]] = r
                handled.add(r["id_before"])
            for s in (report or {}).get("skipped", []):
                self.skipped[s["id"]] = s["reason"]
                handled.add(s["id"])
            if report is None:
                failures.add(form, "no JSON report", label, f"exit {rc}: {err.strip()[-300:]}")
            if rc == 0:
                break
            rest = [i for i in todo if i not in handled]
            if not rest:
                break
            msg = " ".join(line for line in err.splitlines() if not line.startswith("["))
            self.stops[rest[0]] = msg.strip() or f"exit status {rc}"
            todo = rest[1:]
            # Ids name the same messages in the next run only while the folder holds as many.
            _, listing, _, _ = run_cli(cli, root, "list", FOLDER)
            if todo and len((listing or {}).get("messages", [])) != count:
                failures.add(form, "folder changed by a stopped strip; rest not run", label)
                break
            args = ["--ids", ",".join(map(str, todo))]


# ---------------------------------------------------------------- checks of one form

def check_form(form, cli, work, names, originals, failures, info):
    count = len(names)
    root = os.path.join(work, form.lower())
    shutil.rmtree(root, ignore_errors=True)
    olds = [make_form(d, form) for d in originals]
    build_maildir(root, olds)
    before = snapshot(root)
    stats = {"messages": count, "bytes_before": sum(len(d) for d in olds)}

    rc, listing, _, err = run_cli(cli, root, "list", FOLDER)
    listed = (listing or {}).get("messages", [])
    if rc != 0 or [(m["id"], m["size"]) for m in listed] != [(i + 1, len(d))
                                                             for i, d in enumerate(olds)]:
        failures.add(form, "list does not show the messages in store order", "(folder)",
                     f"exit {rc}, {len(listed)} listed of {count}; {err.strip()[:200]}")

    dry = StripRun(cli, root, count, True, failures, form, "(dry run)")
    if snapshot(root) != before:
        failures.add(form, "dry run changed the store", "(folder)")
    real = StripRun(cli, root, count, False, failures, form, "(strip)")
    after = snapshot(root)
    again = StripRun(cli, root, count, False, failures, form, "(second strip)")
    after2 = snapshot(root)

    found, strays = inbox_by_index(after, count)
    for rel in strays:
        failures.add(form, "extra file in the store after strip", rel)
    for rel in set(after) - set(before):
        if os.path.dirname(rel) not in ("cur", "new") and rel not in strays:
            failures.add(form, "extra file in the store after strip", rel)

    per_msg = []
    rewritten = removed_total = 0
    skipped_reasons = collections.Counter()
    for i, name in enumerate(names):
        mid = i + 1
        old = olds[i]
        files = found.get(i, [])
        if len(files) != 1:
            failures.add(form, "message lost or doubled", name, f"{len(files)} files for it")
            per_msg.append(None)
            continue
        rel, new = files[0]
        if not rel.endswith(":2,S"):
            failures.add(form, "Maildir flags not kept", name, rel)
        res, reason = real.results.get(mid), real.skipped.get(mid)
        if mid in real.stops:
            failures.add(form, "strip stopped at this message", name, real.stops[mid])
        if mid in dry.stops and mid not in real.stops:
            failures.add(form, "dry run stopped at this message", name, dry.stops[mid])
        if mid in again.stops and mid not in real.stops:
            failures.add(form, "second strip stopped at this message", name, again.stops[mid])
        if reason is not None:
            skipped_reasons[reason] += 1
        if res is None and reason is None and mid not in real.stops:
            failures.add(form, "message neither rewritten nor reported skipped", name)

        try:
            o = Oracle(old)
        except Exception as e:  # the oracle itself must not hide a message
            failures.add(form, "oracle cannot read the message", name, repr(e))
            per_msg.append(None)
            continue
        record = {"rewritten": res is not None, "removed": None, "notes": None,
                  "skipped": reason, "stopped": mid in real.stops}
        per_msg.append(record)

        if res is None:
            if new != old:
                failures.add(form, "message changed but not reported rewritten", name)
            protected = o.signed or o.encrypted
            if o.attachments and not protected and mid not in real.stops:
                if reason is None or reason == "no attachments":
                    failures.add(form, "attachment not removed", name,
                                 f"skipped as {reason!r}; oracle sees {o.attachments!r}")
            continue

        rewritten += 1
        written = [r["name"] for r in res.get("removed", [])]
        removed_total += len(written)
        record["removed"] = written
        if o.signed or o.encrypted:
            failures.add(form, "signed or encrypted message rewritten", name)
        if res.get("bytes_before") != len(old) or res.get("bytes_after") != len(new):
            failures.add(form, "report sizes differ from the files", name,
                         f"report {res.get('bytes_before')} -> {res.get('bytes_after')}, "
                         f"files {len(old)} -> {len(new)}")
        if form == "LF" and b"\r\n" in new:
            failures.add(form, "rewritten message has CR LF line ends", name)
        if form == "CRLF" and re.search(rb"(?<!\r)\n", new):
            failures.add(form, "rewritten message has bare LF line ends", name)

        try:
            n = Oracle(new)
        except Exception as e:
            failures.add(form, "oracle cannot read the rewritten message", name, repr(e))
            continue
        if n.attachments:
            failures.add(form, "attachment left in rewritten message", name,
                         repr(n.attachments))

        # Body text: every old body inside the new one of its kind, notes taken out; and
        # nothing else there but the line that separates joined bodies and the text of
        # other parts that are no attachment (a delivery status may be carried as text).
        for sub in ("plain", "html"):
            new_text = without_notes(n.text(sub), sub)
            rest = new_text
            for body in o.bodies[sub]:
                want = lf(body).strip()
                if want and want not in new_text:
                    failures.add(form, f"text/{sub} body text lost", name,
                                 first_difference(want, new_text))
                rest = rest.replace(want, "", 1)
            gained = [line for line in rest.split("\n")
                      if line.strip() and not is_separator(line.strip())
                      and line.strip() not in o.other_lines]
            if gained:
                failures.add(form, f"text/{sub} body holds text of no old body", name,
                             repr("\n".join(gained)[:120]))

        # Header fields: every old one still there with the same decoded value.
        have = collections.defaultdict(list)
        for k, v in n.headers:
            have[k].append(v)
        for k, v in o.headers:
            for j, w in enumerate(have[k]):
                if same_header(v, w):
                    del have[k][j]
                    break
            else:
                failures.add(form, "header field changed or lost", name,
                             f"{k}: {v[:120]!r} -> {have[k][:2]!r}")

        # Names: the report's against the oracle's; what the oracle cannot name the
        # report must name, and those names are listed on their own.
        charset = n.charset.get("plain") or n.charset.get("html")
        named = [a for a in o.attachments if a is not None]
        unnamed = len(o.attachments) - len(named)
        missing, extra = match_names(named, written, charset)
        if not missing and unnamed < len(extra) <= unnamed + o.malformed:
            info["removed a part whose header the oracle cannot read"].add(
                (name, tuple(extra)))
        elif missing or len(extra) != unnamed:
            failures.add(form, "report's removed names differ from the oracle's", name,
                         f"oracle {o.attachments!r}, report {written!r}")
        if unnamed:
            info["names from the report (the oracle finds none)"].add((name, tuple(extra)))
        if any("\ufffd" in a for a in named):
            info["oracle name has undecodable bytes"].add((name, tuple(named)))
        expected = named + (extra if unnamed or o.malformed else [])

        old_notes = collections.Counter(text_notes(o.text("plain")))
        notes = text_notes(n.text("plain"))
        for note in list(notes):
            if old_notes[note]:
                old_notes[note] -= 1
                notes.remove(note)
        record["notes"] = notes
        if n.bodies["plain"] or not n.bodies["html"]:
            miss, more = match_names(expected, notes, n.charset.get("plain"))
            if miss or more:
                failures.add(form, "text notes do not name the removed attachments", name,
                             f"expected {expected!r}, notes {notes!r}")
        if n.bodies["html"]:
            hnotes = [html.unescape(x) for x in HTML_NOTE.findall(lf(n.text("html")))]
            for x in HTML_NOTE.findall(lf(o.text("html"))):
                if html.unescape(x) in hnotes:
                    hnotes.remove(html.unescape(x))
            miss, more = match_names(expected, hnotes, n.charset.get("html"))
            if miss or more:
                failures.add(form, "HTML notes do not name the removed attachments", name,
                             f"expected {expected!r}, notes {hnotes!r}")

        d = dry.results.get(mid)
        if d is None:
            failures.add(form, "dry run did not predict the rewrite", name,
                         f"dry run: {dry.skipped.get(mid, dry.stops.get(mid))!r}")
        elif ([r["name"] for r in d.get("removed", [])] != written
              or d.get("bytes_after") != res.get("bytes_after")):
            failures.add(form, "dry run predicted another result", name,
                         f"dry {[r['name'] for r in d.get('removed', [])]!r} "
                         f"{d.get('bytes_after')} bytes, real {written!r} "
                         f"{res.get('bytes_after')} bytes")

    for mid, d in dry.results.items():
        if mid not in real.results and 1 <= mid <= count:
            failures.add(form, "dry run predicted a rewrite that did not happen", names[mid - 1],
                         f"real run: {real.skipped.get(mid, real.stops.get(mid))!r}")

    # A second strip leaves every file as it was.
    if after2 != after:
        found2, _ = inbox_by_index(after2, count)
        for i, name in enumerate(names):
            a = [d for _, d in found.get(i, [])]
            b = [d for _, d in found2.get(i, [])]
            if a != b:
                failures.add(form, "second strip changed the message", name,
                             repr(again.results.get(i + 1, {}).get("removed")))
        for rel in set(after2) - set(after):
            if os.path.dirname(rel) not in ("cur", "new"):
                failures.add(form, "second strip left a file in another folder", rel)

    stats.update(rewritten=rewritten, removed=removed_total, skipped=skipped_reasons,
                 bytes_after=sum(len(d) for _, d in
                                 (v for k, v in after.items()
                                  if os.path.dirname(k) in ("cur", "new"))),
                 stops=len(real.stops))
    if rewritten and stats["bytes_after"] >= stats["bytes_before"]:
        failures.add(form, "store did not shrink", "(folder)",
                     f"{stats['bytes_before']} -> {stats['bytes_after']} bytes")
    return stats, per_msg


def first_difference(want, have):
    """Where the longest matching start of the old body ends, for the failure line."""
    lo, hi = 0, len(want)
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if want[:mid] in have:
            lo = mid
        else:
            hi = mid - 1
    return f"old body matches up to char {lo} of {len(want)}: ...{want[max(0, lo - 30):lo + 30]!r}"


def compare_forms(names, per_form, failures):
    a, b = per_form["LF"], per_form["CRLF"]
    for i, name in enumerate(names):
        x, y = a[i], b[i]
        # A stop is reported on its own; the other form then differs as a matter of course.
        if x is None or y is None or x["stopped"] or y["stopped"]:
            continue
        for key in ("rewritten", "removed", "notes", "skipped"):
            if x[key] != y[key]:
                failures.add("both", "LF and CRLF runs differ", name,
                             f"{key}: LF {x[key]!r}, CRLF {y[key]!r}")
                break


def corpus_order(files):
    """Packages taken in turn, so that the first N messages come from every source."""
    groups = collections.defaultdict(list)
    for f in sorted(files):
        groups[f.split("--", 1)[0]].append(f)
    queues = [collections.deque(groups[k]) for k in sorted(groups)]
    out = []
    while queues:
        for q in queues:
            out.append(q.popleft())
        queues = [q for q in queues if q]
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cli", required=True, help="path to trimlet-cli")
    ap.add_argument("--corpus", required=True, help="DEST of scripts/gather-corpus.sh")
    ap.add_argument("--work", help="folder for the Maildirs (kept); default a temporary one")
    ap.add_argument("--limit", type=int, help="only the first N messages")
    args = ap.parse_args()

    msg_dir = os.path.join(args.corpus, "messages")
    if not os.path.isdir(msg_dir) or not os.access(args.cli, os.X_OK):
        print(f"no corpus in {msg_dir} or no program {args.cli}", file=sys.stderr)
        return 2
    names = corpus_order(os.listdir(msg_dir))[: args.limit]
    originals = []
    for n in names:
        with open(os.path.join(msg_dir, n), "rb") as f:
            originals.append(f.read())
    if not names:
        print("the corpus is empty", file=sys.stderr)
        return 2

    work = args.work or tempfile.mkdtemp(prefix="corpus-run-")
    os.makedirs(work, exist_ok=True)
    started = time.monotonic()
    # A copy, so that a rebuild during the run cannot mix two programs in one report.
    cli = os.path.join(work, "trimlet-cli")
    shutil.copy2(args.cli, cli)
    stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(os.stat(cli).st_mtime))
    print(f"program: {os.path.abspath(args.cli)} (built {stamp}); {len(names)} messages")
    failures = Failures()
    info = collections.defaultdict(set)
    per_form, stats = {}, {}
    try:
        # The two forms share nothing but the report, so they run side by side.
        with concurrent.futures.ThreadPoolExecutor(len(FORMS)) as pool:
            jobs = {form: pool.submit(check_form, form, cli, work,
                                      names, originals, failures, info) for form in FORMS}
            for form in FORMS:
                stats[form], per_form[form] = jobs[form].result()
        compare_forms(names, per_form, failures)
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)

    for form in FORMS:
        s = stats[form]
        skipped = ", ".join(f"{r}: {c}" for r, c in sorted(s["skipped"].items())) or "none"
        print(f"{form}: {s['messages']} messages, {s['rewritten']} rewritten, "
              f"{s['removed']} attachments removed, stopped at {s['stops']}; "
              f"skipped: {skipped}; bytes {s['bytes_before']} -> {s['bytes_after']}")
    for title, rows in sorted(info.items()):
        print(f"\n{title} ({len(rows)}):")
        for name, vals in sorted(rows):
            print(f"  {name}: {list(vals)!r}")
    if failures.count():
        print(f"\n{failures.count()} failures:")
        for kind, rows in sorted(failures.by_kind.items()):
            print(f"\n== {kind} ({len(rows)})")
            for form, name, detail in sorted(rows, key=lambda r: (r[1], r[0])):
                print(f"  [{form}] {name}" + (f": {detail}" if detail else ""))
    print(f"\ncorpus run: {len(names)} messages, {failures.count()} failures, "
          f"{time.monotonic() - started:.1f} s")
    return 1 if failures.count() else 0


if __name__ == "__main__":
    sys.exit(main())
