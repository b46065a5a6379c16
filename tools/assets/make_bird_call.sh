#!/usr/bin/env bash
# Generates the built-in scene's sound effect: a distant bird call of three chirps
# (frequency-swept sine with a warble, softened as by distance), 16-bit mono WAV.
#
#   tools/assets/make_bird_call.sh [OUTPUT.wav]   (default scenes/default/assets/bird_call.wav)
#
# Needs python3 (scripts/packages/audio.txt). The output is deterministic.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
output="${1:-$here/../../scenes/default/assets/bird_call.wav}"
python3 "$here/synth.py" bird "$output"
echo "wrote $output ($(stat -c %s "$output") bytes)"
