#!/usr/bin/env bash
# Builds the plug-in's recipe content (Content/Recipes, kept out of git): TeskuRecipeSources writes
# synthetic waves, decal images and a manifest into the build folder, and the command-line editor's
# TeskuBuildRecipeContent commandlet turns them into /Tesku/Recipes packages and the range map. The
# build runs it after the programs (the TeskuRecipeContent target); it builds again only when one
# of the two programs or a module library is newer than the last build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${TESKU_BUILD_DIR:-build}}"
Sources="$(cd "$BUILD_DIR" && pwd)/RecipeSources"
Stamp="Content/Recipes/.built"

# The module libraries only: the tests' own libraries beside them make no content.
if [ -f "$Stamp" ] && [ -z "$(find "$BUILD_DIR/bin/TeskuRecipeSources" "$BUILD_DIR/bin/UnrealEditor-Cmd" "$BUILD_DIR"/lib/*.so -newer "$Stamp" -print -quit)" ]; then
	exit 0
fi
# Built whole each time, so nothing of an earlier generator's content lingers.
rm -rf Content/Recipes
"$BUILD_DIR/bin/TeskuRecipeSources" "$Sources"
"$BUILD_DIR/bin/UnrealEditor-Cmd" -project="$PWD/SampleProject" -run=TeskuBuildRecipeContent source="$Sources" > "$BUILD_DIR/recipe-content.log" 2>&1 || {
	tail -n 20 "$BUILD_DIR/recipe-content.log"
	echo "The recipe content could not be built; the whole log is in $BUILD_DIR/recipe-content.log." >&2
	exit 1
}
touch "$Stamp"
echo "Built the recipe content into Content/Recipes."
