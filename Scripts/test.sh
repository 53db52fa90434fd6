#!/usr/bin/env bash
# Sets up, builds and runs every test, then prints the time of each phase and the slowest
# translation units of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
source Scripts/phases.sh
BUILD_DIR="${TESKU_BUILD_DIR:-build}"
NinjaLogFrom=1
Finished=0

# The closing report only prints: nothing in it may change the command's exit status.
report() {
	local Status=$?
	set +e
	# A GCC build still running beside a suite that failed is let finish, so nothing writes into
	# its folder after the command has ended.
	[ -z "${GccLock:-}" ] || flock "$GccLock" true
	phase_report
	phase_cost_per_lines
	phase_slowest_units "$BUILD_DIR" "$NinjaLogFrom"
	[ "$Finished" -eq 1 ] || echo "The test command stopped early."
	phase_count_line
	exit "$Status"
}
trap report EXIT

phase_run set-up bash Scripts/setup.sh
# Cheap, so first: no two folders of the editor module include each other.
if phase_run "folder includes" bash Scripts/check-rooms.sh --quiet; then
	PhasePassed=$((PhasePassed + 1))
else
	PhaseFailed=$((PhaseFailed + 1))
	exit 1
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
	# clang compiles this tree with about a quarter less CPU than GCC (GCC instantiates the
	# precompiled headers' templates again in every unit); unoptimised test code halves the test
	# binaries' compile time again, while the modules they test keep -O1. The modules inline only
	# small functions (the inliner's threshold of -Oz): the editor's units compile in about a
	# quarter less CPU, most of which went into optimising the large inlined widget builders.
	phase_run configure env CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESKU_CODE_FLAGS="-O1 -g1 -mllvm -inline-threshold=25" -DTESKU_TEST_OPTIMIZATION=-O0
fi
if [ -f "$BUILD_DIR/.ninja_log" ]; then NinjaLogFrom=$(( $(wc -l < "$BUILD_DIR/.ninja_log") + 1 )); fi
phase_run build bash Scripts/build.sh

# What git sees in the checkout before the tests (the build's own outputs are ignored or made by
# now), so the tests are held to leaving it as they found it.
CheckoutBefore="$(mktemp)"
checkout_state() { git status --porcelain --untracked-files=all 2>/dev/null | LC_ALL=C sort; }
checkout_state > "$CheckoutBefore"

CtestLog="$(mktemp)"
CtestStatus=0
# The suites spend most of their time waiting on sockets, child processes and the engine loop
# (about a sixth of their run is CPU), so four run per core, up to sixteen: on two cores that
# takes the phase from the sum of the suites' times over two to about their CPU time over two.
TestJobs=$(( $(nproc) * 4 ))
[ "$TestJobs" -le 16 ] || TestJobs=16
phase_run tests bash -c 'set -o pipefail; ctest --test-dir "$1" --output-on-failure --parallel "$3" --timeout 900 | tee "$2"' \
	ctest "$BUILD_DIR" "$CtestLog" "$TestJobs" || CtestStatus=$?
phase_add_ctest "$CtestLog"
rm -f "$CtestLog"
[ "$CtestStatus" -eq 0 ] || exit "$CtestStatus"

# Every fuzzer in one build before the suites that run them (each suite's own build then finds
# them made): one build keeps every core busy to its end, where one per suite left cores idle at
# the end of each.
if compgen -G "Tests/*Fuzz/run-extra.sh" > /dev/null; then
	phase_run "fuzz build" bash Scripts/fuzz-build.sh "$BUILD_DIR" TeskuFuzzers
fi
# The README's by-hand build with GCC, the other compiler a user builds with: GCC's driver links
# differently (it drops libraries nothing calls into unless told otherwise), so the suites that
# check module registration run in it too. Only those: the whole tree with GCC would take longer
# than the rest of the test command together. It only compiles, so it runs beside the extra
# suites, which leave a core idle most of the time (a fuzzer runs on one; the Node.js suites mostly
# wait), at a lower priority so that they keep theirs; its phase below waits for it.
GccBuildDir="${TESKU_GCC_BUILD_DIR:-$BUILD_DIR-gcc}"
GccTargets=(Tests_Core Tests_Core_Math Tests_Projects)
GccLog="$(mktemp)"
GccOutcome="$(mktemp)"
GccLock="$(mktemp)"
gcc_build() {
	if [ ! -f "$GccBuildDir/build.ninja" ]; then
		env CC=gcc CXX=g++ cmake -S . -B "$GccBuildDir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESKU_BENCHMARKS=OFF > /dev/null || return
	fi
	cmake --build "$GccBuildDir" --parallel "$(nproc)" --target "${GccTargets[@]}"
}
# Writes the build's exit status and CPU seconds for its phase. This shell never reaps the job
# (the subshell that starts it ends at once), so its CPU time is not counted in whichever phase
# runs when it ends.
gcc_build_job() {
	local Status=0
	renice -n 10 "$BASHPID" > /dev/null || true
	PhaseTimesFile="$(mktemp)"
	gcc_build || Status=$?
	phase_children_cpu
	rm -f "$PhaseTimesFile"
	echo "$Status $PhaseCpuNow" > "$GccOutcome"
}
# The job holds the lock on GccLock until it ends, so taking the lock waits for it.
( exec 9> "$GccLock"; flock 9; gcc_build_job > "$GccLog" 2>&1 & )
gcc_build_phase() {
	local Name="gcc build (beside the extras; wall: the wait)" Start Status="" Cpu="" Wall
	Start="$(phase_now)"
	echo "== $Name"
	flock "$GccLock" true
	read -r Status Cpu < "$GccOutcome" || true
	cat "$GccLog"
	rm -f "$GccLog" "$GccOutcome" "$GccLock"
	GccLock=""
	Wall="$(awk -v a="$Start" -v b="$(phase_now)" 'BEGIN { printf "%.1f", b - a }')"
	if [ "${Status:-1}" -eq 0 ]; then
		phase_add "$Name" "$Wall" "${Cpu:--}" ok
	else
		phase_add "$Name" "$Wall" "${Cpu:--}" "failed (${Status:-unknown})"
		return 1
	fi
}
for suite in Tests/*/run-extra.sh; do
	[ -f "$suite" ] || continue
	if phase_run "extra $(dirname "$suite")" bash "$suite" "$BUILD_DIR"; then
		PhasePassed=$((PhasePassed + 1))
	else
		PhaseFailed=$((PhaseFailed + 1))
		exit 1
	fi
done
gcc_build_phase
CtestLog="$(mktemp)"
CtestStatus=0
phase_run "gcc tests" bash -c 'set -o pipefail; ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" --timeout 900 -R "$2" | tee "$3"' \
	ctest "$GccBuildDir" "^($(IFS='|'; echo "${GccTargets[*]}"))\$" "$CtestLog" || CtestStatus=$?
phase_add_ctest "$CtestLog" " (gcc)"
rm -f "$CtestLog"
[ "$CtestStatus" -eq 0 ] || exit "$CtestStatus"

# Tests write only under their own temporary folders and the build folder: anything new that git
# sees (files .gitignore does not ignore, or a changed tracked file) was left by a test.
checkout_clean() {
	local After New
	After="$(mktemp)"
	checkout_state > "$After"
	New="$(LC_ALL=C comm -13 "$CheckoutBefore" "$After")"
	rm -f "$After"
	[ -z "$New" ] && return 0
	echo "The tests left these in the checkout (git status --porcelain):"
	echo "$New"
	return 1
}
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
	if phase_run "checkout clean" checkout_clean; then
		PhasePassed=$((PhasePassed + 1))
	else
		PhaseFailed=$((PhaseFailed + 1))
		exit 1
	fi
fi
rm -f "$CheckoutBefore"
Finished=1
