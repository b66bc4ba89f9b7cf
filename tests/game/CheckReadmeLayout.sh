#!/usr/bin/env bash
# The README's layout table against the tree: CheckReadmeLayout.sh <source
# folder>. Every folder the table names exists, and every folder at the top
# of the checkout and of TovrinEngine/ is in the table.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
readme=$source_dir/README.md
listed=$(awk '/^## Layout/ { inside = 1; next } inside && /^## / { exit }
  inside && /^\| `/ { split($0, cell, "|"); print cell[2] }' "$readme" | grep -o '`[^`]*`' | tr -d '`' | sed 's#/$##')
[ -n "$listed" ] || { echo "the README has no layout table under \"## Layout\""; exit 1; }
status=0
for folder in $listed; do
  [ -d "$source_dir/$folder" ] || { echo "the README's layout table names $folder/, which is not in the tree"; status=1; }
done
# The tree's folders: those git tracks files in (a run's frames or a build
# folder are not the tree's), or every folder outside a git checkout.
cd "$source_dir"
if git rev-parse --git-dir > /dev/null 2>&1; then
  folders=$(git ls-files | awk -F/ 'NF > 1 { print $1 } NF > 2 && $1 == "TovrinEngine" { print $1 "/" $2 }' | sort -u)
else
  folders=$(for folder in */ .ci/ TovrinEngine/*/; do echo "${folder%/}"; done | grep -v '^build')
fi
for folder in $folders; do
  grep -qxF "$folder" <<< "$listed" || { echo "$folder/ is not in the README's layout table"; status=1; }
done
[ "$status" -eq 0 ] && echo "the README's layout table names every folder of the tree ($(wc -w <<< "$listed") folders)"
exit $status
