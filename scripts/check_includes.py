#!/usr/bin/env python3
"""Checks that every #include "..." under src/ follows the layer table of docs/architecture.md.

The table's "includes from" column names, for each folder, the folders its files may include
from; what those may include is allowed too (dependencies point down), and a folder may
always include its own headers. A subfolder without a row of its own (desktop/x11,
desktop/wayland) belongs to the row above it and is private to it: no other folder includes
from it. An include that names no file under src/ (generated headers, system headers in
quotes) is not ours to check. Exit status 1, with one line per violation, when anything
breaks the table or the table itself is incomplete or circular.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")


def read_table(doc_path):
    """Returns {folder: [folders it may include from]} from the doc's layer table."""
    rows = {}
    header = None
    with open(doc_path, encoding="utf-8") as doc:
        for line in doc:
            if not line.startswith("|"):
                if rows:
                    break
                header = None
                continue
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if header is None:
                header = [cell.lower() for cell in cells]
                continue
            if set("".join(cells)) <= set("-: "):
                continue
            if header[0] != "folder" or "includes from" not in header:
                continue
            folder = re.findall(r"`src/([^`]+)`", cells[0])
            if not folder:
                continue
            uses = re.findall(r"`([^`]+)`", cells[header.index("includes from")])
            rows[folder[0].rstrip("/")] = uses
    return rows


def row_of(folder, rows):
    """The row a folder belongs to: its own, else the nearest folder above it that has one."""
    while folder:
        if folder in rows:
            return folder
        folder = os.path.dirname(folder)
    return None


def allowed_folders(rows, problems):
    """Each row's own folder and everything it reaches through the table."""
    allowed = {}
    for start in rows:
        reach, todo, path = {start}, [start], []
        while todo:
            folder = todo.pop()
            for used in rows.get(folder, []):
                if used not in rows:
                    problems.append(f"docs: `{folder}` includes from `{used}`, which has no row")
                    continue
                if used == start:
                    problems.append(f"docs: the table is circular through `{start}` and `{folder}`")
                if used not in reach:
                    reach.add(used)
                    todo.append(used)
        allowed[start] = reach
    return allowed


def includes_under(src):
    """(including file, its folder, included path, line number) for every quoted include."""
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            folder = os.path.relpath(root, src).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if match:
                        yield path, folder, match.group(1), number


def included_folder(src, folder, included):
    """The src/ folder an include names, or None when it names no file of ours."""
    if os.path.isfile(os.path.join(src, included)):
        return os.path.dirname(included)
    if os.path.isfile(os.path.join(src, folder, included)):
        return os.path.normpath(os.path.join(folder, os.path.dirname(included))).replace(
            os.sep, "/")
    return None


def check(src, doc):
    problems = []
    rows = read_table(doc)
    if not rows:
        return [f"docs: no layer table with an 'includes from' column in {doc}"]
    allowed = allowed_folders(rows, problems)
    for path, folder, included, number in includes_under(src):
        target = included_folder(src, folder, included)
        if target is None:
            continue
        where = f"{os.path.relpath(path)}:{number}: #include \"{included}\""
        own_row, target_row = row_of(folder, rows), row_of(target, rows)
        if own_row is None:
            problems.append(f"{where}: src/{folder} has no row in the layer table")
            continue
        if target_row is None:
            problems.append(f"{where}: src/{target} has no row in the layer table")
            continue
        if target_row not in allowed[own_row]:
            problems.append(f"{where}: {own_row} may not include from {target_row}")
        elif target != target_row and target_row != own_row:
            problems.append(f"{where}: {target} is private to {target_row}")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", default=os.path.join(here, "..", "src"))
    parser.add_argument("--doc", default=os.path.join(here, "..", "docs", "architecture.md"))
    args = parser.parse_args()
    problems = check(os.path.normpath(args.src), args.doc)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
