#!/usr/bin/env python3
"""Generates the L10n getters from the key list (l10n/keys.txt).

Usage: generate_getters.py <keys.txt> <output folder>

Writes <output>/l10n/l10n.h and l10n.cpp (one static getter per key) and key_catalog.inc (every key
with the number of arguments its getter passes, for the tests that check the tables against the list).
Files whose content did not change are left untouched, so a rebuild does not recompile the app.
"""

import pathlib
import re
import sys

KEY = re.compile(r"^[A-Za-z][A-Za-z0-9]*(\.[A-Za-z0-9]+)*$")
LINE = re.compile(r"^(?P<key>\S+)(?:\s+\((?P<args>.*)\))?$")
IDENTIFIER = re.compile(r"^[a-z][A-Za-z0-9]*$")


class ListError(Exception):
    pass


def getter_name(key):
    """The key with its dots removed, the first letter lowered and each later segment's raised."""
    segments = key.split(".")
    first = segments[0][0].lower() + segments[0][1:]
    return first + "".join(s[0].upper() + s[1:] for s in segments[1:])


def parse_argument(text, where):
    text = text.strip()
    if text.startswith("="):
        value = text[1:].strip()
        if re.fullmatch(r"-?\d+", value):
            return ("fixed", f"QVariant(qint64({value}))")
        if re.fullmatch(r'"[^"\\]*"', value):
            return ("fixed", f"QVariant(QStringLiteral({value}))")
        match = re.fullmatch(r"config\.([a-z][A-Za-z0-9]*)", value)
        if match:
            return ("config", f"QVariant(AppConfig::{match.group(1)}())")
        raise ListError(f"{where}: unknown fixed value {value!r}")
    parts = text.split()
    if len(parts) != 2 or parts[0] not in ("int", "text") or not IDENTIFIER.match(parts[1]):
        raise ListError(f"{where}: an argument is 'int <name>', 'text <name>' or '= <value>', not {text!r}")
    kind, name = parts
    declaration = f"qint64 {name}" if kind == "int" else f"const QString& {name}"
    return ("parameter", declaration, f"QVariant({name})")


def read_list(path):
    entries = []
    seen_keys = set()
    seen_names = {}
    for number, raw in enumerate(pathlib.Path(path).read_text(encoding="utf-8").splitlines(), start=1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        where = f"{path}:{number}"
        match = LINE.match(line)
        if not match or not KEY.match(match.group("key")):
            raise ListError(f"{where}: not a key line: {raw!r}")
        key = match.group("key")
        if key in seen_keys:
            raise ListError(f"{where}: {key} is listed twice")
        seen_keys.add(key)
        name = getter_name(key)
        if name in seen_names:
            raise ListError(f"{where}: {key} and {seen_names[name]} both give the getter {name}")
        seen_names[name] = key
        arguments = None
        if match.group("args") is not None:
            arguments = [parse_argument(a, where) for a in match.group("args").split(",")]
        entries.append((key, name, arguments))
    return entries


def write_if_changed(path, content):
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text(encoding="utf-8") == content:
        return
    path.write_text(content, encoding="utf-8")


def generate(entries):
    uses_config = any(a[0] == "config" for _, _, args in entries if args for a in args)
    header = [
        "// Generated from l10n/keys.txt by l10n/generate_getters.py: edit the key list, not this file.",
        "#pragma once",
        "",
        "#include <QString>",
        "#include <QtGlobal>",
        "",
        "namespace zelmor {",
        "",
        "// One getter per text key, so that the rest of the app never spells keys. A key with",
        "// placeholders has a method that passes its arguments (and fixed values) to Strings::format.",
        "class L10n {",
        "public:",
    ]
    source = [
        "// Generated from l10n/keys.txt by l10n/generate_getters.py: edit the key list, not this file.",
        '#include "l10n/l10n.h"',
        "",
        "#include <QVariant>",
        "",
    ]
    if uses_config:
        source.append('#include "core/app_config.h"')
    source += ['#include "l10n/strings.h"', "", "namespace zelmor {", ""]
    catalog = ["// Generated from l10n/keys.txt: every key and the number of arguments its getter passes."]
    for key, name, arguments in entries:
        literal = f'QStringLiteral("{key}")'
        if arguments is None:
            header.append(f"  static QString {name}();")
            source.append(f"QString L10n::{name}() {{ return Strings::text({literal}); }}")
            catalog.append(f'{{"{key}", 0}},')
            continue
        declarations = ", ".join(a[1] for a in arguments if a[0] == "parameter")
        values = ", ".join(a[2] if a[0] == "parameter" else a[1] for a in arguments)
        header.append(f"  static QString {name}({declarations});")
        source.append(f"QString L10n::{name}({declarations}) {{")
        source.append(f"  return Strings::format({literal}, {{{values}}});")
        source.append("}")
        catalog.append(f'{{"{key}", {len(arguments)}}},')
    header += ["};", "", "}  // namespace zelmor", ""]
    source += ["", "}  // namespace zelmor", ""]
    catalog.append("")
    return "\n".join(header), "\n".join(source), "\n".join(catalog)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        entries = read_list(argv[1])
    except ListError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    header, source, catalog = generate(entries)
    output = pathlib.Path(argv[2]) / "l10n"
    write_if_changed(output / "l10n.h", header)
    write_if_changed(output / "l10n.cpp", source)
    write_if_changed(output / "key_catalog.inc", catalog)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
