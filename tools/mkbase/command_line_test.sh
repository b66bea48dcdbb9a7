#!/bin/sh
# mkbase's command line: --help answers with the usage and makes nothing; a
# number it cannot read, or an option before DIR, is refused and makes
# nothing; a good one makes the base.
#   command_line_test.sh MKBASE
set -u
mkbase=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelko-mkbase.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
fail() { echo "mkbase: $*" >&2; exit 1; }
"$mkbase" --help > help.txt || fail "--help did not end with 0"
grep -q '^usage: mkbase DIR' help.txt || fail "--help gave no usage"
[ ! -e ./--help ] || fail "--help made a directory"
"$mkbase" base --help > /dev/null || fail "DIR --help did not end with 0"
[ ! -e base ] || fail "DIR --help made the base"
for bad in "base --messages abc" "base --messages 12x" "base --messages -1" "base --seed" "base --internet-share 2" \
           "--messages 5 base"; do
  # shellcheck disable=SC2086
  if "$mkbase" $bad > /dev/null 2> err.txt; then fail "\"$bad\" was not refused"; fi
  grep -q '^usage: mkbase DIR' err.txt || fail "\"$bad\": no usage on standard error"
  [ ! -e base ] || fail "\"$bad\" made a base"
done
"$mkbase" short --messages 12 --short-texts > /dev/null && [ -s short/MSG.BBS ] || fail "--short-texts made no base"
"$mkbase" rare --messages 12 --rare-fields --no-sample > /dev/null && grep -q 'X-Field-' rare/MSG.BBS ||
  fail "--rare-fields made no base of rare fields"
"$mkbase" base --messages 12 > out.txt || fail "a good command line failed"
grep -q '^12 messages' out.txt || fail "not 12 messages: $(cat out.txt)"
