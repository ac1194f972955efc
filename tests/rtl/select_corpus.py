#!/usr/bin/env python3
"""Picks the RTL corpus rows from local clones and prints corpus.tsv.

    select_corpus.py ROOT > tests/rtl/corpus.tsv

ROOT holds one git clone per repository in REPOS (looked up as ROOT/NAME,
ROOT/OWNER+NAME or ROOT/OWNER+NAME/repo). The choice is deterministic for a
given set of clones: files are ordered by a hash of their path, commits by
history order, so re-running on the same clones gives the same manifest.

Rows (tab-separated, header first):
  kind     "file" (one file at one commit) or "pair" (parent vs commit)
  repo     OWNER/NAME
  old      parent commit of a pair, "-" for a file
  new      the commit
  path     path of the file in the repository (same on both sides of a pair)
  licence  SPDX id the file states, else the one the repository states
  class    for a pair: "ws" (only whitespace changed), "comment" (only
           comments and whitespace changed) or "code"; "-" for a file
"""

import hashlib
import os
import re
import subprocess
import sys

# OWNER/NAME -> SPDX id of the repository's own licence file.
REPOS = {
    "YosysHQ/picorv32": "ISC",
    "olofk/serv": "ISC",
    "darklife/darkriscv": "BSD-3-Clause",
    "pulp-platform/common_cells": "SHL-0.51",
    "openhwgroup/cv32e40p": "SHL-0.51",
}

HDL = re.compile(r"\.(v|sv|vh|svh)$")
FILES_PER_REPO = 16
FILE_BYTES_MAX = 20000  # per file, so no repository dominates the bytes
FILE_BYTES_REPO = 50000  # per repository, its other single files together
PAIR_BYTES_MAX = 5000  # per side of a pair
PAIRS_PER_REPO = 32
CLEAN_PAIRS_PER_REPO = 12  # whitespace- or comment-only pairs, when found
PAIRS_PER_COMMIT = 2
# Always taken, whatever their size: the best-known core, and the macro
# headers (token pasting, multi-line defines) most common_cells files include.
LEADING = {
    "YosysHQ/picorv32": ["picorv32.v"],
    "pulp-platform/common_cells": [
        "include/common_cells/registers.svh",
        "include/common_cells/assertions.svh",
    ],
}


def git(repo, *args, binary=False):
    out = subprocess.run(["git", "-C", repo, *args], check=True,
                         capture_output=True).stdout
    return out if binary else out.decode("utf-8", "replace")


def clone_dir(root, name):
    owner, short = name.split("/")
    for cand in (f"{root}/{short}", f"{root}/{owner}+{short}",
                 f"{root}/{owner}+{short}/repo"):
        if os.path.isdir(cand):
            try:
                git(cand, "rev-parse", "--git-dir")
                return cand
            except subprocess.CalledProcessError:
                pass
    sys.exit(f"select_corpus: no clone of {name} under {root}")


SPDX = re.compile(rb"SPDX-License-Identifier:\s*([A-Za-z0-9.+\- ]+?)\s*(\*/|$)",
                  re.M)


def licence(blob, fallback):
    m = SPDX.search(blob)
    return m.group(1).decode() if m else fallback


TOKEN = re.compile(r"\w+|\S")


def strip_comments(text):
    """The text without // and /* */ comments; strings are kept whole."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        else:
            out.append(c)
            i += 1
    return "".join(out)


def classify(a, b):
    ta, tb = a.decode("utf-8", "replace"), b.decode("utf-8", "replace")
    if re.sub(r"\s+", "", ta) == re.sub(r"\s+", "", tb):
        return "ws"
    if TOKEN.findall(strip_comments(ta)) == TOKEN.findall(strip_comments(tb)):
        return "comment"
    return "code"


def order(path):
    return hashlib.sha1(path.encode()).hexdigest()


def pick_files(name, repo, rows):
    head = git(repo, "rev-parse", "HEAD").strip()
    sizes = {}
    for line in git(repo, "ls-tree", "-r", "-l", head).splitlines():
        meta, path = line.split("\t", 1)
        size = meta.split()[3]
        if HDL.search(path) and size.isdigit():
            sizes[path] = int(size)
    chosen = [p for p in LEADING.get(name, []) if p in sizes]
    total = 0  # the leading files are over and above the budget
    for path in sorted(sizes, key=order):
        if len(chosen) >= FILES_PER_REPO:
            break
        if path in chosen or sizes[path] > FILE_BYTES_MAX or sizes[path] < 200:
            continue
        if total + sizes[path] > FILE_BYTES_REPO:
            continue
        chosen.append(path)
        total += sizes[path]
    for path in sorted(chosen):
        blob = git(repo, "show", f"{head}:{path}", binary=True)
        rows.append(("file", name, "-", head, path,
                     licence(blob, REPOS[name]), "-"))


def pick_pairs(name, repo, rows):
    commits = git(repo, "log", "--no-merges", "--first-parent",
                  "--format=%H %P", "HEAD").splitlines()
    clean, code = [], []
    for line in commits:
        parts = line.split()
        if len(parts) != 2:
            continue
        new, old = parts
        taken = 0
        changes = git(repo, "diff-tree", "-r", "--no-renames", "--raw", old,
                      new).splitlines()
        for ch in changes:
            meta, path = ch.split("\t", 1)
            fields = meta.split()
            if fields[4] != "M" or not HDL.search(path):
                continue
            a = git(repo, "cat-file", "blob", fields[2], binary=True)
            b = git(repo, "cat-file", "blob", fields[3], binary=True)
            if max(len(a), len(b)) > PAIR_BYTES_MAX or min(len(a), len(b)) < 200:
                continue
            kind = classify(a, b)
            row = ("pair", name, old, new, path, licence(b, REPOS[name]), kind)
            if kind != "code":
                # Whitespace-only commits are rarer; keep room for them.
                if sum(r[6] == kind for r in clean) < CLEAN_PAIRS_PER_REPO // 2 \
                        or len(clean) < CLEAN_PAIRS_PER_REPO:
                    clean.append(row)
            elif taken < PAIRS_PER_COMMIT:
                code.append(row)
                taken += 1
    # Code pairs spread over the whole history rather than the newest ones.
    want = PAIRS_PER_REPO - len(clean)
    step = max(1, len(code) // max(1, want))
    rows.extend(clean + code[::step][:want])


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: select_corpus.py ROOT")
    rows = []
    for name in REPOS:
        repo = clone_dir(sys.argv[1], name)
        pick_files(name, repo, rows)
        pick_pairs(name, repo, rows)
    print("kind\trepo\told\tnew\tpath\tlicence\tclass")
    for r in rows:
        print("\t".join(r))


if __name__ == "__main__":
    main()
