#!/usr/bin/env python3
"""skein --json against its schema and against the normal listing.

    json_test.py SKEIN SCHEMA DATA

Runs each case of CASES in DATA twice, with --json (or --json-text) and
without, and checks that every record validates against SCHEMA, that the
stream opens with its header and ends with its summary, that the exit
status and standard error are those of the listing, that each pair's
change records are the listing's change lines one for one (ranges
included) and, with --json-text, its lines byte for byte, that findings,
one-sided entries and moves agree with what the listing and standard error
say, and that a path or a line that is not UTF-8 comes back whole from its
"_bytes" field.
"""

import base64
import json
import os
import re
import subprocess
import sys
import tempfile

import jsonschema

CHANGE_LINE = re.compile(rb"^(\d+)(?:,(\d+))?([acd])(\d+)(?:,(\d+))?$")
WARNING = re.compile(rb"^skein: warning: (.*): line (\d+): (.*)$")

# (arguments without --json, and whether to ask for the lines' text too)
CASES = [
    (["alu_a.v", "alu_b.v"], True),
    (["alu_a.v", "alu_a.v"], False),
    (["--moves", "moves_a.v", "moves_b.v"], True),
    (["--moves", "--rtl", "moves_rtl_a.v", "moves_rtl_b.v"], False),
    (["--rtl", "header_a.v", "header_b.v"], True),
    (["--rtl", "params_a.v", "params_b.v"], False),
    (["--rtl", "instance_a.v", "instance_b.v"], False),
    (["--rtl", "heading_a.sv", "heading_b.sv"], False),
    (["--ignore-order", "unordered_a.v", "unordered_b.v"], True),
    (["--ignore-order", "order_a.v", "order_b.v"], False),
    (["--ignore-order", "-a", "unordered_a.v", "unordered_c.v"], False),
    (["broken_a.v", "nested_a.v"], True),
    (["--check", "broken_a.v", "broken_b.v"], False),
    (["--strict", "broken_a.v", "broken_b.v"], False),
    (["-a", "crlf.v", "crlf_b.v"], True),
    (["noeol_a.v", "noeol_b.v"], True),
    (["-L", "old", "-L", "new", "rewrap_a.v", "rewrap_b.v"], False),
    (["shared_a.v", "shared_b.v"], True),
    (["missing.v", "alu_a.v"], False),
    (["-r", "tree_a", "tree_b"], True),
    (["-r", "-j1", "walk_a", "walk_b"], False),
    (["-r", "--rtl", "walk_a", "walk_b"], False),
    (["-r", "--ignore-order", "tree_a", "tree_b"], False),
    (["-r", "-N", "tree_a", "tree_b"], False),
]

failures = []


def check(ok, case, what):
    if not ok:
        failures.append(f"{' '.join(case)}: {what}")
    return ok


def run(skein, args, cwd):
    p = subprocess.run([skein] + args, cwd=cwd, capture_output=True)
    return p.returncode, p.stdout, p.stderr


def text_of(side, k):
    """Line k of a side's text, as the file holds it."""
    raw = side.get("text_bytes")
    if raw is not None and raw[k] is not None:
        return base64.b64decode(raw[k])
    return side["text"][k].encode()


def exact(record, key):
    raw = record.get(key + "_bytes")
    return base64.b64decode(raw) if raw is not None else record[key].encode()


def listing(out):
    """The listing's pairs: (left, right) from the line before each pair's
    listing under -r (None for one pair), its change lines and each
    change's removed and added lines; and the one-sided entries."""
    pairs = []
    only = []
    for line in out.split(b"\n"):
        m = CHANGE_LINE.match(line)
        if line.startswith(b"skein "):
            words = line.split(b" ")
            pairs.append([(words[-2], words[-1]), []])
        elif line.startswith(b"Only in "):
            only.append(line[len(b"Only in "):])
        elif m:
            if not pairs:
                pairs.append([None, []])
            pairs[-1][1].append([m.groups(), [], []])
        elif line.startswith(b"< "):
            pairs[-1][1][-1][1].append(line[2:])
        elif line.startswith(b"> "):
            pairs[-1][1][-1][2].append(line[2:])
    return pairs, only


def side_range(lines):
    if lines["count"] == 0:
        return (str(lines["after"]).encode(), None)
    last = str(lines["last"]).encode() if lines["last"] > lines["first"] else None
    return (str(lines["first"]).encode(), last)


def check_ranges(case, r):
    """A range's fields agree with each other."""
    if r["count"] == 0:
        return check("after" in r, case, f"empty range {r}")
    return check(r["last"] - r["first"] + 1 == r["count"], case, f"range {r}")


def check_case(skein, schema, data, args, text):
    flag = ["--json-text"] if text else ["--json"]
    case = flag + args
    status, out, err = run(skein, case, data)
    want_status, want_out, want_err = run(skein, args, data)
    check(status == want_status, case, f"status {status}, listing {want_status}")
    check(err == want_err, case, "standard error differs from the listing's")
    records = []
    for line in out.split(b"\n")[:-1]:
        try:
            rec = json.loads(line)
            schema.validate(rec)
        except json.JSONDecodeError:
            check(False, case, f"not JSON: {line!r}")
            continue
        except jsonschema.ValidationError as e:
            check(False, case, f"invalid record {line!r}: {e.message}")
        records.append(rec)
    if not check(out.endswith(b"\n") and records, case, "no records"):
        return
    check(records[0]["type"] == "header", case, "no header first")
    summary = records[-1]
    check(summary["type"] == "summary", case, "no summary last")
    check(summary["exit_status"] == status, case, "summary's exit status")
    check([r["type"] for r in records].count("summary") == 1, case,
          "one summary")
    for key, kind in [("files", "file"), ("only", "only"),
                      ("mismatches", "mismatch"), ("changes", "change"),
                      ("moves", "move"), ("findings", "finding"),
                      ("errors", "error")]:
        check(summary[key] == sum(r["type"] == kind for r in records), case,
              f"summary counts {key}")

    # Findings: those of standard error, in its order.
    warned = [WARNING.match(l).groups() for l in err.split(b"\n")
              if WARNING.match(l)]
    found = [(exact(r, "path"), str(r["line"]).encode(), exact(r, "message"))
             for r in records if r["type"] == "finding"]
    check(found == warned, case, "findings differ from standard error")

    # Pairs and their changes, grouped under their file records.
    pairs = []
    for r in records:
        if r["type"] == "file":
            pairs.append([r, [], []])
        elif r["type"] == "change":
            pairs[-1][1].append(r)
        elif r["type"] == "move":
            pairs[-1][2].append(r)
    listed, only = listing(want_out)
    changed = [p for p in pairs if p[1]]
    check(len(changed) == len(listed), case,
          f"{len(changed)} pairs with changes, {len(listed)} listed")
    for (rec, changes, moves), (names, ops) in zip(changed, listed):
        if names is not None:
            check(names == (exact(rec["left"], "path"),
                            exact(rec["right"], "path")), case,
                  f"pair {names}")
        check(rec["changes"] == len(changes), case, "file record's count")
        check(len(changes) == len(ops), case,
              f"{len(changes)} changes, {len(ops)} listed")
        for c, (groups, removed, added) in zip(changes, ops):
            a = side_range(c["left"]["lines"])
            b = side_range(c["right"]["lines"])
            kind = {"add": b"a", "delete": b"d", "change": b"c"}[c["kind"]]
            got = (a[0], a[1], kind, b[0], b[1])
            check(got == groups, case, f"change {got} listed as {groups}")
            for side in (c["left"], c["right"]):
                check_ranges(case, side["lines"])
                check_ranges(case, side["statements"])
            if text:
                lines = [[text_of(s, k) for k in range(len(s["text"]))]
                         for s in (c["left"], c["right"])]
                check(lines == [removed, added], case, f"text of {got}")
            else:
                check("text" not in c["left"], case, "text not asked for")
        # Every move's lines are those of changes that name it.
        for m in moves:
            for end, side in (("from", "left"), ("to", "right")):
                first = m[end]["first"]
                last = m[end]["last"]
                naming = [c[side]["lines"] for c in changes
                          if m["id"] in c.get("moves", [])]
                covered = set()
                for r in naming:
                    if r["count"]:
                        covered.update(range(r["first"], r["last"] + 1))
                check(set(range(first, last + 1)) <= covered, case,
                      f"move {m['id']} {end} not in its changes")
    names = [exact(r, "dir") + b": " + exact(r, "name")
             for r in records if r["type"] == "only"]
    check(names == only, case, "one-sided entries")


def check_bytes(skein, schema):
    """Names and lines that are not UTF-8 come back whole."""
    with tempfile.TemporaryDirectory() as tmp:
        tmp = tmp.encode()
        a = os.path.join(tmp, b"a\xff.v")
        b = os.path.join(tmp, b"b.v")
        line_a = b"assign x = \"\xe9\xff\";"
        with open(a, "wb") as f:
            f.write(b"module m;\n" + line_a + b"\nendmodule\n")
        with open(b, "wb") as f:
            f.write(b"module m;\nassign x = \"ok\";\nendmodule\n")
        case = ["--json-text", "a\\xff.v", "b.v"]
        p = subprocess.run([skein.encode(), b"--json-text", a, b],
                           capture_output=True)
        records = [json.loads(l) for l in p.stdout.split(b"\n")[:-1]]
        for r in records:
            schema.validate(r)
        check(p.returncode == 1, case, f"status {p.returncode}")
        files = [r for r in records if r["type"] == "file"]
        changes = [r for r in records if r["type"] == "change"]
        if check(len(files) == 1 and len(changes) == 1, case, "records"):
            check(exact(files[0]["left"], "path") == a, case, "path bytes")
            check("\ufffd" in files[0]["left"]["path"], case, "lossy path")
            check(text_of(changes[0]["left"], 0) == line_a, case, "line bytes")
            check("text_bytes" not in changes[0]["right"], case,
                  "text_bytes only where needed")


def main():
    skein = os.path.abspath(sys.argv[1])
    schema_path, data = sys.argv[2:4]
    with open(schema_path) as f:
        schema = jsonschema.Draft202012Validator(json.load(f))
    for args, text in CASES:
        check_case(skein, schema, data, args, False)
        if text:
            check_case(skein, schema, data, args, True)
    check_bytes(skein, schema)
    # Another layout with --json is a usage error.
    for layout in (["-u"], ["-C", "1"], ["-y"], ["--side-by-side"]):
        case = ["--json"] + layout + ["alu_a.v", "alu_b.v"]
        status, out, err = run(skein, case, data)
        check(status == 2 and out == b"" and err ==
              b"skein: --json is a layout of its own: not with -u, -c or -y\n",
              case, f"usage error: {status} {err!r}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(CASES)} cases, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
