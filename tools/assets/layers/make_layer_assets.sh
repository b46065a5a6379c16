#!/usr/bin/env bash
# Generates the special layers' library images (scenes/library/layers/) and the layer
# showcase's picture and lake bump map (scenes/showcase/layers/):
#
#   tools/assets/layers/make_layer_assets.sh
#
# Needs a C++ compiler, libturbojpeg and zlib (scripts/packages/gfx.txt). The output is
# the same on every run with the same libjpeg-turbo and zlib.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../../.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"${CXX:-g++}" -std=c++20 -O2 -Wall -Wextra -I"$here/../common" -o "$work/make_layer_assets" \
  "$here/make_layer_assets.cpp" -lturbojpeg -lz
mkdir -p "$root/scenes/library/layers" "$root/scenes/showcase/layers"
"$work/make_layer_assets" "$root/scenes/library/layers" "$root/scenes/showcase/layers"
