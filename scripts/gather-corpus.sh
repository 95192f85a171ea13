#!/usr/bin/env bash
# Gathers real mail from the test data of Debian 12 packages, without installing them, as the
# corpus for tests/corpus/run_corpus.py. Usage: scripts/gather-corpus.sh DEST
#
# Writes DEST/messages/ (one message per file, named after package and path) and
# DEST/PROVENANCE.txt. mbox files are split into their messages; a leading mbox "From " line is
# dropped, as a delivery into a Maildir would. A second run with the same package versions only
# checks the versions.
set -euo pipefail

if [[ $# -ne 1 || $1 == -* ]]; then
    echo "usage: $0 DEST" >&2
    exit 2
fi
dest=$1
here=$(cd "$(dirname "$0")" && pwd)
self="$here/$(basename "$0")"

packages=(
    libpython3.11-testsuite
    python3-flufl.bounce
    golang-github-jhillyerd-enmime-dev
    mailman3
    python3-django-hyperkitty
    python3-django-mailman3
    python3-dkim
    golang-github-gatherstars-com-jwz-dev
    python3-cryptography-vectors
)

# The stamp names every version and this script itself, so a changed rule gathers afresh.
# One apt-cache call for all: each call loads the whole package cache.
candidates=$(apt-cache policy "${packages[@]}" 2>/dev/null |
    awk '/^[^ ].*:$/ {p = substr($0, 1, length($0) - 1)} $1 == "Candidate:" {print p, $2}')
stamp_text=$(
    echo "script $(sha256sum "$self" | cut -d' ' -f1)"
    for p in "${packages[@]}"; do
        v=$(awk -v p="$p" '$1 == p {print $2}' <<<"$candidates")
        if [[ -z $v || $v == "(none)" ]]; then
            echo "apt knows no package $p; run apt-get update first" >&2
            exit 1
        fi
        echo "$p $v"
    done
)

if [[ -f $dest/.gather-stamp && -f $dest/PROVENANCE.txt && -d $dest/messages ]] &&
    [[ $(cat "$dest/.gather-stamp") == "$stamp_text" ]]; then
    n=$(find "$dest/messages" -maxdepth 1 -type f | wc -l)
    echo "corpus in $dest is up to date: $n messages"
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/debs" "$work/x"

download() {
    # apt warns when its sandbox user cannot write here; the download itself is fine.
    (cd "$work/debs" && apt-get download -q "$1" 2>&1) |
        grep -v -e 'unsandboxed as root' -e '^Get:' -e '^Fetched' >&2 || true
    compgen -G "$work/debs/${1%%=*}_*.deb" >/dev/null
}

while read -r p v; do
    [[ $p == script ]] && continue
    download "$p=$v" || { echo "could not download $p $v" >&2; exit 1; }
    mkdir -p "$work/x/$p"
    dpkg-deb -x "$work/debs/${p}_"*.deb "$work/x/$p"
    # Some packages only link their doc folder to the one of a sibling package that holds
    # the copyright file; that sibling comes from the same source at the same version.
    doc="$work/x/$p/usr/share/doc/$p"
    if [[ -L $doc && ! -f $doc/copyright ]]; then
        sib=$(basename "$(readlink "$doc")")
        if download "$sib=$v" || download "$sib"; then
            dpkg-deb -x "$work/debs/${sib}_"*.deb "$work/sib-$sib"
            mkdir -p "$work/x/$p/usr/share/doc/$sib"
            cp "$work/sib-$sib/usr/share/doc/$sib/copyright" "$work/x/$p/usr/share/doc/$sib/"
            sibv=$(dpkg-deb -f "$work/debs/${sib}_"*.deb Version)
            echo "$sib $sibv" >"$work/x/$p.copyright-from"
        fi
    fi
done <<<"$stamp_text"

mkdir -p "$dest"
rm -rf "$dest/.gather-new"
printf '%s\n' "$stamp_text" >"$work/versions"
python3 - "$work/x" "$dest/.gather-new" "$work/versions" <<'PY'
import fnmatch, hashlib, os, re, sys

tree, out = sys.argv[1], sys.argv[2]
with open(sys.argv[3]) as f:
    versions = dict(line.split(" ", 1) for line in f.read().splitlines()
                    if not line.startswith("script "))

PY3 = "usr/lib/python3/dist-packages/"
# Package -> (folder holding its mail test data, file patterns below it).
SOURCES = {
    "libpython3.11-testsuite": ("usr/lib/python3.11/test/test_email/data/", ["msg_*"]),
    "python3-flufl.bounce": (PY3 + "flufl/bounce/tests/data/", ["*"]),
    "golang-github-jhillyerd-enmime-dev":
        ("usr/share/gocode/src/github.com/jhillyerd/enmime/testdata/", ["*"]),
    "mailman3": (PY3 + "mailman/", ["*/tests/*", "testing/*"]),
    "python3-django-hyperkitty": (PY3 + "hyperkitty/tests/testdata/", ["*"]),
    "python3-django-mailman3": (PY3 + "django_mailman3/tests/testdata/", ["*"]),
    "python3-dkim": (PY3 + "dkim/tests/data/", ["*"]),
    "golang-github-gatherstars-com-jwz-dev":
        ("usr/share/gocode/src/github.com/gatherstars-com/jwz/test/testdata/ham/", ["*.eml"]),
    "python3-cryptography-vectors":
        (PY3 + "cryptography_vectors/x509/PKITS_data/smime/", ["*.eml"]),
}
CODE = (".py", ".pyc", ".go", ".json", ".cfg", ".pem", ".der", ".key", ".crt", ".mako")
# Copyright files that are not machine-readable: a licence name and a phrase that must be there.
PLAIN_LICENCES = [
    ("PSF-2.0", "PYTHON SOFTWARE FOUNDATION LICENSE VERSION 2"),
    ("Zlib", "Permission is granted to anyone to use this software for any purpose"),
]
HEADER_LINE = re.compile(rb"^[!-9;-~]+:")
KNOWN = {b"from", b"to", b"cc", b"subject", b"date", b"content-type", b"received",
         b"message-id", b"mime-version", b"return-path", b"sender", b"reply-to"}


def is_message(data):
    """A header block of well-formed fields, one of them a usual mail field, then a blank line."""
    lines = data.split(b"\n")
    seen_known = False
    for i, raw in enumerate(lines[:2000]):
        line = raw[:-1] if raw.endswith(b"\r") else raw
        if line == b"":
            return i > 0 and seen_known
        if line[:1] in (b" ", b"\t"):
            if i == 0:
                return False
            continue
        if not HEADER_LINE.match(line):
            return False
        seen_known |= line.split(b":", 1)[0].strip().lower() in KNOWN
    return False


# An mbox "From " line ends in a ctime() date: "From a@b  Thu Aug 22 12:46:39 2002".
FROM_LINE = (rb"From [^\n]*[A-Z][a-z]{2} [A-Z][a-z]{2} +\d{1,2} \d\d:\d\d(?::\d\d)?"
             rb"(?: [^\n]*)? \d{4}[ \t\r]*\n")


def split_mbox(data):
    """Messages of an mbox (From lines at the start or after a blank line), without them."""
    if not re.match(FROM_LINE, data):
        return [data]
    parts = re.split(rb"(?:^|(?<=\n\n)|(?<=\r\n\r\n))" + FROM_LINE, data)
    return [p for p in parts if p.strip()]


def copyright_text(pkg):
    doc = os.path.join(tree, pkg, "usr/share/doc", pkg)
    if os.path.islink(doc):
        doc = os.path.join(os.path.dirname(doc), os.path.basename(os.readlink(doc)))
    path = os.path.join(doc, "copyright")
    name = "/" + os.path.relpath(path, os.path.join(tree, pkg))
    if os.path.exists(os.path.join(tree, pkg + ".copyright-from")):
        with open(os.path.join(tree, pkg + ".copyright-from")) as f:
            name += " (of package " + f.read().strip() + ")"
    with open(path, encoding="utf-8", errors="replace") as f:
        return name, f.read()


def licence_of(text, installed_path):
    """Licence of one file: the last matching Files paragraph of a machine-readable file."""
    if not text.startswith("Format:"):
        for name, phrase in PLAIN_LICENCES:
            if phrase in text:
                return name
        return "unrecognised (see copyright file)"
    found = None
    parts = installed_path.split("/")
    tails = ["/".join(parts[i:]) for i in range(len(parts))]
    for para in re.split(r"\n\s*\n", text):
        files = re.search(r"^Files:(.*(?:\n[ \t].*)*)", para, re.M)
        lic = re.search(r"^License:[ \t]*(.*)", para, re.M)
        if not files or not lic:
            if lic and found is None and para.startswith("Format:"):
                found = lic.group(1).strip()
            continue
        for pat in files.group(1).split():
            if pat.startswith("debian/"):
                continue
            if pat == "*" or any(fnmatch.fnmatchcase(t, pat) for t in tails):
                found = lic.group(1).strip()
    return found or "unrecognised (see copyright file)"


os.makedirs(os.path.join(out, "messages"))
by_hash = {}
rows, dupes, counts = [], [], {}
for pkg, (base, patterns) in SOURCES.items():
    root = os.path.join(tree, pkg, base)
    cfile, ctext = copyright_text(pkg)
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if d != "__pycache__")
        for fn in sorted(filenames):
            full = os.path.join(dirpath, fn)
            rel = os.path.relpath(full, root)
            if (fn.endswith(CODE) or os.path.islink(full)
                    or not any(fnmatch.fnmatchcase(rel, p) for p in patterns)):
                continue
            found.append((rel, full))
    counts[pkg] = 0
    for rel, full in found:
        with open(full, "rb") as f:
            data = f.read()
        pieces = split_mbox(data)
        for n, msg in enumerate(pieces, 1):
            if not is_message(msg):
                continue
            name = pkg + "--" + rel.replace("/", "--")
            origin = "/" + base + rel
            if len(pieces) > 1:
                name += f"--{n:03d}"
                origin += f" (message {n} of {len(pieces)})"
            digest = hashlib.sha256(msg).hexdigest()
            if digest in by_hash:
                dupes.append(f"{pkg}\t{origin}\tsame as {by_hash[digest]}")
                continue
            by_hash[digest] = name
            with open(os.path.join(out, "messages", name), "wb") as f:
                f.write(msg)
            rows.append((name, pkg, versions[pkg], origin, licence_of(ctext, base + rel)))
            counts[pkg] += 1
    counts[pkg] = (counts[pkg], cfile)

with open(os.path.join(out, "PROVENANCE.txt"), "w", encoding="utf-8") as f:
    f.write("Mail gathered by scripts/gather-corpus.sh from the test data of Debian 12 packages.\n"
            "Licences are those of the package's /usr/share/doc/PACKAGE/copyright (the last\n"
            "Files paragraph matching the file). Files are byte for byte as shipped, except that\n"
            "mbox files are split and a leading mbox 'From ' line is dropped.\n\n")
    f.write("package\tversion\tmessages\tcopyright file\n")
    for pkg, (n, cfile) in counts.items():
        f.write(f"{pkg}\t{versions[pkg]}\t{n}\t{cfile}\n")
    f.write("\nfile\tpackage\tversion\toriginal path\tlicence\n")
    for row in rows:
        f.write("\t".join(row) + "\n")
    if dupes:
        f.write("\nleft out as exact copies of an earlier message:\n")
        for d in dupes:
            f.write(d + "\n")
for pkg, (n, _) in counts.items():
    print(f"  {n:5d}  {pkg} {versions[pkg]}")
print(f"gathered {len(rows)} messages")
PY

# Swap the new gather in whole, so an interrupted run leaves no half corpus behind a stamp.
rm -rf "$dest/messages" "$dest/PROVENANCE.txt" "$dest/.gather-stamp"
mv "$dest/.gather-new/messages" "$dest/messages"
mv "$dest/.gather-new/PROVENANCE.txt" "$dest/PROVENANCE.txt"
rmdir "$dest/.gather-new"
printf '%s\n' "$stamp_text" >"$dest/.gather-stamp"
