# Phase timing for the scripts: phase_run NAME COMMAND... runs a phase and records its wall time
# and the CPU time (user + system) of the processes it ran; phase_report prints them all, then
# the slowest translation units of the build from ninja's log. Sourced, not run.

PhaseNames=()
PhaseWall=()
PhaseCpu=()
PhaseState=()
PhaseTimesFile="$(mktemp)"
# Test binaries and extra suites that passed and failed, for the closing count.
PhasePassed=0
PhaseFailed=0

# Sets PhaseCpuNow to the CPU seconds used so far by this shell's finished children. Not called
# in $(...): the builtin must run in this shell, not in a subshell that has no children yet.
phase_children_cpu() {
	times > "$PhaseTimesFile"
	PhaseCpuNow="$(tail -n 1 "$PhaseTimesFile" | awk '{
		total = 0
		for (i = 1; i <= 2; i++) { split($i, part, "m"); sub("s", "", part[2]); total += part[1] * 60 + part[2] }
		printf "%.1f", total }')"
}

phase_now() { date +%s.%N; }

# Records a phase measured elsewhere (a test binary timed by ctest): NAME WALL [CPU] [STATE].
phase_add() {
	PhaseNames+=("$1")
	PhaseWall+=("$2")
	PhaseCpu+=("${3:--}")
	PhaseState+=("${4:-ok}")
}

phase_run() {
	local Name="$1"
	shift
	local Start StartCpu Status=0
	Start="$(phase_now)"
	phase_children_cpu
	StartCpu="$PhaseCpuNow"
	echo "== $Name"
	"$@" || Status=$?
	local Wall Cpu
	phase_children_cpu
	Wall="$(awk -v a="$Start" -v b="$(phase_now)" 'BEGIN { printf "%.1f", b - a }')"
	Cpu="$(awk -v a="$StartCpu" -v b="$PhaseCpuNow" 'BEGIN { printf "%.1f", b - a }')"
	if [ "$Status" -eq 0 ]; then phase_add "$Name" "$Wall" "$Cpu" ok; else phase_add "$Name" "$Wall" "$Cpu" "failed ($Status)"; fi
	return "$Status"
}

# The ctest lines "  3/20 Test  #3: Tests_Core ....   Passed    2.34 sec" as phases, each name
# followed by the suffix given (the configuration, where there are two).
phase_add_ctest() {
	local Line Name Wall State Suffix="${2:-}"
	while IFS= read -r Line; do
		[[ "$Line" =~ Test[[:space:]]+#[0-9]+:[[:space:]]+([^[:space:]]+)[[:space:].]+(\*\*\*)?([A-Za-z]+).*[[:space:]]([0-9.]+)[[:space:]]sec ]] || continue
		Name="${BASH_REMATCH[1]}"
		State="${BASH_REMATCH[3]}"
		Wall="${BASH_REMATCH[4]}"
		if [ "$State" = "Passed" ]; then
			State=ok
			PhasePassed=$((PhasePassed + 1))
		else
			PhaseFailed=$((PhaseFailed + 1))
		fi
		phase_add "  $Name$Suffix" "$Wall" "-" "$State"
	done < "$1"
}

# The ten slowest compiles in ninja's log, from line FromLine on (the entries of this build).
phase_slowest_units() {
	local Log="$1/.ninja_log" FromLine="${2:-1}"
	[ -f "$Log" ] || return 0
	if [ "$(wc -l < "$Log")" -lt "$FromLine" ]; then FromLine=1; fi
	echo "Ten slowest translation units of the build (wall seconds):"
	tail -n +"$FromLine" "$Log" | awk -F '\t' '!/^#/ && ($4 ~ /\.o$/ || $4 ~ /\.gch$/) { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' \
		| sort -rn | awk 'NR <= 10'
	# awk reads to the end where head would stop early: under pipefail an early reader's exit
	# kills sort with SIGPIPE and fails the report.
}

phase_report() {
	echo
	echo "Phase times (wall and CPU seconds; CPU is user + system of the phase's processes):"
	printf '  %-46s %9s %9s  %s\n' phase wall cpu result
	local Index
	for Index in "${!PhaseNames[@]}"; do
		printf '  %-46s %9s %9s  %s\n' "${PhaseNames[$Index]}" "${PhaseWall[$Index]}" "${PhaseCpu[$Index]}" "${PhaseState[$Index]}"
	done
	rm -f "$PhaseTimesFile"
}

# The build's CPU seconds per 1,000 lines of the tree's C++ sources, the figure later changes are
# compared against (it holds across machines better than wall time on a shared one).
phase_cost_per_lines() {
	local Index Cpu="" Lines
	for Index in "${!PhaseNames[@]}"; do
		[ "${PhaseNames[$Index]}" = build ] && Cpu="${PhaseCpu[$Index]}"
	done
	[ -n "$Cpu" ] && [ "$Cpu" != "-" ] || return 0
	# Outside a git checkout there is nothing to count; the report goes on without the figure.
	Lines="$(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cxx' '*.cc' 2>/dev/null | xargs -0 -r cat 2>/dev/null | wc -l || true)"
	[ "${Lines:-0}" -gt 0 ] || return 0
	awk -v cpu="$Cpu" -v lines="$Lines" 'BEGIN { printf "Build CPU per 1,000 source lines: %.1f s (%d lines of C++)\n", cpu / (lines / 1000), lines }'
}

# The closing line: how many test binaries and extra suites passed and failed.
phase_count_line() {
	echo "tests: $PhasePassed passed, $PhaseFailed failed"
}
