#!/usr/bin/env python3
"""Keeps docs/code-map.md true: reads the #include lines of the library folders and fails when a
layer reaches above itself.

    check_layers.py [--root DIR] [--graph]   check the tree (default: this checkout)
    check_layers.py --self-test              check that every rule catches what it forbids

An include is resolved as the compiler would find it here: "folder/Name.h" names that folder; a bare
"Name.h" is the including file's own folder when the header is there, else the one folder that holds
a header of that name (the libraries' include folders are on every path). Qt is any <Q...>,
<Qt.../...> or <q....h> header.
"""
import argparse
import re
import sys
import tempfile
from pathlib import Path

FOLDERS = ["mime", "store", "store/maildir", "store/imap", "attachments", "resources", "cli",
           "support", "app"]
BACK_ENDS = ["store/maildir", "store/imap"]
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
    (["attachments", "resources", "cli"], BACK_ENDS,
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


def header_index(root):
    """Header file name -> the folders that hold a header of that name."""
    index = {}
    for folder in FOLDERS:
        for path in sources(root, folder):
            if path.suffix == ".h":
                index.setdefault(path.name, set()).add(folder)
    return index


def targets(name, own, index):
    """What an include of `name` from folder `own` reaches: Qt, project folders, or nothing."""
    if QT_HEADER.match(name):
        return {QT}
    if "/" in name:
        folder = name.rsplit("/", 1)[0]
        if folder in FOLDERS:
            return {folder}
        first = name.split("/", 1)[0]
        if first in FOLDERS:
            return {first}
    base = name.rsplit("/", 1)[-1]
    holders = index.get(base, set())
    if own in holders:
        return {own}
    return set(holders)


def scan(root):
    """Yields (file, line number, include, own folder, targets) for every project include."""
    index = header_index(root)
    for folder in FOLDERS:
        for path in sources(root, folder):
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if match:
                    yield path, number, match.group(2), folder, targets(match.group(2), folder, index)


def violations(root):
    found = []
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
    "attachments/CRemoval.h": '#include "store/CStoreThing.h"\n#include "StringTable.h"\n',
    "resources/StringTable.h": "#include <string>\n",
    "resources/CBuilder.h": "#include <QWidget>\n",
    "cli/CCli.h": '#include "CRemoval.h"\n',
    "support/CHelp.h": "#include <QDialog>\n#include \"CBuilder.h\"\n",
    "app/CMain.h": '#include "CHelp.h"\n#include <QtWidgets/QMainWindow>\n',
}
BAD_INCLUDES = [
    ("mime/CMimeThing.cpp", "#include <QString>"),
    ("store/CStoreThing.cpp", "#include <QtCore/QFile>"),
    ("attachments/CRemoval.cpp", "  #  include <qglobal.h>"),
    ("store/CStoreThing.cpp", '#include "CHelp.h"'),
    ("attachments/CRemoval.cpp", '#include "app/CMain.h"'),
    ("resources/CBuilder.cpp", '#include "CHelp.h"'),
    ("cli/CCli.cpp", '#include "CMain.h"'),
    ("mime/CMimeThing.cpp", '#include "store/CStoreThing.h"'),
    ("mime/CMimeThing.cpp", '#include "CStoreThing.h"'),
    ("store/maildir/CMaildirThing.cpp", '#include "store/imap/CImapThing.h"'),
    ("store/imap/CImapThing.cpp", '#include "CMaildirThing.h"'),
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
