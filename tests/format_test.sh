#!/usr/bin/env bash
# The C++ and C sources keep the repository's .clang-format: `clang-format --dry-run -Werror` over
# every *.cpp, *.h and *.c file git tracks. Fails naming each file it would change and how many
# places; `clang-format -i FILE` makes a file keep the layout.
# Usage: format_test.sh REPOSITORY. Exits 77 (skipped) without clang-format or outside a git work tree.
set -uo pipefail
root=$(realpath "$1")
command -v clang-format >/dev/null || { echo "skipped: clang-format is not installed (apt-get install clang-format)"; exit 77; }
command -v git >/dev/null || { echo "skipped: git is not installed"; exit 77; }
cd "$root" || exit 1
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "skipped: $root is not a git work tree"; exit 77; }
[[ -f .clang-format ]] || { echo "FAIL: $root/.clang-format is missing"; exit 1; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
[[ ${#files[@]} -gt 0 ]] || { echo "FAIL: git tracks no *.cpp, *.h or *.c file in $root"; exit 1; }
flagged=0
for file in "${files[@]}"; do
    [[ -f $file ]] || continue  # removed from the work tree, not yet from the index
    if ! report=$(clang-format --style=file --dry-run -Werror "$file" 2>&1); then
        places=$(grep -c 'code should be clang-formatted' <<<"$report")
        # A failure that is not a layout difference (a file clang-format cannot read) is shown whole.
        if [[ $places -eq 0 ]]; then
            echo "FAIL: clang-format could not check $file: $report"
        else
            echo "FAIL: $file: $places places differ from .clang-format"
        fi
        flagged=$((flagged + 1))
    fi
done
if [[ $flagged -gt 0 ]]; then
    echo "$flagged of ${#files[@]} files do not keep .clang-format ($(clang-format --version)); run clang-format -i on them"
    exit 1
fi
echo "ok: the ${#files[@]} C++ and C files keep .clang-format ($(clang-format --version))"
