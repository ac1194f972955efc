#!/usr/bin/env python3
"""Damaged and re-spaced copies of a Verilog/SystemVerilog file.

    mutate.py damage FILE OUTDIR [BRACKETS]
    mutate.py respace FILE

`damage` writes plainly damaged copies of FILE, each as OUTDIR/N/NAME (NAME
the file's own name), and prints one line per copy: N, kind, position. The
kinds:
  bracket            one bracket character removed: BRACKETS (default 6)
                     of the file's bracket tokens, evenly spread over them
  stray-endmodule    'endmodule' on a line of its own after the line that
                     ends with the first 'endmodule'
  missing-endmodule  the last 'endmodule' removed (with its ': label')
Only tokens in code count: nothing inside a comment, a string, an escaped
identifier or a `define body is touched, since a macro body may hold half
a bracket pair on purpose.

`respace` writes FILE to stdout with only its white space changed: every run
of blanks between two tokens doubled and every line's indentation made two
blanks deeper. Comments, strings, the blanks that end an escaped identifier,
line breaks and every line of a compiler directive (with a `define's
continued lines) stay as they are, so the copy means what FILE means.

The lexer follows Verilog's: // and /* */ comments, strings with backslash
escapes (which may run over lines), escaped identifiers up to white space,
`directive and `macro names, words, and one character for anything else.
Bytes are read as Latin-1 so that every byte survives unchanged.
"""
import os
import sys

BLANKS = " \t\r\f\v"
SPACE = BLANKS + "\n"
BRACKETS = "()[]{}"


def ident_char(c):
    return c.isascii() and (c.isalnum() or c in "_$.\\")


def number_char(c):
    return c.isascii() and (c.isalnum() or c in "_'.")


def tokens(src):
    """(kind, start, end) for each token, comments and strings included.
    kind is one of comment, string, directive, escaped, word, char."""
    out = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if c in SPACE:
            i += 1
            continue
        start = i
        if src.startswith("//", i):
            j = src.find("\n", i)
            i = n if j < 0 else j
            kind = "comment"
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            i = n if j < 0 else j + 2
            kind = "comment"
        elif c == '"':
            i += 1
            while i < n and src[i] != '"':
                i += 2 if src[i] == "\\" else 1
            i = min(i + 1, n)
            kind = "string"
        elif c == "`":
            i += 1
            while i < n and ident_char(src[i]):
                i += 1
            kind = "directive"
        elif c == "\\":
            while i < n and src[i] not in " \t\r\n":
                i += 1
            kind = "escaped"
        elif c.isascii() and (c.isalnum() or c == "_"):
            more = number_char if c.isdigit() else ident_char
            while i < n and more(src[i]):
                i += 1
            kind = "word"
        else:
            i += 1
            kind = "char"
        out.append((kind, start, i))
    return out


def define_bodies(src, toks):
    """Indexes of the tokens that belong to a `define (its name and body,
    over lines continued with a backslash)."""
    inside = set()
    k = 0
    while k < len(toks):
        kind, s, e = toks[k]
        if kind == "directive" and src[s:e] == "`define":
            inside.add(k)
            k += 1
            while k < len(toks):
                gap = src[toks[k - 1][2]:toks[k][1]]
                prev = src[toks[k - 1][1]:toks[k - 1][2]]
                if "\n" in gap and prev != "\\":
                    break
                inside.add(k)
                k += 1
            continue
        k += 1
    return inside


def line_col(src, pos):
    line = src.count("\n", 0, pos) + 1
    return line, pos - (src.rfind("\n", 0, pos) + 1) + 1


def damage(path, outdir, nbrackets):
    with open(path, "rb") as f:
        src = f.read().decode("latin-1")
    toks = tokens(src)
    skip = define_bodies(src, toks)
    code = [k for k in range(len(toks)) if k not in skip]
    copies = []

    brackets = [k for k in code
                if toks[k][0] == "char" and src[toks[k][1]] in BRACKETS]
    picks = sorted({brackets[(2 * j + 1) * len(brackets) // (2 * nbrackets)]
                    for j in range(nbrackets)}) if brackets else []
    for k in picks:
        s = toks[k][1]
        line, col = line_col(src, s)
        copies.append(("bracket", "'%s' at line %d col %d" % (src[s], line, col),
                       src[:s] + src[s + 1:]))

    ends = [k for k in code
            if toks[k][0] == "word" and src[toks[k][1]:toks[k][2]] == "endmodule"]
    if ends:
        # The first line break after the first endmodule that lies between
        # tokens, not inside a comment or string that runs over lines.
        k = ends[0]
        at = toks[k][2]
        nl = -1
        while True:
            nl = src.find("\n", at)
            k += 1
            if nl < 0 or k >= len(toks) or toks[k][1] > nl:
                break
            at = max(at, toks[k][2])
        if nl < 0:
            text = src + "\nendmodule\n"
            nl = len(src)
        else:
            text = src[:nl + 1] + "endmodule\n" + src[nl + 1:]
        line, _ = line_col(src, nl)
        copies.append(("stray-endmodule", "after line %d" % line, text))

        k = ends[-1]
        s, e = toks[k][1], toks[k][2]
        if (k + 2 < len(toks) and src[toks[k + 1][1]:toks[k + 1][2]] == ":"
                and toks[k + 2][0] in ("word", "escaped")):
            e = toks[k + 2][2]
        line, col = line_col(src, s)
        copies.append(("missing-endmodule", "line %d col %d" % (line, col),
                       src[:s] + src[e:]))

    name = os.path.basename(path)
    for n, (kind, where, text) in enumerate(copies, 1):
        d = os.path.join(outdir, str(n))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, name), "wb") as f:
            f.write(text.encode("latin-1"))
        print("%d\t%s\t%s" % (n, kind, where))


def respace(path):
    with open(path, "rb") as f:
        src = f.read().decode("latin-1")
    toks = tokens(src)
    keep = define_bodies(src, toks)
    # A line is kept whole when its first token is a directive or belongs to
    # a `define; the gap before a token then stays as it is.
    out = []
    prev_end = 0
    line_kept = False
    for k, (kind, s, e) in enumerate(toks):
        gap = src[prev_end:s]
        if "\n" in gap and line_kept:
            # The blanks that end a kept line stay too.
            cut = gap.index("\n") + 1
            out.append(gap[:cut])
            gap = gap[cut:]
        if "\n" in src[prev_end:s] or k == 0:
            line_kept = kind == "directive" or k in keep
        if line_kept or k in keep:
            out.append(gap)
        else:
            out.append(respace_gap(gap, k == 0 or "\n" in src[prev_end:s]))
        out.append(src[s:e])
        prev_end = e
    if line_kept:
        out.append(src[prev_end:])
    else:
        out.append(respace_gap(src[prev_end:], False))
    sys.stdout.buffer.write("".join(out).encode("latin-1"))


def respace_gap(gap, line_start):
    """The blanks of one gap between tokens doubled; when the gap ends a line
    break (or the file's start) before the next token, that token's
    indentation two blanks deeper."""
    parts = gap.split("\n")
    out = ["".join(ch * 2 if ch in " \t" else ch for ch in p) for p in parts]
    if line_start:
        out[-1] = "  " + out[-1]
    return "\n".join(out)


def main(argv):
    if len(argv) >= 3 and argv[0] == "damage":
        damage(argv[1], argv[2], int(argv[3]) if len(argv) > 3 else 6)
    elif len(argv) == 2 and argv[0] == "respace":
        respace(argv[1])
    else:
        sys.stderr.write("usage: mutate.py damage FILE OUTDIR [BRACKETS]\n"
                         "       mutate.py respace FILE\n")
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
