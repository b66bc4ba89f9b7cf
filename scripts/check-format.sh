#!/usr/bin/env bash
# Checks that every C++ source of the tree is formatted as the project's
# .clang-format says (clang-format-14). Lists the files that differ and exits
# 1 when there is one; exits 0 when all are formatted.
#
#   scripts/check-format.sh            check the whole tree
#   scripts/check-format.sh FILE...    check these files only
#   scripts/check-format.sh --apply    format the whole tree in place
#
# The files are the tracked *.cpp and *.h files (git ls-files); outside a git
# checkout, those found under the source folders. The layering test's fixture
# tree is left as it is: its expected results name lines and include orders.
# scripts/run-tests.sh runs
# the check as a stage before the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

formatter=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null; then
  echo "check-format: $formatter is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

apply=0
if [ "${1:-}" = "--apply" ]; then
  apply=1
  shift
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
if [ "$#" -gt 0 ]; then
  # Files named by the caller, relative to the caller's folder.
  printf '%s\n' "$@" > "$list"
else
  cd "$root"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h' ':!tests/layering/fixtures/*' | tr '\0' '\n' > "$list"
  else
    find TovrinEngine game platform publisher_sdk tools tests fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) \
      -not -path 'tests/layering/fixtures/*' | sort > "$list"
  fi
fi
while IFS= read -r file; do
  if [ ! -f "$file" ]; then
    echo "check-format: $file: no such file" >&2
    exit 2
  fi
done < "$list"
# The project's style, wherever the files are.
style="file:$root/.clang-format"

if [ "$apply" = 1 ]; then
  tr '\n' '\0' < "$list" | xargs -0 -r -n 32 -P "$(nproc)" "$formatter" -i "--style=$style"
  echo "check-format: formatted $(wc -l < "$list") files"
  exit 0
fi

# Batches of files per call; the formatter names each file that differs in a
# "code should be clang-formatted" diagnostic (--dry-run). Each batch reduces
# its diagnostics to file names itself, so parallel batches write only short
# whole lines.
differ=$(tr '\n' '\0' < "$list" | xargs -0 -r -n 64 -P "$(nproc)" sh -c \
  'style=$1; shift; "$0" "--style=$style" --dry-run --ferror-limit=1 "$@" 2>&1 |
     sed -n "s/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p" | sort -u' "$formatter" "$style" |
  sort -u)
if [ -n "$differ" ]; then
  echo "check-format: these files differ from .clang-format ($formatter); scripts/check-format.sh --apply formats them:"
  echo "$differ" | sed 's/^/  /'
  echo "check-format: $(echo "$differ" | wc -l) of $(wc -l < "$list") files differ"
  exit 1
fi
echo "check-format: all $(wc -l < "$list") files are formatted"
