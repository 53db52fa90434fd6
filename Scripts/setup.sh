#!/usr/bin/env bash
# Installs, with apt-get and only when missing, every Debian package the build and the tests need.
# A second run finds everything present and does nothing.
set -euo pipefail

PACKAGES=(
	g++ cmake ninja-build pkg-config ccache
	clang libclang-rt-14-dev
	libboost-dev libcurl4-openssl-dev libsodium-dev libssl-dev zlib1g-dev
	libwebp-dev libpng-dev libturbojpeg0-dev libicu-dev rapidjson-dev nlohmann-json3-dev liblz4-dev libzip-dev
	libfreetype-dev fonts-dejavu-core
	libmeshoptimizer-dev libqhull-dev voro++-dev
	libassimp-dev assimp-testmodels
	libgtest-dev libgmock-dev libbenchmark-dev
	ca-certificates
)

missing=()
for package in "${PACKAGES[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
		missing+=("$package")
	fi
done
# Node.js and npm run the MCP client test; a Node.js from elsewhere is fine when both commands exist.
if ! command -v node >/dev/null 2>&1; then
	missing+=(nodejs npm)
elif ! command -v npm >/dev/null 2>&1; then
	missing+=(npm)
fi

if [ "${#missing[@]}" -eq 0 ]; then
	exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
	SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
