#!/usr/bin/env bash
# Configures the clang fuzz build (<main build folder>-fuzz) if needed and builds the given targets
# in it. The modules the fuzzers link but feed nothing to come from the main build, compiled once;
# a main build with sanitizers of its own cannot lend them, and the fuzz build compiles them itself.
# Usage: Scripts/fuzz-build.sh <main build folder> <target>... (TeskuFuzzers: every fuzzer and seed program)
set -euo pipefail
cd "$(dirname "$0")/.."
Main="${1:?main build folder}"
Build="$Main-fuzz"
shift
Reuse=""
if [ -f "$Main/CMakeCache.txt" ] && ! grep -Eq '^TESKU_SANITIZE:[A-Z]+=.+$' "$Main/CMakeCache.txt"; then
	Reuse="$(realpath "$Main")"
fi
# Unoptimised by default: the sanitizers' checks and reports are the same, and the instrumented
# modules compile in about half the CPU time of -O1, while the suites run each fuzzer for a fixed few
# seconds, so slower inputs cost no time, only some of the inputs tried. Long runs by hand try about
# twice the inputs a second with TESKU_FUZZ_FLAGS="-O1 -g1".
Flags="${TESKU_FUZZ_FLAGS:--O0 -g1}"
if [ ! -f "$Build/build.ninja" ] || ! grep -qxF "TESKU_FUZZ_REUSE_BUILD:PATH=$Reuse" "$Build/CMakeCache.txt" \
	|| ! grep -qxF "TESKU_CODE_FLAGS:STRING=$Flags" "$Build/CMakeCache.txt"; then
	cmake -S . -B "$Build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESKU_CODE_FLAGS="$Flags" -DTESKU_FUZZERS=ON -DTESKU_BENCHMARKS=OFF \
		-DTESKU_FUZZ_REUSE_BUILD="$Reuse" > /dev/null
fi
# One job more than the cores, so that a job waiting on the disk or a link leaves no core idle.
ninja -C "$Build" -j "${TESKU_FUZZ_JOBS:-$(( $(nproc) + 1 ))}" "$@" > /dev/null
