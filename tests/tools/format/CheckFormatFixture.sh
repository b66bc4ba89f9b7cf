#!/usr/bin/env bash
# scripts/check-format.sh against files of a temporary folder: a formatted
# file passes, an unformatted one fails the check and is the only one listed,
# a missing file is an error (never a pass), and --apply formats in place so
# the check passes afterwards.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

printf 'int Add(int a, int b)\n{\n    return a + b;\n}\n' > Formatted.cpp
printf 'int  Add( int a,int b ) { return a+b; }\n' > Unformatted.cpp
cp Unformatted.cpp ToApply.cpp

fail() {
  echo "CheckFormatFixture: $*"
  exit 1
}

bash "$check" Formatted.cpp > out.txt || fail "a formatted file fails the check: $(cat out.txt)"

status=0
bash "$check" Formatted.cpp Unformatted.cpp > out.txt || status=$?
[ "$status" -eq 1 ] || fail "an unformatted file gives status $status, not 1"
grep -qx "  Unformatted.cpp" out.txt || fail "the unformatted file is not listed: $(cat out.txt)"
! grep -q "Formatted.cpp$" <(grep -v Unformatted out.txt) || fail "the formatted file is listed: $(cat out.txt)"

status=0
bash "$check" Formatted.cpp Missing.cpp > out.txt 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a missing file gives status $status, not 2"

bash "$check" --apply ToApply.cpp > /dev/null
cmp -s ToApply.cpp Formatted.cpp || fail "--apply did not format the file: $(cat ToApply.cpp)"
bash "$check" ToApply.cpp > /dev/null || fail "the check fails after --apply"
echo "CheckFormatFixture: passed"
