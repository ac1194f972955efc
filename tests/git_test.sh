#!/bin/sh
# End-to-end: skein-git driven by the real git. Builds a throwaway repository
# whose second commit re-wraps one Verilog file, re-wraps and edits another,
# adds one, deletes one and changes a text file, then checks each way of
# routing git's listings through skein-git against the exact output.
#   git_test.sh BIN   BIN holds the built skein and skein-git
set -u

bin=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
repo=$tmp/repo
fails=0

# Nothing from the user's or the machine's git set-up may leak in.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config"
export GIT_CONFIG_NOSYSTEM=1 GIT_PAGER=cat LC_ALL=C TZ=UTC
export GIT_AUTHOR_DATE='2024-01-01T00:00:00Z' GIT_COMMITTER_DATE='2024-01-01T00:00:00Z'
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_CONFIG_GLOBAL GIT_EXTERNAL_DIFF
unset GIT_DIFF_OPTS SKEIN SKEIN_OPTS XDG_RUNTIME_DIR
# git writes the old side of each file under TMPDIR; there its name can be
# replaced by a fixed one before comparing.
export TMPDIR="$tmp/t"
mkdir -p "$HOME" "$TMPDIR" "$repo"

fail() {
  echo "FAIL $*"
  fails=$((fails + 1))
}

# run NAME STATUS COMMAND...: runs COMMAND in the repository and checks its
# exit status (STATUS "failed" takes any but 0); its output is left for `out`
# and `err`.
run() {
  name=$1 want=$2
  shift 2
  status=0
  (cd "$repo" && "$@") >"$tmp/out" 2>"$tmp/err" </dev/null || status=$?
  sed -i -e "s|$TMPDIR/git-blob-[^/]*/|OLD/|g" \
    -e "s|$TMPDIR/git-difftool\.[^/]*/|DIR/|g" "$tmp/out" "$tmp/err"
  if [ "$want" = failed ] && [ "$status" -ne 0 ]; then
    return
  fi
  if [ "$status" != "$want" ]; then
    fail "$name: exit status $status, want $want"
    sed 's/^/  stderr: /' "$tmp/err"
  fi
}

# same NAME WHAT GOT: GOT must equal standard input.
same() {
  cat >"$tmp/want"
  if cmp -s "$tmp/want" "$3"; then
    echo "ok   $1 ($2)"
  else
    fail "$1: $2 differs"
    echo "--- want"
    cat "$tmp/want"
    echo "--- got"
    cat "$3"
  fi
}
out() { same "$name" stdout "$tmp/out"; }
err() { same "$name" stderr "$tmp/err"; }
noErr() { same "$name" stderr "$tmp/err" </dev/null; }

git init -q -b main "$repo" && cd "$repo" || exit 1
git config user.name skein && git config user.email skein@example.org
cat >edit.v <<'EOF'
module edit (input wire a, input wire b, output wire y, output wire z);
  assign y = a & b;
  assign z = a | b;
endmodule
EOF
cat >wrap.v <<'EOF'
module wrap (input wire clk, input wire rst_n, input wire [7:0] d, output reg [7:0] q);
  // register the input
  always @(posedge clk or negedge rst_n)
    if (!rst_n) q <= 8'd0; else q <= d;
endmodule
EOF
cat >gone.v <<'EOF'
module gone (output wire y);
  assign y = 1'b0;
endmodule
EOF
echo first >notes.txt
git add . && git commit -qm one || exit 1

cat >edit.v <<'EOF'
module edit (
  input wire a, input wire b,
  output wire y, output wire z
);
  assign y = a & b;
  assign z = a ^ b;
endmodule
EOF
cat >wrap.v <<'EOF'
module wrap (
  input  wire       clk,
  input  wire       rst_n,
  input  wire [7:0] d,
  output reg  [7:0] q
);
  // q follows d one clock later
  always @(posedge clk or negedge rst_n)
    if (!rst_n)
      q <= 8'd0;
    else
      q <= d;
endmodule
EOF
cat >added.v <<'EOF'
module added (output wire y);
  assign y = 1'b1;
endmodule
EOF
echo second >>notes.txt
git rm -q gone.v && git add . && git commit -qm two || exit 1
cd "$tmp" || exit 1

# The listing of the second commit's Verilog files: wrap.v was only
# re-wrapped and re-commented, so it does not appear.
cat >"$tmp/second" <<'EOF'
skein -u /dev/null b/added.v
new file mode 100644
--- /dev/null
+++ b/added.v
@@ -1,0 +1,3 @@
+module added (output wire y);
+  assign y = 1'b1;
+endmodule
skein -u a/edit.v b/edit.v
--- a/edit.v
+++ b/edit.v
@@ -2,3 +5,3 @@ module edit (input wire a, input wire b, output ...
   assign y = a & b;
-  assign z = a | b;
+  assign z = a ^ b;
 endmodule
skein -u a/gone.v /dev/null
deleted file mode 100644
--- a/gone.v
+++ /dev/null
@@ -1,3 +1,0 @@ module gone (output wire y);
-module gone (output wire y);
-  assign y = 1'b0;
-endmodule
EOF

# GIT_EXTERNAL_DIFF sends every file through skein-git, so these runs name
# only the Verilog ones.
run external_diff 0 env GIT_EXTERNAL_DIFF="$bin/skein-git" \
  git diff HEAD~1 -- '*.v'
out <"$tmp/second"
noErr

run external_show 0 env GIT_EXTERNAL_DIFF="$bin/skein-git" \
  git show --ext-diff --format=%s -- '*.v'
{
  printf 'two\n\n'
  cat "$tmp/second"
} | out
noErr

# Before the attribute route is set up: a file's diff driver would win over
# the difftool.
git -C "$repo" config difftool.skein.cmd "$bin/skein-git \"\$LOCAL\" \"\$REMOTE\""
run difftool 0 git difftool --no-prompt --tool=skein HEAD~1 -- edit.v
out <<'EOF'
skein -u OLD/edit.v edit.v
--- OLD/edit.v
+++ edit.v
@@ -2,3 +5,3 @@ module edit (input wire a, input wire b, output ...
   assign y = a & b;
-  assign z = a | b;
+  assign z = a ^ b;
 endmodule
EOF
noErr

# The whole change at once: git fills two folders, left with the old files
# and right with the new ones, and skein -r walks them. wrap.v was only
# re-wrapped and shows nothing; git takes no status from the tool unless
# given --trust-exit-code.
git -C "$repo" config difftool.skeindir.cmd "$bin/skein -r -u \"\$LOCAL\" \"\$REMOTE\""
run difftool_dir 0 git difftool --dir-diff --tool=skeindir HEAD~1 -- '*.v'
out <<'EOF'
Only in DIR/right/: added.v
skein -r -u DIR/left/edit.v DIR/right/edit.v
--- DIR/left/edit.v
+++ DIR/right/edit.v
@@ -2,3 +5,3 @@ module edit (input wire a, input wire b, output ...
   assign y = a & b;
-  assign z = a | b;
+  assign z = a ^ b;
 endmodule
Only in DIR/left/: gone.v
EOF
noErr

# The attribute route: Verilog files go through skein-git, notes.txt keeps
# git's own listing.
git -C "$repo" config diff.skein.command "$bin/skein-git"
printf '*.%s diff=skein\n' v vh sv svh >"$repo/.gitattributes"
cat >"$tmp/notes" <<'EOF'
diff --git a/notes.txt b/notes.txt
index 9c59e24..66a52ee 100644
--- a/notes.txt
+++ b/notes.txt
@@ -1 +1,2 @@
 first
+second
EOF

run attributes_diff 0 git diff HEAD~1
cat "$tmp/second" "$tmp/notes" | out
noErr

run attributes_log 0 git log -p --ext-diff --format=%s
{
  printf 'two\n\n'
  cat "$tmp/second" "$tmp/notes"
  cat <<'EOF'
one

skein -u /dev/null b/edit.v
new file mode 100644
--- /dev/null
+++ b/edit.v
@@ -1,0 +1,4 @@
+module edit (input wire a, input wire b, output wire y, output wire z);
+  assign y = a & b;
+  assign z = a | b;
+endmodule
skein -u /dev/null b/gone.v
new file mode 100644
--- /dev/null
+++ b/gone.v
@@ -1,0 +1,3 @@
+module gone (output wire y);
+  assign y = 1'b0;
+endmodule
diff --git a/notes.txt b/notes.txt
new file mode 100644
index 0000000..9c59e24
--- /dev/null
+++ b/notes.txt
@@ -0,0 +1 @@
+first
skein -u /dev/null b/wrap.v
new file mode 100644
--- /dev/null
+++ b/wrap.v
@@ -1,0 +1,5 @@
+module wrap (input wire clk, input wire rst_n, input wire [7:0] d, output reg [7:0] q);
+  // register the input
+  always @(posedge clk or negedge rst_n)
+    if (!rst_n) q <= 8'd0; else q <= d;
+endmodule
EOF
} | out
noErr

# A mode change is news even when skein sees no difference.
chmod +x "$repo/wrap.v"
run mode_only 0 git diff -- wrap.v
out <<'EOF'
skein -u a/wrap.v b/wrap.v
old mode 100644
new mode 100755
EOF
noErr
chmod -x "$repo/wrap.v"

# A rename: git's nine-argument call, its rename lines without the "index"
# line, and the listing under the new name.
git -C "$repo" mv edit.v renamed.v
sed -i 's/a ^ b/a ~^ b/' "$repo/renamed.v"
run rename 0 git diff HEAD -M -- edit.v renamed.v
out <<'EOF'
skein -u a/edit.v b/renamed.v
similarity index 83%
rename from edit.v
rename to renamed.v
--- a/edit.v
+++ b/renamed.v
@@ -3,5 +3,5 @@ module edit (
   output wire y, output wire z
 );
   assign y = a & b;
-  assign z = a ^ b;
+  assign z = a ~^ b;
 endmodule
EOF
noErr
git -C "$repo" reset -q --hard

# A file skein cannot lex is listed as lines, with skein's reason in one
# line, and git goes on: here to a binary file, a C file (plain text, never
# lexed) and a Verilog file after them.
cd "$repo" || exit 1
cat >bad.v <<'EOF'
module bad;
  initial $display("ok");
endmodule
EOF
printf 'x\0y' >blob.bin
printf 'int main(void) {\n  return 0; /* "done */\n}\n' >main.c
cat >tail.v <<'EOF'
module tail (output wire y);
  assign y = 1'b0;
endmodule
EOF
# warn.v draws a finding on either side.
printf 'module warn (output wire y;\n  assign y = 1;\nendmodule\n' >warn.v
git add bad.v blob.bin main.c tail.v warn.v && git commit -qm three || exit 1
sed -i 's/("ok")/("never closed)/' bad.v
printf 'x\0z' >blob.bin
sed -i 's/return 0/return 1/' main.c
sed -i "s/1'b0/1'b1/" tail.v
sed -i 's/= 1;/= 0;/' warn.v
git add bad.v blob.bin main.c tail.v warn.v && git commit -qm four || exit 1
git show HEAD~1:tail.v >"$tmp/tail_a.v" && git show HEAD:tail.v >"$tmp/tail_b.v"
cd "$tmp" || exit 1

run unlexable_and_after 0 env GIT_EXTERNAL_DIFF="$bin/skein-git" \
  git show --ext-diff --format=%s -- bad.v blob.bin main.c tail.v
out <<'EOF'
four

skein -u -a a/bad.v b/bad.v
--- a/bad.v
+++ b/bad.v
@@ -1,3 +1,3 @@
 module bad;
-  initial $display("ok");
+  initial $display("never closed);
 endmodule
skein -u -a a/blob.bin b/blob.bin
Binary files a/blob.bin and b/blob.bin differ
skein -u -a a/main.c b/main.c
--- a/main.c
+++ b/main.c
@@ -1,3 +1,3 @@
 int main(void) {
-  return 0; /* "done */
+  return 1; /* "done */
 }
skein -u a/tail.v b/tail.v
--- a/tail.v
+++ b/tail.v
@@ -1,3 +1,3 @@ module tail (output wire y);
 module tail (output wire y);
-  assign y = 1'b0;
+  assign y = 1'b1;
 endmodule
EOF
err <<'EOF'
skein-git: b/bad.v: line 4: unterminated string; listed as plain text
EOF

# Warnings name the files as the listing does, not git's copies.
run warnings 0 env GIT_EXTERNAL_DIFF="$bin/skein-git" \
  git show --ext-diff --format= -- warn.v
err <<'EOF'
skein: warning: a/warn.v: line 1: '(' is never closed
skein: warning: b/warn.v: line 1: '(' is never closed
skein: diffing as plain text (one unit per line, whitespace significant)
EOF

# Colour as git's own diff has it: on a terminal, or into git's pager (which
# git only starts for a terminal), unless git's settings say otherwise; the
# header line in git's colour for header lines (color.diff.meta, bold).
"$bin/skein" --color=always -u -L a/tail.v -L b/tail.v "$tmp/tail_a.v" \
  "$tmp/tail_b.v" >"$tmp/tail_color"
"$bin/skein" -u -L a/tail.v -L b/tail.v "$tmp/tail_a.v" "$tmp/tail_b.v" \
  >"$tmp/tail_plain"
# case | git's settings | where git's output goes | header colour or none
while IFS='|' read -r case config how meta; do
  set -- git
  [ "$how" = pipe ] || set -- "$bin/onterminal" git
  for c in $config; do set -- "$@" -c "$c"; done
  pager='cat'
  [ "$how" = pager ] && pager='cat -u'
  run "color_$case" 0 env GIT_EXTERNAL_DIFF="$bin/skein-git" \
    GIT_PAGER="$pager" "$@" show --ext-diff --format= -- tail.v
  if [ "$status" = 77 ]; then
    echo "skip color_$case (no pseudo-terminal)"
    continue
  fi
  if [ "$meta" = none ]; then
    { echo 'skein -u a/tail.v b/tail.v'; cat "$tmp/tail_plain"; } | out
  else
    {
      printf '\033[%smskein -u a/tail.v b/tail.v\033[m\n' "$meta"
      cat "$tmp/tail_color"
    } | out
  fi
  noErr
done <<'EOF'
terminal||terminal|1
terminal_never|color.ui=never|terminal|none
terminal_diff_never|color.diff=never|terminal|none
pager||pager|1
pipe||pipe|none
pipe_always|color.diff=always|pipe|1
pipe_ui_always|color.ui=always|pipe|1
pipe_meta|color.ui=always color.diff.meta=blue|pipe|34
pipe_meta_only|color.diff.meta=blue|pipe|none
EOF

# Calls made by hand: a missing file, an unmerged path, a wrong count.
run missing 2 "$bin/skein-git" x.v missing.v . . edit.v . .
out </dev/null
err <<'EOF'
skein: open missing.v: no such file or directory
EOF

run unmerged 0 "$bin/skein-git" edit.v
out <<'EOF'
* Unmerged path edit.v
EOF
noErr

run three_args 2 "$bin/skein-git" a b c
out </dev/null
err <<'EOF'
skein-git: expected git's 7 or 9 external diff arguments, a path, or two files (got 3)
EOF

# SKEIN and SKEIN_OPTS, seen through a stand-in that prints its arguments
# and exits with STUB_STATUS.
mkdir "$tmp/stub"
cat >"$tmp/stub/skein" <<'EOF'
#!/bin/sh
printf '[%s]\n' "$@"
echo "stand-in ran" >&2
exit "${STUB_STATUS:-1}"
EOF
chmod +x "$tmp/stub/skein"

run skein_opts 0 env SKEIN="$tmp/stub/skein" SKEIN_OPTS='-y  --width=80 *' \
  "$bin/skein-git" edit.v old.v 1 100644 new.v 2 100644
out <<'EOF'
skein -u -y  --width=80 * a/edit.v b/edit.v
[-u]
[-y]
[--width=80]
[*]
[-L]
[a/edit.v]
[-L]
[b/edit.v]
[--]
[old.v]
[new.v]
EOF
err <<'EOF'
stand-in ran
EOF

# Trouble: skein's status passes through and its partial listing does not.
run stub_trouble 2 env SKEIN="$tmp/stub/skein" STUB_STATUS=2 \
  "$bin/skein-git" edit.v old.v 1 100644 new.v 2 100644
out </dev/null
err <<'EOF'
stand-in ran
EOF

# Default options from git's configuration (skein.options) for every file
# of a git command; SKEIN_OPTS, even empty, wins and skein.options is not
# read. Two files, so that the second takes what the first looked up.
git -C "$repo" config skein.options '--rtl -i'
# case | SKEIN_OPTS ("unset": not set) | the options skein gets
while IFS='|' read -r case opts gets; do
  set -- env SKEIN="$tmp/stub/skein" GIT_EXTERNAL_DIFF="$bin/skein-git"
  [ "$opts" = unset ] || set -- "$@" SKEIN_OPTS="$opts"
  run "options_$case" 0 "$@" git show --ext-diff --format= -- tail.v warn.v
  for f in tail.v warn.v; do
    echo "skein -u${gets:+ $gets} a/$f b/$f"
    # shellcheck disable=SC2086
    printf '[%s]\n' -u $gets -L "a/$f" -L "b/$f" -- "OLD/$f" "OLD/$f"
  done | out
done <<'EOF'
config|unset|--rtl -i
environment|-y|-y
environment_empty||
EOF
git -C "$repo" config --unset skein.options

# --help prints the usage; under git (its path counters set) it is a path.
run help 0 "$bin/skein-git" --help
sed -n 1p "$tmp/out" >"$tmp/first"
same "$name" "first line" "$tmp/first" <<'EOF'
usage: skein-git PATH OLD OLD-HEX OLD-MODE NEW NEW-HEX NEW-MODE [NEW-PATH MESSAGE]
EOF
noErr
run help_path 0 env GIT_DIFF_PATH_COUNTER=1 GIT_DIFF_PATH_TOTAL=1 \
  "$bin/skein-git" --help
out <<'EOF'
* Unmerged path --help
EOF

# What skein-git keeps for a git command goes once that command has ended:
# after all the runs above, only the last one's files are left.
kept=
for f in "$TMPDIR"/skein-git.*/run.*; do
  f=${f##*/run.}
  kept="$kept ${f%%.*}"
done
# shellcheck disable=SC2086
set -- $kept
if [ $# -ne 3 ] || [ "$1" != "$2" ] || [ "$2" != "$3" ]; then
  fail "kept: not the three files of one git command:$kept"
fi

# The skein beside skein-git wins over one on PATH.
run beside_first 0 env PATH="$tmp/stub:$PATH" "$bin/skein-git" edit.v edit.v
out </dev/null
noErr

# Alone in a folder, skein-git takes skein from PATH.
mkdir "$tmp/lonely"
cp "$bin/skein-git" "$tmp/lonely/"
run from_path 0 env PATH="$tmp/stub:$PATH" "$tmp/lonely/skein-git" a.v b.v
out <<'EOF'
skein -u a.v b.v
[-u]
[-L]
[a.v]
[-L]
[b.v]
[--]
[a.v]
[b.v]
EOF
err <<'EOF'
stand-in ran
EOF

# Neither beside it nor on PATH: skein-git says so.
if PATH=/usr/bin:/bin command -v skein >/dev/null; then
  echo "skip nowhere (a skein is installed in /usr/bin or /bin)"
else
  run nowhere 2 env PATH=/usr/bin:/bin "$tmp/lonely/skein-git" a.v b.v
  out </dev/null
  err <<'EOF'
skein-git: cannot find skein beside skein-git or on PATH (set SKEIN)
EOF
fi

# The whole usage, on standard output.
run help_text 0 "$bin/skein-git" -h
out <<'EOF'
usage: skein-git PATH OLD OLD-HEX OLD-MODE NEW NEW-HEX NEW-MODE [NEW-PATH MESSAGE]
       skein-git OLD NEW
       skein-git PATH
Shows git's changes through skein, one file for each call, as git calls an
external diff program or a difftool:

  GIT_EXTERNAL_DIFF=skein-git git diff
  GIT_EXTERNAL_DIFF=skein-git git log -p --ext-diff
  git config diff.skein.command skein-git           (files that .gitattributes
  printf '*.%s diff=skein\n' v vh sv svh >>.gitattributes     routes to skein)
  git config difftool.skein.cmd 'skein-git "$LOCAL" "$REMOTE"'

Verilog files (.v .vh .sv .svh .vg .vo .vm .vlib .svi .vp .svp) are compared
as Verilog, other files as plain text, binary files only as same or not. A
Verilog file skein cannot read as Verilog is listed as plain text, with the
reason on standard error. Colour follows git's color.diff and color.ui.

  SKEIN        the skein to run [skein beside skein-git, else on PATH]
  SKEIN_OPTS   skein options, split at white space [git config skein.options]

exit status: 0 same or different, 2 trouble (a file that cannot be read)
EOF
noErr

# The old side cannot be lexed: its reason names a/PATH.
run unlexable_old 0 env GIT_EXTERNAL_DIFF="$bin/skein-git" \
  git diff HEAD HEAD~1 -- bad.v
out <<'EOF'
skein -u -a a/bad.v b/bad.v
--- a/bad.v
+++ b/bad.v
@@ -1,3 +1,3 @@
 module bad;
-  initial $display("never closed);
+  initial $display("ok");
 endmodule
EOF
err <<'EOF'
skein-git: a/bad.v: line 4: unterminated string; listed as plain text
EOF

# Trouble in skein's comparison (--strict on a file with findings): its
# messages under git's paths, nothing on standard output, and git stops.
run strict failed env GIT_EXTERNAL_DIFF="$bin/skein-git" SKEIN_OPTS=--strict \
  git show --ext-diff --format= -- warn.v
out </dev/null
grep -v '^fatal: ' "$tmp/err" >"$tmp/err_skein"
same strict "skein's stderr" "$tmp/err_skein" <<'EOF'
skein: warning: a/warn.v: line 1: '(' is never closed
skein: warning: b/warn.v: line 1: '(' is never closed
skein: structural problems found (--strict), not diffing
EOF

# Files found the same print skein's word on them, without a header line.
run report_same 0 env SKEIN_OPTS=-s "$bin/skein-git" tail.v tail.v
out <<'EOF'
Files tail.v and tail.v are identical
EOF
noErr

# git finds skein-git on PATH and names no folder: the skein beside it
# still wins over one earlier on PATH.
run found_on_path 0 env PATH="$tmp/stub:$bin:$PATH" \
  GIT_EXTERNAL_DIFF=skein-git git show --ext-diff --format= -- tail.v
{
  echo 'skein -u a/tail.v b/tail.v'
  cat "$tmp/tail_plain"
} | out
noErr

# A SKEIN that cannot be run is trouble, with a shell's status for it.
run skein_unrunnable 127 env SKEIN=no-such-skein "$bin/skein-git" a.v b.v
out </dev/null
err <<'EOF'
skein-git: run no-such-skein: no such file or directory
EOF

# git's settings are looked up once for each git command, not once for
# each file: git's trace shows each git config that runs.
# case | git's settings | SKEIN_OPTS ("unset": not set) | lookups, ';' apart
while IFS='|' read -r case config opts lookups; do
  set -- env GIT_TRACE="$tmp/trace" GIT_EXTERNAL_DIFF="$bin/skein-git"
  [ "$opts" = unset ] || set -- "$@" SKEIN_OPTS="$opts"
  set -- "$@" git
  for c in $config; do set -- "$@" -c "$c"; done
  : >"$tmp/trace"
  run "lookups_$case" 0 "$@" show --ext-diff --format= -- tail.v warn.v main.c
  sed -n 's/.*trace: built-in: git config /config /p' "$tmp/trace" \
    >"$tmp/lookups"
  printf '%s\n' "$lookups" | tr ';' '\n' |
    same "lookups_$case" lookups "$tmp/lookups"
done <<'EOF'
plain||unset|config --get-colorbool color.diff false;config --get skein.options
color|color.ui=always||config --get-colorbool color.diff false;config --get-color color.diff.meta bold
EOF

if [ $fails -ne 0 ]; then
  echo "$fails failed"
  exit 1
fi
