#!/usr/bin/env bash
# The balance command on level 1 with the sharp bot: a 100% row, and a report
# whose table is rewritten between its markers while other text is kept; then
# the three player models in one table with their plot.
# Usage: balance_run.sh BIN_DIR OUT_DIR
set -uo pipefail
bin="$1"
out="$2"
rm -rf "$out" && mkdir -p "$out"
report="$out/b.md"
fail() { echo "FAIL: $*"; exit 1; }

"$bin/marble-vortex-tool" balance --seeds 2 --levels 1 --aim 0 --wait 0 --jobs 2 --out "$report" >"$out/first.txt" 2>&1 ||
  fail "balance exited with $? ($(tail -n 5 "$out/first.txt"))"
grep -E '^\|? *1 *\|.*100' "$out/first.txt" >/dev/null || grep -E '\b1\b.*100%' "$out/first.txt" >/dev/null ||
  fail "no 100% row for level 1: $(cat "$out/first.txt")"
grep -q '<!-- balance table: begin -->' "$report" || fail "the report lacks its begin marker"
grep -q '<!-- balance table: end -->' "$report" || fail "the report lacks its end marker"

printf 'A note written by hand.\n' >>"$report"
"$bin/marble-vortex-tool" balance --seeds 2 --levels 1 --aim 0 --wait 0 --jobs 2 --out "$report" >"$out/second.txt" 2>&1 ||
  fail "the second balance run exited with $?"
grep -q 'A note written by hand.' "$report" || fail "the second run lost the text outside the markers"

# The three player models in one table, with the plot beside the report.
"$bin/marble-vortex-tool" balance --seeds 1 --levels 1 --jobs 3 --out "$report" --plot "$out/plot.png" \
  >"$out/models.txt" 2>&1 || fail "the three-model run exited with $? ($(tail -n 5 "$out/models.txt"))"
grep -q '| sharp | skilled | casual |' "$report" || fail "no win-rate column per model: $(grep '^| level' "$report")"
grep -q '](plot.png)' "$report" || fail "the report does not show the plot"
[ "$(head -c 8 "$out/plot.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "the plot is not a PNG"
grep -q 'A note written by hand.' "$report" || fail "the three-model run lost the text outside the markers"
echo "PASS"
