#!/usr/bin/env bash
# The README, CONTRIBUTING.md and the pages under docs/ (and the other READMEs) as CommonMark reads
# them, rendered with cmark:
# - every fenced code block is closed: cmark ends each on a closing fence of its own, and no fence
#   line of the file ends up inside another block's code (an unclosed fence swallows the text after
#   it, and the next fences with it);
# - no line of prose turns into a list: a list starts after a blank line or under a list item's
#   marker (a wrapped line that begins "1)" or "- " inside a sentence starts a list and loses the
#   sentence's end), and numbered lists are written "1.", never "1)";
# - no fence marker (``` or ~~~) is left in the text, where CommonMark shows it as it is;
# - every link to a file of the repository names one that is there, and every link to a heading
#   (#anchor, or file.md#anchor) names a heading of that page, as GitHub makes its anchors;
# - the README's folder table names every folder of the repository, and no folder that is not there;
# - with BUILD (the build folder), the README's section of each program's command line
#   (### tovu, ### tovu-headless, ...) opens with the usage lines its --help prints and names
#   every option --help names.
# Usage: docs_test.sh REPOSITORY [BUILD]. Exits 77 (skipped) without cmark.
set -uo pipefail
root=$(realpath "$1")
build=${2:+$(realpath "$2")}
command -v cmark >/dev/null || { echo "skipped: cmark is not installed (apt-get install cmark)"; exit 77; }
cd "$root" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# heading_anchors FILE: the anchor GitHub gives each heading of FILE: its text in lower case, without
# the characters that are not letters, digits, spaces, - or _, spaces made -.
heading_anchors() {
  local line
  cmark -t xml --sourcepos "$1" | sed -n 's/.*<heading sourcepos="\([0-9]*\):.*/\1/p' | while read -r line; do
    sed -n "${line}p" "$1" | sed -e 's/^ *#* *//' -e 's/ *#* *$//' | tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
  done
}

shopt -s nullglob
pages=(README.md CONTRIBUTING.md docs/*.md bench/README.md fuzz/README.md)
for page in "${pages[@]}"; do
  [[ -f $page ]] || { fail "$page is missing"; continue; }
  # Each fenced block: its first and last line, from cmark's source positions.
  blocks=$(cmark -t xml --sourcepos "$page" | sed -n 's/.*<code_block sourcepos="\([0-9]*\):[0-9]*-\([0-9]*\):[0-9]*".*/\1 \2/p')
  problems=$(awk -v blocks="$blocks" '
    function fence(line,    m) {  # the fence of a line: its run of ``` or ~~~, else ""
      if (match(line, /^[ \t>]*(```+|~~~+)/)) { m = substr(line, RSTART, RLENGTH); gsub(/[ \t>]/, "", m); return m }
      return ""
    }
    { text[NR] = $0 }
    END {
      n = split(blocks, b, /[ \n]/)
      for (i = 1; i + 1 <= n; i += 2) {
        first = b[i]; last = b[i + 1]; open = fence(text[first])
        if (open == "") continue  # an indented code block
        boundary[first] = 1
        shut = fence(text[last])
        rest = text[last]; sub(/^[ \t>]*(```+|~~~+)/, "", rest)
        if (last == first || shut == "" || substr(shut, 1, 1) != substr(open, 1, 1) ||
            length(shut) < length(open) || rest ~ /[^ \t]/)
          printf "the code fence opened at line %d is never closed (its block runs to line %d)\n", first, last
        else
          boundary[last] = 1
        for (l = first + 1; l < last; ++l) inside[l] = open
      }
      for (l = 1; l <= NR; ++l) {
        f = fence(text[l])
        if (f == "" || (l in boundary)) continue
        # A fence line inside a block fenced longer or with the other character is its code.
        if ((l in inside) && (substr(inside[l], 1, 1) != substr(f, 1, 1) || length(inside[l]) > length(f))) continue
        printf "line %d is a code fence, but CommonMark reads it as %s\n", l,
          (l in inside) ? "code inside an earlier block (is that block closed?)" : "text"
      }
    }' "$page") || { fail "$page: the fence check itself failed"; continue; }
  if [[ -n $problems ]]; then
    while read -r problem; do fail "$page: $problem"; done <<<"$problems"
  else
    echo "ok: $page: $(grep -c . <<<"$blocks") fenced or indented code blocks, each closed"
  fi

  # Lists where prose was meant, and fence markers left in the text.
  problems=$(cmark -t xml --sourcepos "$page" | awk -v page="$page" '
    BEGIN { while ((getline line < page) > 0) text[++n] = line }
    /<list / {
      match($0, /sourcepos="[0-9]+/); first = substr($0, RSTART + 11, RLENGTH - 11) + 0
      if ($0 ~ /delim="paren"/) printf "line %d starts a list numbered with \")\" (a wrapped line that begins with a number?)\n", first
      above = text[first - 1]
      if (first > 1 && above !~ /^[ \t>]*$/ && above !~ /^[ \t>]*([-+*]|[0-9]+[.)])[ \t]/)
        printf "line %d starts a list right under a line of text (a wrapped line that begins with a list marker? if a list is meant, put a blank line before it)\n", first
    }
    /<text / && /(```|~~~)/ { match($0, /sourcepos="[0-9]+/); printf "line %d: a fence marker in the text\n", substr($0, RSTART + 11, RLENGTH - 11) }
  ')
  if [[ -n $problems ]]; then
    while read -r problem; do fail "$page: $problem"; done <<<"$problems"
  else
    echo "ok: $page: no list or fence marker where prose is meant"
  fi

  # Links to files of the repository: [text](path) and [text](path#anchor), not URLs; links to
  # headings: #anchor and path#anchor.
  dir=$(dirname "$page")
  anchors=0
  while read -r link; do
    target=${link%%#*}
    [[ $link == *://* || $link == mailto:* ]] && continue
    if [[ -n $target ]]; then
      [[ -e $dir/$target ]] || { fail "$page links to $target, which is not there"; continue; }
    fi
    [[ $link == *#* ]] || continue
    anchor=${link#*#}
    file=${target:+$dir/$target}
    file=${file:-$page}
    anchors=$((anchors + 1))
    grep -qxF "$anchor" <(heading_anchors "$file") || fail "$page links to #$anchor, which is no heading of $file"
  done < <(cmark -t xml "$page" | sed -n 's/.*<\(link\|image\) destination="\([^"]*\)".*/\2/p')
  echo "ok: $page: $anchors links to headings checked"
done

# The README's folder table: the rows whose first cell is `name/`.
listed=$(sed -n 's/^| `\([^`/]*\)\/` |.*/\1/p' README.md | sort -u)
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  present=$(git -C "$root" ls-files | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u)
else
  present=$(find . -mindepth 1 -maxdepth 1 -type d ! -name '.git' ! -name 'build*' -printf '%f\n' | sort -u)
fi
missing=$(comm -13 <(echo "$listed") <(echo "$present"))
gone=$(comm -23 <(echo "$listed") <(echo "$present"))
[[ -z $missing ]] || fail "README.md's folder table leaves out: $(echo $missing)"
[[ -z $gone ]] || fail "README.md's folder table names folders that are not there: $(echo $gone)"
[[ -z $missing && -z $gone ]] && echo "ok: README.md's folder table names the $(echo "$present" | wc -l) folders"

# Each program's command line: its README section against its --help.
if [[ -z $build ]]; then
  echo "note: no build folder given: the command-line sections are not checked against --help"
else
  for program in tovu tovu-headless tovu-producer tovu-dump; do
    if [[ ! -x $build/$program ]]; then
      echo "note: $build/$program is not built: its command-line section is not checked"
      continue
    fi
    help=$("$build/$program" --help 2>&1) || { fail "$program --help failed: $help"; continue; }
    # The usage: the line that starts with "usage:" and the indented lines right after it.
    usage=$(awk '/^usage:/ { on = 1; print; next } on && /^ / { print; next } { on = 0 }' <<<"$help")
    # The section: from its heading to the next heading.
    section=$(awk -v h="### $program" '$0 == h { on = 1; next } on && /^#/ { exit } on' README.md)
    [[ -n $section ]] || { fail "README.md has no section \"### $program\" for its command line"; continue; }
    block=$(awk '/^```/ { if (on) exit; on = 1; next } on' <<<"$section")
    [[ $block == "$usage" ]] || fail "README.md's section \"### $program\" does not open with the usage its --help prints:
$usage
(the README has:
$block)"
    missing=""
    for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
      [[ $option == --help || $option == --version ]] && continue
      grep -qF -- "$option" <<<"$section" || missing+=" $option"
    done
    [[ -z $missing ]] || fail "README.md's section \"### $program\" does not name$missing"
    [[ $block == "$usage" && -z $missing ]] && echo "ok: README.md's section for $program matches its --help"
  done
fi
exit $failed
