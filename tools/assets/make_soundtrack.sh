#!/usr/bin/env bash
# Generates the built-in scene's soundtrack: a 40-second ambient pad in D major with a
# soft bell arpeggio, synthesised from sine partials (no samples, no recordings) and
# encoded to MP3. The piece swells in from silence and fades back to it, so that the
# playlist restarting the single entry loops without a click.
#
#   tools/assets/make_soundtrack.sh [OUTPUT.mp3]   (default scenes/default/assets/soundtrack.mp3)
#
# Needs python3 and lame (scripts/packages/audio.txt). The output is deterministic.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
output="${1:-$here/../../scenes/default/assets/soundtrack.mp3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$here/synth.py" soundtrack "$work/soundtrack.wav"
# 48 kbit/s mono at 32 kHz keeps the file near 240 KB; pads need no more.
lame --quiet --nohist -m m -b 48 --resample 32 \
  --tt "Quenlow theme" --ta "Quenlow" "$work/soundtrack.wav" "$output"
echo "wrote $output ($(stat -c %s "$output") bytes)"
