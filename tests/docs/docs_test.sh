#!/usr/bin/env bash
# The README, CONTRIBUTING.md and the pages under docs/ (and the other READMEs) as CommonMark reads
# them, rendered with cmark:
# - every fenced code block is closed: cmark ends each on a closing fence of its own, and no fence
#   line of the file ends up inside another block's code (an unclosed fence swallows the text after
#   it, and the next fences with it);
# - every link to a file of the repository names one that is there;
# - the README's folder table names every folder of the repository, and no folder that is not there.
# Usage: docs_test.sh REPOSITORY. Exits 77 (skipped) without cmark.
set -uo pipefail
root=$(realpath "$1")
command -v cmark >/dev/null || { echo "skipped: cmark is not installed (apt-get install cmark)"; exit 77; }
cd "$root" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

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

  # Links to files of the repository: [text](path) and [text](path#anchor), not URLs or anchors.
  dir=$(dirname "$page")
  while read -r target; do
    target=${target%%#*}
    [[ -z $target || $target == *://* || $target == mailto:* ]] && continue
    [[ -e $dir/$target ]] || fail "$page links to $target, which is not there"
  done < <(cmark -t xml "$page" | sed -n 's/.*<\(link\|image\) destination="\([^"]*\)".*/\2/p')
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
exit $failed
