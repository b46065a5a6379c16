#!/usr/bin/env bash
# What the wallpaper costs against playing a video of it, on one 1920x1080 Xvfb screen:
# renders the built-in scene to a 10-second 1080p30 H.264 loop, then runs, each alone for
# MEASURE seconds after WARMUP seconds, the player in desktop mode and mpv looping the
# video with its X11 output and with its OpenGL output (software decoding), and prints
# the CPU each used (in cores, from /proc), the ratio to mpv's X11 output, and the frame
# rate the player delivered (from its --stats lines). mpv and ffmpeg are installed here:
# the benchmark needs them, nothing else does.
#
#   bench/desktop/cost_vs_video.sh [PLAYER]     (default build/release/src/shell/quenlow)
#   MEASURE=20 WARMUP=4 PLAYER_ARGS="--full-frames" bench/desktop/cost_vs_video.sh
set -euo pipefail

cd "$(dirname "$0")/../.."
PLAYER=${1:-build/release/src/shell/quenlow}
MEASURE=${MEASURE:-20}
WARMUP=${WARMUP:-4}
PLAYER_ARGS=${PLAYER_ARGS:-}
WORK=${WORK:-build/bench-desktop}
DISPLAY_NUMBER=${DISPLAY_NUMBER:-97}

need=()
command -v mpv >/dev/null || need+=(mpv)
command -v ffmpeg >/dev/null || need+=(ffmpeg)
if ((${#need[@]})); then
  echo "installing ${need[*]} (benchmark only)"
  apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${need[@]}" >/dev/null
fi
if [[ ! -x $PLAYER ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j2 --target quenlow
fi

mkdir -p "$WORK"
VIDEO=$WORK/builtin-1080p30.mp4
if [[ ! -s $VIDEO ]]; then
  echo "rendering the built-in scene to $VIDEO"
  rm -rf "$WORK/frames"
  "$PLAYER" --render "$WORK/frames" --seconds 10 --fps 30 --size 1920x1080 >/dev/null
  ffmpeg -loglevel error -y -framerate 30 -i "$WORK/frames/frame-%05d.png" -c:v libx264 \
    -preset medium -crf 20 -pix_fmt yuv420p "$VIDEO"
  rm -rf "$WORK/frames"
fi

export DISPLAY=:$DISPLAY_NUMBER
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
HOME_DIR=$(mktemp -d)
cleanup() {
  kill "$XVFB" 2>/dev/null || true
  rm -rf "$HOME_DIR"
}
trap cleanup EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# CPU seconds (user + system) of a process and its threads so far.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"
}

# Runs a command for WARMUP + MEASURE seconds; prints the cores it used while measured.
measure() {
  local log=$1
  shift
  "$@" >"$log.out" 2>"$log.err" &
  local pid=$!
  sleep "$WARMUP"
  local before now after
  before=$(cpu_seconds "$pid")
  now=$(date +%s.%N)
  sleep "$MEASURE"
  after=$(cpu_seconds "$pid")
  local end
  end=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v a="$after" -v b="$before" -v s="$now" -v e="$end" 'BEGIN { print (a - b) / (e - s) }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A fresh home: settings of a user who has seen the dialog, nothing on a bus.
mkdir -p "$HOME_DIR/config/Tessivo"
printf '[General]\nShow%%20dialog=0\n' >"$HOME_DIR/config/Tessivo/Lorimbe.conf"
player_env=(env HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/config" XDG_RUNTIME_DIR="$HOME_DIR"
            SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb)

echo "measuring: $WARMUP s warm-up, $MEASURE s each, $(nproc) cores"
# shellcheck disable=SC2086
quenlow_cpu=$(measure "$WORK/quenlow" "${player_env[@]}" "$PLAYER" --stats $PLAYER_ARGS)
# Frames a second over the measured lines (the warm-up's are left out).
quenlow_fps=$(grep '^quenlow stats:' "$WORK/quenlow.err" | tail -n "$MEASURE" |
              awk '{ sum += $3; n++ } END { if (n) printf "%.1f", sum / n; else print "?" }')
mpv_common=(env XDG_RUNTIME_DIR="$HOME_DIR" mpv --no-config --no-audio --loop-file=inf --hwdec=no --fs --really-quiet
            --no-input-default-bindings --osc=no)
x11_cpu=$(measure "$WORK/mpv-x11" "${mpv_common[@]}" --vo=x11 "$VIDEO")
gl_cpu=$(measure "$WORK/mpv-gl" "${mpv_common[@]}" --vo=gpu --gpu-api=opengl --gpu-context=x11egl \
         "$VIDEO")

printf '\n| player | CPU (cores) | vs mpv X11 | frames/s |\n|---|---|---|---|\n'
printf '| quenlow %s | %.2f | %s | %s |\n' "$PLAYER_ARGS" "$quenlow_cpu" \
  "$(ratio "$quenlow_cpu" "$x11_cpu")" "$quenlow_fps"
printf '| mpv, OpenGL output, software decoding | %.2f | %s | 30 (video) |\n' "$gl_cpu" \
  "$(ratio "$gl_cpu" "$x11_cpu")"
printf '| mpv, X11 output, software decoding | %.2f | 1.00 | 30 (video) |\n' "$x11_cpu"
