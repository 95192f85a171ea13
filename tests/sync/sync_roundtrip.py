#!/usr/bin/env python3
"""Round trip through a real sync tool: a private Dovecot holds an account, the tool copies it to
a Maildir, trimlet-cli strips one folder there, the tool's next sync carries the change back, and
the server is checked.

    sync_roundtrip.py --cli PATH [--case NAME]... [--keep | --keep-failed]

Cases: mbsync_maildirpp, mbsync_verbatim, mbsync_legacy (mbsync with SubFolders Maildir++,
Verbatim, Legacy) and offlineimap (offlineimap3's defaults: flat names joined by '.'). Without
--case all run. Exit status 0 when no case failed and one passed, 1 when one failed, 77 when every
case was skipped because its tool is not installed (ctest's SKIP_RETURN_CODE), 2 for bad arguments.
"""
import argparse
import base64
import ctypes
import email
import email.policy
import grp
import imaplib
import os
import pwd
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SKIP = 77
PASSWORD = "secret-of-the-run"
USER = "sync"
STRIPPED = "Archive/2024"
# A guard against a hung tool, not a measure: a case takes a few seconds.
TOOL_TIMEOUT = 120


class Failure(Exception):
    pass


class Skip(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# The account: five folders, some messages with one or two attachments, some without.

def _attachment(rng, kind, name, size):
    head = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n" if kind == "pdf" else b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"
    data = head + bytes(rng.getrandbits(8) for _ in range(size - len(head)))
    ctype = "application/pdf" if kind == "pdf" else "image/png"
    return name, ctype, data


def _message(rng, folder, n, attachments):
    slug = folder.lower().replace("/", "-")
    mid = f"<{slug}.{n}.{rng.getrandbits(48):012x}@fill.velotrim.test>"
    subject = f"{folder} message {n}" + (f" with {len(attachments)} attachment(s)" if attachments else "")
    head = (f"From: Fill {n} <fill{n}@example.org>\n"
            f"To: Sync User <sync@example.org>\n"
            f"Subject: {subject}\n"
            f"Date: Mon, {1 + n:02d} Apr 2024 10:{n:02d}:00 +0000\n"
            f"Message-ID: {mid}\n"
            f"MIME-Version: 1.0\n")
    text = f"Hello,\n\nthis is message {n} of {folder}.\nIt has {len(attachments)} attachment(s).\n"
    if not attachments:
        body = head + "Content-Type: text/plain; charset=utf-8\n\n" + text
    else:
        boundary = f"=-fill-{rng.getrandbits(32):08x}"
        body = head + f'Content-Type: multipart/mixed; boundary="{boundary}"\n\n'
        body += "This is a multi-part message in MIME format.\n\n"
        body += f"--{boundary}\nContent-Type: text/plain; charset=utf-8\n\n{text}\n"
        for name, ctype, data in attachments:
            b64 = base64.encodebytes(data).decode("ascii")
            body += (f"--{boundary}\nContent-Type: {ctype}; name=\"{name}\"\n"
                     f"Content-Disposition: attachment; filename=\"{name}\"\n"
                     f"Content-Transfer-Encoding: base64\n\n{b64}\n")
        body += f"--{boundary}--\n"
    return {"mid": mid, "raw": body.encode("ascii"), "attachments": attachments,
            "seen": n % 2 == 1}


def make_account():
    """folder -> list of messages; the same every run (a fixed seed)."""
    rng = random.Random(20240401)
    # Per folder: the attachments of each message ("pdf"/"png" and size), [] for none.
    plan = {
        "INBOX": [[("pdf", 6000)], [], [("png", 4000), ("pdf", 9000)], []],
        "Archive": [[("png", 5000)], [], [("pdf", 12000)]],
        STRIPPED: [[("pdf", 7000)], [], [("png", 3000), ("pdf", 8000)], [("png", 10000)], []],
        "Sent": [[], [("pdf", 4500)], []],
        "Lists/dev": [[], [("png", 3500)], [("pdf", 5000), ("png", 6000)]],
    }
    account = {}
    for folder, messages in plan.items():
        account[folder] = []
        for n, atts in enumerate(messages, 1):
            made = [_attachment(rng, kind, f"{folder.replace('/', '-').lower()}-{n}-{i}.{kind}", size)
                    for i, (kind, size) in enumerate(atts, 1)]
            account[folder].append(_message(rng, folder, n, made))
    mids = [m["mid"] for messages in account.values() for m in messages]
    assert len(set(mids)) == len(mids), "the filled Message-IDs must be unique"
    return account


def message_id(raw):
    m = re.search(rb"^Message-ID:[ \t]*(<[^>\r\n]*>)", raw, re.M | re.I)
    return m.group(1).decode("ascii", "replace") if m else None


# ---------------------------------------------------------------------------------------------
# The private Dovecot.

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _die_with_parent():
    # The server goes when the test goes, even when the test was killed.
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except Exception:
        pass


class Dovecot:
    def __init__(self, scratch, account):
        self.dir = scratch / "server"
        self.dir.mkdir()
        self.proc = None
        self.port = free_port()
        self.account = account

    def fill(self):
        """The account's Maildir, written before the server starts (LF line ends on disk)."""
        maildir = self.dir / "mail" / USER / "Maildir"
        stamp = 1712000000
        for folder, messages in self.account.items():
            box = maildir if folder == "INBOX" else maildir / ("." + folder.replace("/", "."))
            for sub in ("cur", "new", "tmp"):
                (box / sub).mkdir(parents=True, exist_ok=True)
            if folder != "INBOX":
                (box / "maildirfolder").touch()
            for i, msg in enumerate(messages):
                stamp += 3600
                name = f"{stamp}.M{i}P1.fill:2,{'S' if msg['seen'] else ''}"
                path = box / "cur" / name
                path.write_bytes(msg["raw"])
                os.utime(path, (stamp, stamp))
        (maildir / "subscriptions").write_text("".join(f + "\n" for f in self.account if f != "INBOX"))

    def start(self):
        d = self.dir
        # Dovecot refuses root for mail users and its login processes: as root the mail belongs
        # to "nobody" and Dovecot's own users log in; otherwise everything is ours.
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            uid, gid, login_user, internal_user = nobody.pw_uid, nobody.pw_gid, "dovenull", "dovecot"
            group = "dovecot"
            unprivileged = ""
            for root, dirs, files in os.walk(d / "mail"):
                for name in [root] + [os.path.join(root, x) for x in dirs + files]:
                    os.chown(name, uid, gid)
        else:
            me = pwd.getpwuid(os.geteuid()).pw_name
            uid, gid, login_user, internal_user = os.geteuid(), os.getegid(), me, me
            # Its sockets would otherwise go to the group "dovecot", which we cannot give them to.
            group = grp.getgrgid(os.getegid()).gr_name
            # Only root may chroot, which Dovecot does for its login and anvil processes.
            unprivileged = "service anvil {\n  chroot =\n}\n"
        (d / "passwd").write_text(
            f"{USER}:{{PLAIN}}{PASSWORD}:{uid}:{gid}::{d}/mail/{USER}::nodelay=yes\n")
        (d / "dovecot.conf").write_text(f"""\
base_dir = {d}/run
state_dir = {d}/state
log_path = {d}/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = no
default_login_user = {login_user}
default_internal_user = {internal_user}
default_internal_group = {group}
first_valid_uid = {uid}
last_valid_uid = {uid}
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_failure_delay = 0
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {d}/passwd
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {d}/passwd
}}
mail_location = maildir:~/Maildir
namespace inbox {{
  inbox = yes
  separator = /
}}
{unprivileged}service imap-login {{
  {"chroot =" if unprivileged else ""}
  inet_listener imap {{
    address = 127.0.0.1
    port = {self.port}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
""")
        out = open(d / "dovecot.out", "wb")
        self.proc = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", str(d / "dovecot.conf")],
                                     stdout=out, stderr=subprocess.STDOUT,
                                     preexec_fn=_die_with_parent)
        for _ in range(500):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.proc.poll() is not None:
                    raise Failure("the private Dovecot did not start:\n" + self.log())
                time.sleep(0.02)
        raise Failure("the private Dovecot does not answer on port %d:\n%s" % (self.port, self.log()))

    def log(self):
        text = ""
        for name in ("dovecot.out", "dovecot.log"):
            p = self.dir / name
            if p.exists():
                text += p.read_text(errors="replace")
        return text[-3000:]

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def imap(self):
        conn = imaplib.IMAP4("127.0.0.1", self.port)
        conn.login(USER, PASSWORD)
        return conn


def list_folders(conn):
    """name -> (flags, separator) of every folder the server lists."""
    typ, lines = conn.list()
    if typ != "OK":
        raise Failure(f"LIST failed: {lines}")
    folders = {}
    for line in lines:
        if line is None:
            continue
        m = re.match(rb'\(([^)]*)\) (NIL|"(?:[^"\\]|\\.)*") (.*)$', line)
        if not m:
            raise Failure(f"unexpected LIST line {line!r}")
        sep = None if m.group(2) == b"NIL" else m.group(2)[1:-1].decode()
        name = m.group(3).decode()
        if name.startswith('"'):
            name = name[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        folders[name] = (m.group(1).decode(), sep)
    return folders


def quote(folder):
    return '"' + folder.replace("\\", "\\\\").replace('"', '\\"') + '"'


def fetch_folder(conn, folder):
    """[(uid, flags, raw bytes)] of every message of folder, read-only."""
    typ, data = conn.select(quote(folder), readonly=True)
    if typ != "OK":
        raise Failure(f"the server cannot open {folder}: {data}")
    if int(data[0]) == 0:
        return []
    typ, data = conn.uid("FETCH", "1:*", "(FLAGS BODY.PEEK[])")
    if typ != "OK":
        raise Failure(f"FETCH in {folder} failed: {data}")
    messages = []
    for item in data:
        if isinstance(item, tuple):
            head = item[0].decode()
            uid = re.search(r"UID (\d+)", head)
            flags = re.search(r"FLAGS \(([^)]*)\)", head)
            messages.append((int(uid.group(1)) if uid else 0, flags.group(1) if flags else "?",
                             item[1]))
    return messages


# ---------------------------------------------------------------------------------------------
# The sync tools.

class Tool:
    """A tool's configuration in the scratch folder, its first and next sync, its layout."""
    binary = None
    name = None

    def __init__(self, scratch, port):
        self.scratch = scratch
        self.root = scratch / "Mail"
        self.port = port
        self.env = dict(os.environ)
        home = scratch / "home"
        home.mkdir(exist_ok=True)
        # Nothing of the run reaches the real home.
        self.env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                        XDG_CACHE_HOME=str(home / ".cache"), XDG_DATA_HOME=str(home / ".local/share"),
                        LC_ALL="C.UTF-8")
        self.env.pop("MAILDIR", None)

    def installed(self):
        return shutil.which(self.binary) is not None

    def version(self):
        return ""

    def run(self, argv, what):
        try:
            done = subprocess.run(argv, env=self.env, cwd=self.scratch, capture_output=True,
                                  timeout=TOOL_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"{what}: {self.binary} did not finish in {TOOL_TIMEOUT} s")
        out = (done.stdout + done.stderr).decode(errors="replace")
        # Kept with the scratch folder (--keep, --keep-failed) for a look afterwards.
        with open(self.scratch / f"{self.binary}.log", "a") as log:
            log.write(f"=== {what}: {' '.join(argv)} -> {done.returncode}\n{out}\n")
        if done.returncode != 0:
            raise Failure(f"{what}: {' '.join(argv)} exited with {done.returncode}:\n{out[-4000:]}")
        return out

    def state_dirs(self):
        """Where the tool keeps its own files besides the Maildir."""
        return []


class Mbsync(Tool):
    binary = "mbsync"

    def __init__(self, scratch, port, subfolders):
        super().__init__(scratch, port)
        self.subfolders = subfolders
        self.name = f"mbsync, SubFolders {subfolders}"
        self.config = scratch / "mbsyncrc"
        if subfolders == "Maildir++":
            # Maildir++ refuses a Path: the Inbox is the root and the folders sit in it.
            near = f"SubFolders Maildir++\nInbox {self.root}\n"
            self.layout = {"INBOX": ".", "Archive": ".Archive", "Archive/2024": ".Archive.2024",
                           "Sent": ".Sent", "Lists/dev": ".Lists.dev"}
        else:
            near = f"SubFolders {subfolders}\nPath {self.root}/\nInbox {self.root}/INBOX\n"
            if subfolders == "Verbatim":
                self.layout = {"INBOX": "INBOX", "Archive": "Archive", "Archive/2024": "Archive/2024",
                               "Sent": "Sent", "Lists/dev": "Lists/dev"}
            else:
                self.layout = {"INBOX": "INBOX", "Archive": "Archive", "Archive/2024": "Archive/.2024",
                               "Sent": "Sent", "Lists/dev": "Lists/.dev"}
        self.config.write_text(f"""\
IMAPAccount far
Host 127.0.0.1
Port {port}
User {USER}
Pass {PASSWORD}
SSLType None
AuthMechs LOGIN

IMAPStore far
Account far

MaildirStore near
{near}
Channel sync
Far :far:
Near :near:
Patterns *
Create Both
Expunge Both
Sync All
SyncState *
CopyArrivalDate yes
""")

    def version(self):
        return subprocess.run(["mbsync", "--version"], capture_output=True, text=True).stdout.strip()

    def sync(self, what):
        self.root.mkdir(exist_ok=True)
        return self.run(["mbsync", "-c", str(self.config), "-a"], what)


class OfflineImap(Tool):
    binary = "offlineimap"
    name = "offlineimap, default settings"

    def __init__(self, scratch, port):
        super().__init__(scratch, port)
        self.config = scratch / "offlineimaprc"
        self.layout = {"INBOX": "INBOX", "Archive": "Archive", "Archive/2024": "Archive.2024",
                       "Sent": "Sent", "Lists/dev": "Lists.dev"}
        # The server's plain port: no TLS to ask for, and none offered.
        self.config.write_text(f"""\
[general]
accounts = sync

[Account sync]
localrepository = near
remoterepository = far

[Repository near]
type = Maildir
localfolders = {self.root}

[Repository far]
type = IMAP
remotehost = 127.0.0.1
remoteport = {port}
remoteuser = {USER}
remotepass = {PASSWORD}
ssl = no
starttls = no
""")

    def version(self):
        return subprocess.run(["offlineimap", "--version"], capture_output=True, text=True,
                              env=self.env).stdout.strip()

    def state_dirs(self):
        return [Path(self.env["HOME"]) / ".offlineimap"]

    def sync(self, what):
        out = self.run(["offlineimap", "-c", str(self.config), "-o", "-u", "basic"], what)
        # offlineimap reports a folder it could not sync and still exits 0.
        errors = [line for line in out.splitlines() if re.search(r"\bERROR\b", line)]
        if errors:
            raise Failure(f"{what}: offlineimap reported errors:\n" + "\n".join(errors[:20]))
        return out


def make_tool(case, scratch, port):
    if case == "mbsync_maildirpp":
        return Mbsync(scratch, port, "Maildir++")
    if case == "mbsync_verbatim":
        return Mbsync(scratch, port, "Verbatim")
    if case == "mbsync_legacy":
        return Mbsync(scratch, port, "Legacy")
    return OfflineImap(scratch, port)


CASES = ["mbsync_maildirpp", "mbsync_verbatim", "mbsync_legacy", "offlineimap"]

# ---------------------------------------------------------------------------------------------
# The checks.

def message_files(box):
    return sorted(p for sub in ("cur", "new") if (box / sub).is_dir()
                  for p in (box / sub).iterdir() if p.is_file())


def without_tool_headers(raw):
    """The message with LF line ends and without the header mbsync adds to find its own uploads
    again (X-TUID)."""
    raw = raw.replace(b"\r\n", b"\n")
    end = raw.find(b"\n\n")
    head, body = (raw, b"") if end < 0 else (raw[:end + 1], raw[end + 1:])
    return re.sub(rb"^X-TUID:[^\n]*\n", b"", head, flags=re.M | re.I) + body


def check_copy(tool, account):
    """The tool's copy holds every folder where its layout puts it, with every message."""
    problems = []
    for folder, messages in account.items():
        box = tool.root / tool.layout[folder]
        if not (box / "cur").is_dir():
            problems.append(f"folder {folder}: no Maildir at {box.relative_to(tool.scratch)}")
            continue
        on_disk = {}
        for p in message_files(box):
            raw = p.read_bytes()
            on_disk.setdefault(message_id(raw), []).append(raw)
        for msg in messages:
            copies = on_disk.pop(msg["mid"], [])
            if len(copies) != 1:
                problems.append(f"folder {folder}: {len(copies)} copies of {msg['mid']} on disk")
            elif without_tool_headers(copies[0]) != msg["raw"]:
                problems.append(f"folder {folder}: {msg['mid']} on disk differs from the server's")
        for mid in on_disk:
            problems.append(f"folder {folder}: an unknown message {mid} on disk")
    if problems:
        raise Failure("the tool's copy is not the account:\n  " + "\n  ".join(problems) +
                      "\nfolders on disk:\n" + tree(tool.root))


def tree(root, depth=3):
    lines = []
    for dirpath, dirs, files in sorted(os.walk(root)):
        rel = Path(dirpath).relative_to(root)
        if len(rel.parts) >= depth:
            dirs[:] = []
        dirs.sort()
        lines.append("  " + (str(root.name) + "/" + str(rel) if str(rel) != "." else str(root.name)))
    return "\n".join(sorted(lines))


def cli(args, tool, what):
    try:
        done = subprocess.run([args.cli, "--store", str(tool.root)] + what, env=tool.env,
                              cwd=tool.scratch, capture_output=True, timeout=TOOL_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"trimlet-cli {' '.join(what)} did not finish in {TOOL_TIMEOUT} s")
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def check_folders(args, tool, account):
    rc, out, err = cli(args, tool, ["folders"])
    if rc != 0:
        raise Failure(f"trimlet-cli --store {tool.root} folders exited with {rc}: "
                      f"{(err or out).strip()}")
    listed = {}
    for line in out.splitlines():
        parts = line.split("\t")
        if len(parts) == 3:
            listed[parts[2]] = parts[1]
    problems = []
    inboxes = [path for path, kind in listed.items() if kind == "0"]
    if len(inboxes) != 1:
        problems.append(f"{len(inboxes)} folders of type Inbox (0)")
    for folder in account:
        if folder != "INBOX" and folder not in listed:
            problems.append(f"no folder {folder}")
    if problems:
        raise Failure("trimlet-cli folders: " + "; ".join(problems) + "\nit printed:\n" + out)
    return out


def state_files(tool):
    """(size, mtime, bytes) of every file of the tool's: all but the messages themselves."""
    found = {}
    for top in [tool.root] + tool.state_dirs():
        for dirpath, dirs, files in os.walk(top):
            if Path(dirpath).name in ("cur", "new", "tmp"):
                continue
            for name in files:
                p = Path(dirpath) / name
                st = p.stat()
                found[str(p.relative_to(tool.scratch))] = (st.st_size, st.st_mtime_ns, p.read_bytes())
    return found


def strip(args, tool, account):
    """Strips the folder; the tool's own files stay as they were."""
    before = state_files(tool)
    rc, out, err = cli(args, tool, ["strip", STRIPPED, "--all"])
    if rc != 0:
        raise Failure(f"trimlet-cli strip {STRIPPED} --all exited with {rc}: {(err or out).strip()}")
    after = state_files(tool)
    problems = []
    for path, (size, mtime, data) in before.items():
        if path not in after:
            problems.append(f"{path} is gone")
        elif after[path][2] != data:
            problems.append(f"{path} changed ({size} -> {after[path][0]} bytes)")
        elif after[path][1] != mtime:
            problems.append(f"{path} has a new modification time")
    if problems:
        raise Failure("trimlet-cli strip touched the tool's own files:\n  " + "\n  ".join(problems))
    added = sorted(set(after) - set(before))
    box = tool.root / tool.layout[STRIPPED]
    mids = sorted(message_id(p.read_bytes()) for p in message_files(box))
    want = sorted(m["mid"] for m in account[STRIPPED])
    if mids != want:
        raise Failure(f"after the strip {box.relative_to(tool.scratch)} holds {mids}, not {want}")
    return out.strip(), added


def attachment_parts(raw):
    parsed = email.message_from_bytes(raw, policy=email.policy.default)
    return [p for p in parsed.walk() if not p.is_multipart() and
            (p.get_filename() or p.get_content_disposition() == "attachment" or
             p.get_content_maintype() not in ("text",))]


def first_text(raw):
    parsed = email.message_from_bytes(raw, policy=email.policy.default)
    for p in parsed.walk():
        if p.get_content_type() == "text/plain":
            return p.get_content()
    return ""


def check_server(server, account):
    conn = server.imap()
    try:
        listed = list_folders(conn)
        problems, notes = [], []
        for folder, messages in account.items():
            if folder not in listed:
                problems.append(f"the server lists no folder {folder}")
                continue
            got = {}
            for uid, flags, raw in fetch_folder(conn, folder):
                got.setdefault(message_id(raw), []).append((uid, flags, raw))
            for msg in messages:
                copies = got.pop(msg["mid"], [])
                if len(copies) != 1:
                    problems.append(f"{folder}: {msg['mid']} is there {len(copies)} times "
                                    f"(UIDs and flags: {[(u, f) for u, f, _ in copies]})")
                    continue
                uid, flags, raw = copies[0]
                if folder == STRIPPED and msg["attachments"]:
                    left = attachment_parts(raw)
                    if left:
                        problems.append(f"{folder}: {msg['mid']} (UID {uid}) still has attachment "
                                        f"parts: {[p.get_content_type() + ' ' + str(p.get_filename()) for p in left]}")
                    text = first_text(raw)
                    top = "\n".join(text.strip().splitlines()[:len(msg["attachments"]) + 2])
                    for name, _, _ in msg["attachments"]:
                        # The note: a line "*** ... NAME ... ***" in the program's language.
                        if not re.search(r"\*\*\*.*" + re.escape(name) + r".*\*\*\*", top):
                            problems.append(f"{folder}: {msg['mid']} (UID {uid}) has no note of "
                                            f"{name} at the top; its text begins {text[:200]!r}")
                elif raw != msg["raw"].replace(b"\n", b"\r\n"):
                    problems.append(f"{folder}: {msg['mid']} (UID {uid}) is not the message that "
                                    f"was filled ({len(raw)} bytes, filled {len(msg['raw'])} + line ends)")
            for mid, copies in got.items():
                problems.append(f"{folder}: an unknown message {mid}, {len(copies)} time(s)")
        for name, (flags, _) in listed.items():
            if name in account or "\\noselect" in flags.lower() or "\\nonexistent" in flags.lower():
                continue
            held = fetch_folder(conn, name)
            if held:
                problems.append(f"a folder {name} appeared on the server with {len(held)} message(s)")
            else:
                notes.append(f"an empty folder {name} appeared on the server")
        if problems:
            raise Failure("after the sync the server is not as it should be:\n  " + "\n  ".join(problems))
        return notes
    finally:
        conn.logout()


# ---------------------------------------------------------------------------------------------

def run_case(args, case):
    account = make_account()
    scratch = Path(tempfile.mkdtemp(prefix=f"vt-sync-{case}-"))
    # Dovecot's own processes run as other users and must reach the folder.
    os.chmod(scratch, 0o755)
    server = Dovecot(scratch, account)
    tool = make_tool(case, scratch, server.port)
    start = time.monotonic()
    step = lambda text: print(f"  [{time.monotonic() - start:5.1f} s] {text}", flush=True)
    print(f"== {case}: {tool.name}", flush=True)
    ok = False
    try:
        if not tool.installed():
            raise Skip(f"{tool.binary} is not installed (scripts/install-deps.sh installs it)")
        step(tool.version())
        server.fill()
        server.start()
        conn = server.imap()
        try:
            listed = list_folders(conn)
        finally:
            conn.logout()
        seps = {sep for _, sep in listed.values()}
        missing = [f for f in account if f not in listed]
        if missing or seps != {"/"}:
            raise Failure(f"the filled server lists {sorted(listed)} with separators {seps}")
        step(f"Dovecot on 127.0.0.1:{server.port}, separator '/', folders {', '.join(sorted(listed))}")
        tool.sync("first sync")
        check_copy(tool, account)
        step("first sync: every folder and message on disk")
        print("  folders on disk:\n" + tree(tool.root), flush=True)
        sample = tool.root / tool.layout[STRIPPED]
        print("  files of " + str(sample.relative_to(scratch)) + " before the strip:\n" +
              "\n".join("    " + str(p.relative_to(sample)) for p in sorted(sample.rglob("*"))
                        if p.is_file()), flush=True)
        listing = check_folders(args, tool, account)
        step("trimlet-cli folders lists every folder:\n" +
             "\n".join("    " + line for line in listing.splitlines()))
        said, added = strip(args, tool, account)
        step(f"trimlet-cli strip {STRIPPED} --all: {said}")
        if added:
            step("trimlet-cli added: " + ", ".join(added))
        print("  files of " + str(sample.relative_to(scratch)) + " after the strip:\n" +
              "\n".join("    " + str(p.relative_to(sample)) for p in sorted(sample.rglob("*"))
                        if p.is_file()), flush=True)
        tool.sync("next sync")
        step("next sync done; files of " + str(sample.relative_to(scratch)) + " now:\n" +
             "\n".join("    " + str(p.relative_to(sample)) for p in sorted(sample.rglob("*"))
                       if p.is_file()))
        for note in check_server(server, account):
            step("note: " + note)
        step("server: every message once, the stripped folder stripped with notes, the rest as filled")
        ok = True
        print(f"PASS {case} ({time.monotonic() - start:.1f} s)", flush=True)
        return 0
    except Skip as e:
        print(f"SKIP {case}: {e}", flush=True)
        return SKIP
    except (Failure, imaplib.IMAP4.error, OSError) as e:
        if not isinstance(e, Failure):
            e = f"talking to the private Dovecot: {type(e).__name__}: {e}"
        print(f"FAIL {case} ({time.monotonic() - start:.1f} s): {e}", flush=True)
        if "did not start" not in str(e) and server.proc is not None:
            # The server's complaints, if any, say why a tool failed against it.
            trouble = [line for line in server.log().splitlines()
                       if re.search(r"\b(Error|Warning|Fatal|Panic):", line)]
            if trouble:
                print("  Dovecot's log:\n" + "\n".join(trouble[-20:]), flush=True)
        return 1
    finally:
        server.stop()
        if args.keep or (not ok and args.keep_failed):
            print(f"  scratch kept: {scratch}", flush=True)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True, help="the trimlet-cli to test")
    parser.add_argument("--case", choices=CASES, action="append", help="run this case (repeatable)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folders")
    parser.add_argument("--keep-failed", action="store_true", help="keep a failed case's scratch folder")
    args = parser.parse_args()
    if not os.access(args.cli, os.X_OK):
        print(f"no trimlet-cli at {args.cli}", file=sys.stderr)
        return 2
    if not os.access("/usr/sbin/dovecot", os.X_OK):
        print("no /usr/sbin/dovecot (scripts/install-deps.sh installs dovecot-imapd)", file=sys.stderr)
        return 1
    args.cli = os.path.abspath(args.cli)
    # ctest's timeout or ^C: the finally blocks still stop the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    results = [run_case(args, case) for case in (args.case or CASES)]
    if any(r == 1 for r in results):
        return 1
    return SKIP if results and all(r == SKIP for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
