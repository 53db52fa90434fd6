#!/usr/bin/env bash
# Turns widget snapshot pages (FWidgetSnapshot::SaveHtml; the UI tests write one per panel into
# TESKU_SNAPSHOT_DIR) into PNGs with Debian's headless Chromium, for people to look at. A
# developer tool: nothing depends on it.
#   Scripts/widget-picture.sh FOLDER            every page in the folder, each PNG beside its page
#   Scripts/widget-picture.sh PAGE.html...      those pages, each PNG beside its page
#   Scripts/widget-picture.sh PAGE.html OUT.png [WIDTH HEIGHT]
# The picture is the page's window at its own size (read from the page), whole even when the
# window is small: the browser shoots a taller view and the picture is cut back to the window.
set -euo pipefail

if [ "$#" -lt 1 ]; then
	echo "usage: $0 FOLDER | PAGE.html... | PAGE.html OUT.png [WIDTH HEIGHT]" >&2
	exit 2
fi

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

# Some builds of the browser will not make a view below a minimum height; shoot at least this tall.
shot_floor=600

# Cuts a PNG back to its top-left WIDTH x HEIGHT (8-bit RGB or RGBA, as the browser writes them).
crop_png() {
	python3 - "$1" "$2" "$3" <<'PYTHON'
import struct, sys, zlib
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = open(path, "rb").read()
pos, chunks = 8, []
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    chunks.append((kind, data[pos + 8:pos + 8 + length]))
    pos += 12 + length
header = next(body for kind, body in chunks if kind == b"IHDR")
full_width, full_height, depth, colour = struct.unpack(">IIBB", header[:10])
if depth != 8 or colour not in (2, 6):
    sys.exit("unexpected PNG format in " + path)
step = 3 if colour == 2 else 4
stride = full_width * step
raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
rows, previous = [], bytearray(stride)
for y in range(min(height, full_height)):
    line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
    kind, row = line[0], bytearray(line[1:])
    for x in range(stride):
        left = row[x - step] if x >= step else 0
        up = previous[x]
        corner = previous[x - step] if x >= step else 0
        if kind == 1: row[x] = (row[x] + left) & 255
        elif kind == 2: row[x] = (row[x] + up) & 255
        elif kind == 3: row[x] = (row[x] + (left + up) // 2) & 255
        elif kind == 4:
            guess = left + up - corner
            a, b, c = abs(guess - left), abs(guess - up), abs(guess - corner)
            row[x] = (row[x] + (left if a <= b and a <= c else up if b <= c else corner)) & 255
    rows.append(bytes(row[:min(width, full_width) * step]))
    previous = row
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", min(width, full_width), len(rows), 8, colour, 0, 0, 0))
out += chunk(b"IDAT", zlib.compress(b"".join(b"\x00" + row for row in rows), 9)) + chunk(b"IEND", b"")
open(path, "wb").write(out)
PYTHON
}

# shoot PAGE OUT [WIDTH HEIGHT]
shoot() {
	local page picture width height size
	page="$(realpath "$1")"
	picture="$(realpath -m "$2")"
	width="${3:-}"
	height="${4:-}"
	# The window's size is in the page (#window); read it when none was given.
	if [ -z "$width" ] || [ -z "$height" ]; then
		size="$(grep -o '#window{[^}]*}' "$page" | grep -o 'width:[0-9]*px;height:[0-9]*px' | head -1 || true)"
		width="$(echo "$size" | sed -n 's/width:\([0-9]*\)px.*/\1/p')"
		height="$(echo "$size" | sed -n 's/.*height:\([0-9]*\)px/\1/p')"
	fi
	width="${width:-800}"
	height="${height:-600}"
	local tall=$(( height > shot_floor ? height : shot_floor ))
	# The pages link their pictures beside them (snapshot-files/), so they open from their folder.
	"$browser" --headless --disable-gpu --no-sandbox --hide-scrollbars --allow-file-access-from-files \
		--window-size="${width},${tall}" --screenshot="$picture" "file://${page}" >/dev/null 2>&1
	crop_png "$picture" "$width" "$height"
	echo "$picture"
}

if [ "$#" -ge 2 ] && [[ "$2" == *.png ]]; then
	shoot "$1" "$2" "${3:-}" "${4:-}"
	exit 0
fi
for target in "$@"; do
	if [ -d "$target" ]; then
		shopt -s nullglob
		for page in "$target"/*.html; do shoot "$page" "${page%.html}.png"; done
		shopt -u nullglob
	else
		shoot "$target" "${target%.html}.png"
	fi
done
