#!/usr/bin/env python3
"""The program's translations: one Qt Linguist file per language, Dutch source texts.

    translations.py update [--ts FILE]            bring the .ts file up to date with the tables
    translations.py generate --ts FILE --out CPP  write the C++ table of the translated strings
    translations.py check [--ts FILE]             fail when a text of the tables has no translation

The texts live in two data tables, resources/StringTable.cpp (by number) and
resources/DialogTemplates.cpp (captions and control texts), not in tr() calls, so lupdate cannot
see them: `update` does its work for them. A new text arrives unfinished, an unchanged one keeps
its translation, a text no longer in the tables is kept as obsolete (Linguist hides it). Context
"StringTable" carries the string's number as the comment; context "DialogTemplates" is keyed by
the text alone, so a text used by several dialogs is translated once.

`generate` reads only the .ts file: the string table's lookup (plain C++, without Qt) uses the
result, and takes a translation only while its Dutch source still matches the table.
"""
import argparse
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_TS = ROOT / "translations" / "trimlet_en.ts"
STRING_CONTEXT = "StringTable"
TEMPLATE_CONTEXT = "DialogTemplates"

LITERALS = r'((?:"(?:[^"\\\n]|\\.)*"\s*)+)'
STRING_ENTRY = re.compile(r"\{\s*(\w+)\s*,\s*" + LITERALS + r"\}")
CONTROL_ENTRY = re.compile(r"ControlTemplate\{\s*\w+\s*,\s*K::(\w+)\s*,\s*" + LITERALS + ",")
DIALOG_ENTRY = re.compile(r'DialogTemplate\{\s*"\w+"\s*,\s*' + LITERALS + ",")
ID_CONSTANT = re.compile(r"inline\s+constexpr\s+int\s+(\w+)\s*=\s*(\d+)\s*;")
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "'": "'", "\\": "\\", "?": "?"}


def decode_literals(text):
    """The value of adjacent C string literals."""
    out = []
    for body in re.findall(r'"((?:[^"\\\n]|\\.)*)"', text):
        i = 0
        while i < len(body):
            c = body[i]
            if c != "\\":
                out.append(c)
                i += 1
                continue
            e = body[i + 1]
            if e == "u":
                out.append(chr(int(body[i + 2:i + 6], 16)))
                i += 6
            elif e == "x":
                m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
            elif e in ESCAPES:
                out.append(ESCAPES[e])
                i += 2
            else:
                raise ValueError("unknown escape \\" + e)
    return "".join(out)


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def read_tables(root):
    """[(context, comment, source, file, line)] in table order, each text once per context."""
    ids = {}
    for header in ("StringTable.h", "DialogTemplates.h"):
        for name, value in ID_CONSTANT.findall((root / "resources" / header).read_text()):
            ids[name] = value
    found = []
    seen = set()

    def add(context, comment, source, file, line):
        if source and (context, comment, source) not in seen:
            seen.add((context, comment, source))
            found.append((context, comment, source, file, line))

    table = (root / "resources" / "StringTable.cpp").read_text(encoding="utf-8")
    for m in STRING_ENTRY.finditer(table):
        key = m.group(1)
        number = key if key.isdigit() else ids.get(key)
        if number is None:
            raise SystemExit(f"StringTable.cpp: unknown id {key}")
        add(STRING_CONTEXT, number, decode_literals(m.group(2)), "StringTable.cpp",
            line_of(table, m.start()))

    templates = (root / "resources" / "DialogTemplates.cpp").read_text(encoding="utf-8")
    entries = [(m.start(), None, m.group(1)) for m in DIALOG_ENTRY.finditer(templates)]
    entries += [(m.start(), m.group(1), m.group(2)) for m in CONTROL_ENTRY.finditer(templates)]
    for pos, kind, literals in sorted(entries):
        # An icon's text is its resource path, not something to read.
        if kind != "Icon":
            add(TEMPLATE_CONTEXT, "", decode_literals(literals), "DialogTemplates.cpp",
                line_of(templates, pos))
    return found


def read_ts(path):
    """{(context, comment, source): (translation, type)} of an existing file."""
    known = {}
    if not path.exists():
        return known
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            source = message.findtext("source", "")
            comment = message.findtext("comment", "")
            node = message.find("translation")
            text = (node.text or "") if node is not None else ""
            kind = node.get("type", "") if node is not None else "unfinished"
            known[(name, comment, source)] = (text, kind)
    return known


def xml_text(text):
    # \r must survive a parser's line-end normalisation, so it goes as a character reference.
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&apos;").replace("\r", "&#xd;"))


def write_ts(path, messages, language):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
             f'<TS version="2.1" language="{language}" sourcelanguage="nl">']
    for context in (TEMPLATE_CONTEXT, STRING_CONTEXT):
        lines += ["<context>", f"    <name>{context}</name>"]
        for ctx, comment, source, file, line, translation, kind in messages:
            if ctx != context:
                continue
            lines.append("    <message>")
            if file:
                lines.append(f'        <location filename="../resources/{file}" line="{line}"/>')
            lines.append(f"        <source>{xml_text(source)}</source>")
            if comment:
                lines.append(f"        <comment>{xml_text(comment)}</comment>")
            type_attr = f' type="{kind}"' if kind else ""
            lines.append(f"        <translation{type_attr}>{xml_text(translation)}</translation>")
            lines.append("    </message>")
        lines.append("</context>")
    lines.append("</TS>")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def language_of(path):
    m = re.search(r"_([a-z]{2}(?:_[A-Z]{2})?)\.ts$", path.name)
    return m.group(1) if m else "en"


def update(ts_path):
    known = read_ts(ts_path)
    messages = []
    current = set()
    new = 0
    for context, comment, source, file, line in read_tables(ROOT):
        key = (context, comment, source)
        current.add(key)
        translation, kind = known.get(key, ("", "unfinished"))
        if kind in ("obsolete", "vanished"):
            kind = ""
        if key not in known:
            new += 1
        messages.append((context, comment, source, file, line, translation, kind))
    obsolete = 0
    for key, (translation, kind) in known.items():
        if key not in current:
            obsolete += 1
            messages.append((*key, "", 0, translation, "obsolete"))
    write_ts(ts_path, messages, language_of(ts_path))
    print(f"{ts_path.name}: {len(current)} texts, {new} new, {obsolete} obsolete")


def c_literal(text):
    out = []
    for c in text:
        if c in '\\"':
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif c == "\r":
            out.append("\\r")
        elif c == "\t":
            out.append("\\t")
        elif ord(c) < 0x20:
            out.append(f"\\{ord(c):03o}")
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def generate(ts_path, out_path):
    rows = []
    for (context, comment, source), (translation, kind) in read_ts(ts_path).items():
        if context != STRING_CONTEXT or kind in ("unfinished", "obsolete", "vanished"):
            continue
        if not comment.isdigit() or not translation:
            continue
        rows.append((int(comment), source, translation))
    rows.sort()
    body = "\n".join(f"    {{{n}, {c_literal(s)},\n     {c_literal(t)}}}," for n, s, t in rows)
    out_path.parent.mkdir(parents=True, exist_ok=True)
    text = (f"// Made by scripts/translations.py from {ts_path.name}; edit that file instead.\n"
            '#include "resources/StringTableTranslation.h"\n\nnamespace vt\n{\nnamespace\n{\n'
            f"constexpr TranslatedString kEnglish[] = {{\n{body}\n}};\n}} // namespace\n\n"
            "std::span<const TranslatedString> EnglishStrings()\n{\n    return kEnglish;\n}\n\n"
            "} // namespace vt\n")
    # Unchanged output keeps its time, so nothing is compiled again for nothing.
    if not out_path.exists() or out_path.read_text(encoding="utf-8") != text:
        out_path.write_text(text, encoding="utf-8")


def check(ts_path):
    known = read_ts(ts_path)
    missing = []
    for context, comment, source, _, _ in read_tables(ROOT):
        translation, kind = known.get((context, comment, source), ("", "unfinished"))
        if kind == "unfinished" or not translation:
            missing.append((context, comment, source))
    for context, comment, source in missing:
        print(f"untranslated: {context} {comment} {source!r}")
    return 1 if missing else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["update", "generate", "check"])
    parser.add_argument("--ts", type=Path, default=DEFAULT_TS)
    parser.add_argument("--out", type=Path)
    args = parser.parse_args()
    if args.command == "update":
        update(args.ts)
    elif args.command == "generate":
        if not args.out:
            parser.error("generate needs --out")
        generate(args.ts, args.out)
    else:
        return check(args.ts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
