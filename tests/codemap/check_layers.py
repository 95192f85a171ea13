#!/usr/bin/env python3
"""Keeps docs/code-map.md true: reads the #include lines of the library folders and fails when a
layer reaches above itself.

    check_layers.py [--root DIR] [--graph]   check the tree (default: this checkout)
    check_layers.py --self-test              check that every rule catches what it forbids

Every project include names its folder from the top of the tree ("store/imap/CImapSession.h"), so
that what it reaches is read off the line; a bare "Name.h" is refused, in the tests, benchmarks and
fuzz targets too. Qt is any <Q...>, <Qt.../...> or <q....h> header.
"""
import argparse
import re
import sys
import tempfile
from pathlib import Path

FOLDERS = ["mime", "store", "store/maildir", "store/imap", "attachments", "resources", "cli",
           "support", "app"]
BACK_ENDS = ["store/maildir", "store/imap"]
# Sources outside the layers: only the rule that includes name their folder applies to them.
OTHER_SOURCES = ["tests", "bench", "fuzz"]
QT = "Qt"

# (folders the rule applies to, what they must not include, why)
RULES = [
    (["mime", "store", "attachments"], [QT, "support", "app"],
     "the libraries below the window build and test without Qt"),
    (["mime", "store", "attachments", "resources", "cli"], ["support", "app"],
     "the core never reaches into the window's layers"),
    (["mime"], ["store"] + BACK_ENDS, "the message model knows nothing of stores"),
    (["store/maildir"], ["store/imap"], "a store back end never reaches into another"),
    (["store/imap"], ["store/maildir"], "a store back end never reaches into another"),
    (["attachments", "resources", "cli", "support", "app"], BACK_ENDS,
     "the layers above the store open stores through its factory only"),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Z]\w*(\.h)?|Qt\w*/.*|q[a-z0-9_]+\.h)$")


def sources(root, folder):
    """The folder's files; those of a folder listed inside it belong to that one."""
    base = root / folder
    if not base.is_dir():
        return []
    inner = [root / other for other in FOLDERS if other.startswith(folder + "/")]
    return sorted(p for p in base.rglob("*") if p.suffix in (".h", ".cpp") and p.is_file()
                  and not any(d in p.parents for d in inner))


def targets(name):
    """What an include reaches: Qt, the deepest project folder it names, or nothing."""
    if QT_HEADER.match(name):
        return {QT}
    folder = name.rsplit("/", 1)[0] if "/" in name else ""
    while folder and folder not in FOLDERS:
        folder = folder.rsplit("/", 1)[0] if "/" in folder else ""
    return {folder} if folder else set()


def scan(root):
    """Yields (file, line number, include, own folder, targets) for every project include."""
    for folder in FOLDERS:
        for path in sources(root, folder):
            for number, _, name in includes(path):
                yield path, number, name, folder, targets(name)


def includes(path):
    """(line number, opening mark, name) of each #include of the file."""
    text = path.read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1), match.group(2)


def bare_includes(root):
    """Quoted includes without a folder, in every folder of the tree that holds sources."""
    found = []
    for folder in FOLDERS + OTHER_SOURCES:
        for path in sources(root, folder) if folder in FOLDERS else all_sources(root, folder):
            for number, mark, name in includes(path):
                if mark == '"' and "/" not in name:
                    found.append(f"{path.relative_to(root)}:{number}: #include \"{name}\": "
                                 "an include names its folder from the top of the tree")
    return found


def all_sources(root, folder):
    base = root / folder
    return sorted(p for p in base.rglob("*") if p.suffix in (".h", ".cpp") and p.is_file()) \
        if base.is_dir() else []


def violations(root):
    found = bare_includes(root)
    for path, number, name, own, reached in scan(root):
        # Rules overlap (the core rule repeats the no-window part of the no-Qt rule): one line per
        # include and target, with the first rule's reason.
        told = set()
        for applies, forbidden, why in RULES:
            if own not in applies:
                continue
            for target in sorted((reached & set(forbidden)) - told):
                told.add(target)
                found.append(f"{path.relative_to(root)}:{number}: #include {name} ({own} -> {target}): {why}")
    return found


def graph(root):
    edges = {}
    for _, _, _, own, reached in scan(root):
        for target in reached:
            if target != own:
                edges.setdefault(own, set()).add(target)
    for folder in FOLDERS:
        print(f"{folder}: {', '.join(sorted(edges.get(folder, set()))) or '-'}")


def check(root):
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"code map: {len(found)} include(s) break the layers of docs/code-map.md")
        return 1
    print("code map: the includes keep to the layers of docs/code-map.md")
    return 0


# A tree that keeps every rule, and one include per case that breaks exactly one of them.
CLEAN_TREE = {
    "mime/CMimeThing.h": "#pragma once\n#include <string>\n",
    "store/CStoreThing.h": '#include "mime/CMimeThing.h"\n',
    "store/maildir/CMaildirThing.h": '#include "store/CStoreThing.h"\n',
    "store/imap/CImapThing.h": '#include "store/CStoreThing.h"\n',
    "store/CFactory.cpp": '#include "store/maildir/CMaildirThing.h"\n#include "store/imap/CImapThing.h"\n',
    "attachments/CRemoval.h": '#include "store/CStoreThing.h"\n#include "resources/StringTable.h"\n',
    "resources/StringTable.h": "#include <string>\n",
    "resources/CBuilder.h": "#include <QWidget>\n",
    "cli/CCli.h": '#include "attachments/CRemoval.h"\n#include <libetpan/libetpan.h>\n',
    "support/CHelp.h": "#include <QDialog>\n#include \"resources/CBuilder.h\"\n",
    "app/CMain.h": '#include "support/CHelp.h"\n#include <QtWidgets/QMainWindow>\n',
    "tests/app/CMainTest.cpp": '#include "app/CMain.h"\n#include "tests/app/Support.h"\n',
    "tests/app/Support.h": "#include <gtest/gtest.h>\n",
}
BAD_INCLUDES = [
    ("mime/CMimeThing.cpp", "#include <QString>"),
    ("store/CStoreThing.cpp", "#include <QtCore/QFile>"),
    ("attachments/CRemoval.cpp", "  #  include <qglobal.h>"),
    ("store/CStoreThing.cpp", '#include "support/CHelp.h"'),
    ("attachments/CRemoval.cpp", '#include "app/CMain.h"'),
    ("resources/CBuilder.cpp", '#include "support/CHelp.h"'),
    ("cli/CCli.cpp", '#include "app/CMain.h"'),
    ("mime/CMimeThing.cpp", '#include "store/CStoreThing.h"'),
    ("store/maildir/CMaildirThing.cpp", '#include "store/imap/CImapThing.h"'),
    ("store/imap/CImapThing.cpp", '#include "store/maildir/CMaildirThing.h"'),
    ("store/CStoreThing.cpp", '#include "CStoreThing.h"'),
    ("tests/app/CMainTest.cpp", '#include "Support.h"'),
    ("attachments/CRemoval.cpp", '#include "store/imap/CImapThing.h"'),
    ("cli/CCli.cpp", '#include "store/maildir/CMaildirThing.h"'),
]


def self_test():
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp)
        for rel, text in CLEAN_TREE.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
        if violations(root):
            print(f"self-test: the clean tree fails: {violations(root)}")
            failures += 1
        for rel, line in BAD_INCLUDES:
            path = root / rel
            path.write_text(line + "\n")
            found = violations(root)
            if len(found) != 1 or not found[0].startswith(f"{rel}:1:"):
                print(f"self-test: {rel}: {line!r} gave {found}, expected exactly one violation")
                failures += 1
            path.unlink()
    print(f"self-test: {len(BAD_INCLUDES)} forbidden includes, {failures} not caught as expected")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parents[2])
    parser.add_argument("--graph", action="store_true", help="print which folder includes which")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if args.graph:
        graph(args.root)
        return 0
    return check(args.root)


if __name__ == "__main__":
    sys.exit(main())
