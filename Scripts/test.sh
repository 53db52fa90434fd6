#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Scripts/setup.sh
bash Scripts/build.sh
BUILD_DIR="${TESKU_BUILD_DIR:-build}"
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 900
for suite in Tests/*/run-extra.sh; do
	[ -f "$suite" ] || continue
	echo "== $suite"
	bash "$suite" "$BUILD_DIR"
done
