#!/usr/bin/env bash
# Generates the wave, fire, pattern and copy brushes' library images
# (scenes/library/brushes/) and the brush showcase's picture, star frames and masks
# (scenes/showcase/brushes/):
#
#   tools/assets/brushes/make_brush_assets.sh
#
# Needs a C++ compiler, libturbojpeg and zlib (scripts/packages/gfx.txt). The output is
# the same on every run with the same libjpeg-turbo and zlib.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../../.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"${CXX:-g++}" -std=c++20 -O2 -Wall -Wextra -o "$work/make_brush_assets" \
  "$here/make_brush_assets.cpp" -lturbojpeg -lz
mkdir -p "$root/scenes/library/brushes" "$root/scenes/showcase/brushes/masks"
"$work/make_brush_assets" "$root/scenes/library/brushes" "$root/scenes/showcase/brushes"
