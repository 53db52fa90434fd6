#!/usr/bin/env bash
# Prints which folders of the editor module include which (with the number of include lines) and
# fails when two folders include each other, so every room depends one way on the rooms below it.
# Usage: check-rooms.sh [--quiet] [module's Private folder]   (--quiet: only what fails)
set -euo pipefail
cd "$(dirname "$0")/.."
Quiet=0
if [ "${1:-}" = --quiet ]; then Quiet=1; shift; fi
Root="${1:-Source/TeskuEditor/Private}"

# Pairs that may include each other, "A B" with A before B in byte order, each with its reason.
Allowed=(
	# The module's file starts every room; open_tesku_tab and the menus open the tabs it
	# registers, by the ids it declares.
	". Commands"
	". Integration"
	# Commands holds both the helpers every tool shares (TeskuCommandHelpers.h,
	# TeskuControlTools.h) and the tools that call into these rooms, which use the helpers.
	"Commands Modelling"
	"Commands Place"
	"Commands Texture"
	# The UV tools check their input with the export's UV validation, and the export prepares UVs
	# with the modelling's unwrap.
	"Export Modelling"
	# Looks are made of the import's materials and textures, and the import names the looks and
	# fingerprints the materials it makes with the texture room's rules.
	"Import Texture"
	# Applying a look goes through the look operations, and those start from the baseline
	# materials of the texture room.
	"Looks Texture"
)

# The rooms below the editor's interface include nothing of it (UI/...), but for these files: the
# module's file builds the tabs, open_tesku_tab opens the panels, and ui_locate and ui_list answer
# with the kit's control ids. Integration is what the plug-in adds to the editor's own windows,
# made of the interface's parts, so the interface includes nothing of Integration (the two would
# otherwise close a loop through the panels that the pair check below does not see).
BelowInterface=(. Batch Commands Export Generate History Import Looks Mesh Modelling Notices Place Scene Search SimReady Tags Texture Thumbnails Validation)
InterfaceAllowed=(TeskuEditorModule.cpp Commands/TeskuOpenTabTool.cpp Commands/TeskuUiToolOps.h)

# One "from to" line per include of a file of the module by a file of another folder of it. An
# include names a file of the module when the file exists under the Private folder, or in a folder
# of the module's Public folder (Public/Import/X.h belongs to the room Import); anything else
# (another module's public header, the engine's) is not part of the graph. Files at the top of the
# Private folder are the folder "."; those at the top of Public are what other modules call and
# belong to no room.
Edges="$(
	cd "$Root"
	find . -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | LC_ALL=C sort -z | xargs -0 awk '
		match($0, /^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"/) {
			Included = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", Included); sub(/"$/, "", Included)
			File = FILENAME; sub(/^\.\//, "", File)
			print File, Included
		}' | while read -r File Included; do
		case "$Included" in */*) [ -f "$Included" ] || [ -f "../Public/$Included" ] || continue ;; *) [ -f "$Included" ] || continue ;; esac
		From="${File%/*}"; [ "$From" != "$File" ] || From=.
		To="${Included%/*}"; [ "$To" != "$Included" ] || To=.
		[ "$From" = "$To" ] || echo "$From $To $File"
	done
)"

[ "$Quiet" -eq 1 ] || echo "Includes between the folders of $Root (count, from, to):"
if [ "$Quiet" -eq 0 ] && [ -n "$Edges" ]; then
	echo "$Edges" | awk '{ print $1, $2 }' | LC_ALL=C sort | uniq -c | awk '{ printf "  %5d  %-24s -> %s\n", $1, $2, $3 }'
fi

Failed=0
while read -r From To File; do
	[ -n "$From" ] || continue
	case "$From/$To" in
	UI/Integration|UI/*/Integration)
		echo "$File (in the interface's $From) includes $To, which is built of the interface"
		Failed=1
		continue
		;;
	esac
	case "$To" in UI|UI/*) ;; *) continue ;; esac
	printf '%s\n' "${BelowInterface[@]}" | grep -qxF "${From%%/*}" || continue
	printf '%s\n' "${InterfaceAllowed[@]}" | grep -qxF "$File" && continue
	echo "$File (in $From, below the interface) includes the interface's $To"
	Failed=1
done <<< "$Edges"
while read -r A B; do
	[ -n "$A" ] || continue
	if printf '%s\n' "${Allowed[@]+"${Allowed[@]}"}" | grep -qxF "$A $B"; then
		[ "$Quiet" -eq 1 ] || echo "allowed both ways: $A <-> $B"
		continue
	fi
	echo "These folders include each other: $A <-> $B"
	echo "$Edges" | awk -v a="$A" -v b="$B" '($1 == a && $2 == b) || ($1 == b && $2 == a) { print "    " $3 " -> " $2 }' | LC_ALL=C sort -u
	Failed=1
done < <(echo "$Edges" | awk '{ print $1, $2 }' | LC_ALL=C sort -u | awk '$1 < $2 { Seen[$1 " " $2] = Seen[$1 " " $2] + 1 } $1 > $2 { Seen[$2 " " $1] = Seen[$2 " " $1] + 2 } END { for (Pair in Seen) if (Seen[Pair] == 3) print Pair }' | LC_ALL=C sort)
exit "$Failed"
