#!/usr/bin/env bash
# Generates the built-in scene's pictures and brush masks (scenes/default/assets/) and the
# water brush's bump map (scenes/library/brushes/water_bump.dds):
#
#   tools/assets/scene/make_scene_assets.sh
#
# Needs a C++ compiler and libturbojpeg (scripts/packages/gfx.txt). The output is the same
# on every run with the same libjpeg-turbo.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../../.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"${CXX:-g++}" -std=c++20 -O2 -Wall -Wextra -o "$work/make_scene_assets" \
  "$here/make_scene_assets.cpp" -lturbojpeg -lz
mkdir -p "$root/scenes/default/assets/masks" "$root/scenes/library/brushes"
"$work/make_scene_assets" "$root/scenes/default" "$root/scenes/library/brushes"
