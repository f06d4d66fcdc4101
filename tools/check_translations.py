#!/usr/bin/env python3
"""Checks the program's translations against its sources.

  check_translations.py SOURCE_ROOT TS_FILE...

Every text the sources give to Tr("...") (adjacent literals joined, as the compiler joins them)
must be in every .ts file with a finished, non-empty translation that keeps the same %1, %2...
placeholders and & mnemonic count, and a .ts file may hold no text the sources no longer use.
Prints each problem and exits 1 when there is one.
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

LITERAL = r'"(?:[^"\\\n]|\\.)*"'
CALL = re.compile(r'\bTr\(\s*(' + LITERAL + r'(?:\s*' + LITERAL + r')*)\s*[,)]')
ESCAPES = {'n': '\n', 't': '\t', '"': '"', '\\': '\\', "'": "'"}


def unquote(joined):
    text = ""
    for lit in re.findall(LITERAL, joined):
        body = lit[1:-1]
        text += re.sub(r'\\(.)', lambda m: ESCAPES.get(m.group(1), m.group(1)), body)
    return text


def source_texts(root):
    texts = {}
    for folder in ("app", "components", "platform"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h") or "testing" in path.parts:
                continue
            for m in CALL.finditer(path.read_text(encoding="utf-8")):
                texts.setdefault(unquote(m.group(1)), f"{path.relative_to(root)}")
    return texts


def placeholders(text):
    return sorted(re.findall(r'%\d', text))


def mnemonics(text):
    return len(re.findall(r'&(?!&)', text.replace('&&', '')))


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1])
    texts = source_texts(root)
    problems = []
    if not texts:
        problems.append("no Tr(\"...\") text found in the sources")
    for ts in argv[2:]:
        name = pathlib.Path(ts).name
        messages = {}
        for msg in ET.parse(ts).getroot().iter("message"):
            src = msg.findtext("source") or ""
            tr = msg.find("translation")
            messages[src] = tr
        for text, where in texts.items():
            tr = messages.get(text)
            if tr is None:
                problems.append(f"{name}: no entry for {text!r} ({where})")
                continue
            value = tr.text or ""
            if tr.get("type") in ("unfinished", "obsolete", "vanished") or not value.strip():
                problems.append(f"{name}: {text!r} is not translated")
            elif placeholders(value) != placeholders(text):
                problems.append(f"{name}: {text!r} and its translation {value!r} differ in their placeholders")
            elif mnemonics(value) != mnemonics(text):
                problems.append(f"{name}: {text!r} and its translation {value!r} differ in their & mnemonics")
        for src in messages:
            if src not in texts:
                problems.append(f"{name}: {src!r} is used nowhere in the sources")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
