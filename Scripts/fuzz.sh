#!/usr/bin/env bash
# Builds fuzzers and their seed program in the clang fuzz build (<main build folder>-fuzz) and runs
# each from freshly written seeds. The extra suites run them for a few seconds; run it by hand for
# longer runs, with TESKU_FUZZ_CORPUS=<folder> to keep what the fuzzers found between runs.
# Usage: Scripts/fuzz.sh <main build folder> <seconds per fuzzer> <seed program> <fuzzer>...
set -euo pipefail
cd "$(dirname "$0")/.."
Main="${1:?main build folder}"
Build="$Main-fuzz"
Seconds="${2:?seconds per fuzzer}"
Seeds="${3:?seed program}"
shift 3
bash Scripts/fuzz-build.sh "$Main" "$Seeds" "$@"
Work="$(mktemp -d)"
trap 'rm -rf "$Work"' EXIT
"$Build/bin/$Seeds" "$Work/seeds"
Corpus="${TESKU_FUZZ_CORPUS:-$Work/corpus}"
Failed=0
for Fuzzer in "$@"; do
	mkdir -p "$Corpus/$Fuzzer" "$Work/seeds/$Fuzzer"
	echo "== $Fuzzer for ${Seconds}s"
	# The suppressions cover system libraries only; a fault of our own still fails the run.
	if ! LSAN_OPTIONS="suppressions=$PWD/Tests/Sanitizers/lsan.supp" UBSAN_OPTIONS="suppressions=$PWD/Tests/Sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1" \
		"$Build/bin/$Fuzzer" -max_total_time="$Seconds" \
		-max_len=65536 -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 -artifact_prefix="$Work/" \
		"$Corpus/$Fuzzer" "$Work/seeds/$Fuzzer" > "$Work/$Fuzzer.log" 2>&1; then
		Failed=$((Failed + 1))
		tail -n 60 "$Work/$Fuzzer.log"
		for Artifact in "$Work"/crash-* "$Work"/leak-* "$Work"/timeout-* "$Work"/oom-*; do
			[ -f "$Artifact" ] && { echo "input (base64): $(base64 -w0 "$Artifact")"; rm -f "$Artifact"; }
		done
	else
		grep -E '^(#[0-9]+.*DONE|stat::(number_of_executed_units|peak_rss_mb))' "$Work/$Fuzzer.log" || true
	fi
done
echo "fuzzers: $(($# - Failed)) passed, $Failed failed"
[ "$Failed" -eq 0 ]
