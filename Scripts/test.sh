#!/usr/bin/env bash
# Sets up, builds and runs every test, then prints the time of each phase and the slowest
# translation units of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
source Scripts/phases.sh
BUILD_DIR="${TESKU_BUILD_DIR:-build}"
NinjaLogFrom=1
Finished=0

report() {
	phase_report
	phase_cost_per_lines
	phase_slowest_units "$BUILD_DIR" "$NinjaLogFrom"
	[ "$Finished" -eq 1 ] || echo "The test command stopped early."
	phase_count_line
}
trap report EXIT

phase_run set-up bash Scripts/setup.sh
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
	# clang compiles this tree with about a quarter less CPU than GCC (GCC instantiates the
	# precompiled headers' templates again in every unit); unoptimised test code halves the test
	# binaries' compile time again, while the modules they test keep -O1.
	phase_run configure env CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESKU_CODE_FLAGS="-O1 -g1" -DTESKU_TEST_OPTIMIZATION=-O0
fi
if [ -f "$BUILD_DIR/.ninja_log" ]; then NinjaLogFrom=$(( $(wc -l < "$BUILD_DIR/.ninja_log") + 1 )); fi
phase_run build bash Scripts/build.sh

CtestLog="$(mktemp)"
CtestStatus=0
phase_run tests bash -c 'set -o pipefail; ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" --timeout 900 | tee "$2"' \
	ctest "$BUILD_DIR" "$CtestLog" || CtestStatus=$?
phase_add_ctest "$CtestLog"
rm -f "$CtestLog"
[ "$CtestStatus" -eq 0 ] || exit "$CtestStatus"

for suite in Tests/*/run-extra.sh; do
	[ -f "$suite" ] || continue
	if phase_run "extra $(dirname "$suite")" bash "$suite" "$BUILD_DIR"; then
		PhasePassed=$((PhasePassed + 1))
	else
		PhaseFailed=$((PhaseFailed + 1))
		exit 1
	fi
done
Finished=1
