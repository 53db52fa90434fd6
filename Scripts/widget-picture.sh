#!/usr/bin/env bash
# Turns a widget snapshot page (FWidgetSnapshot::SaveHtml) into a PNG with Debian's headless
# Chromium, for people to look at. A developer tool: nothing depends on it.
#   Scripts/widget-picture.sh window.html [window.png] [width height]
set -euo pipefail

if [ "$#" -lt 1 ]; then
	echo "usage: $0 page.html [picture.png] [width height]" >&2
	exit 2
fi
page="$(realpath "$1")"
picture="${2:-${page%.html}.png}"
width="${3:-}"
height="${4:-}"

browser=""
for candidate in chromium chromium-browser google-chrome; do
	if command -v "$candidate" >/dev/null 2>&1; then
		browser="$candidate"
		break
	fi
done
if [ -z "$browser" ]; then
	echo "No Chromium found: install Debian's package with 'sudo apt-get install chromium'." >&2
	exit 1
fi

# The window's size is in the page (#window); read it when none was given.
if [ -z "$width" ] || [ -z "$height" ]; then
	size="$(grep -o '#window{[^}]*}' "$page" | grep -o 'width:[0-9]*px;height:[0-9]*px' | head -1 || true)"
	width="$(echo "$size" | sed -n 's/width:\([0-9]*\)px.*/\1/p')"
	height="$(echo "$size" | sed -n 's/.*height:\([0-9]*\)px/\1/p')"
fi
width="${width:-800}"
height="${height:-600}"

"$browser" --headless --disable-gpu --no-sandbox --hide-scrollbars --allow-file-access-from-files \
	--window-size="${width},${height}" --screenshot="$(realpath -m "$picture")" "file://${page}" >/dev/null 2>&1
echo "$picture"
