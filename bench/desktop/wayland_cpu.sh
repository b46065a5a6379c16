#!/bin/sh
# CPU time of the player per output on a headless sway: one, then two outputs of
# WIDTHxHEIGHT (default 1920x1080), each run SECONDS long (default 20) after a settling
# pause. Prints the player's CPU share (user + system, % of one core) for each case.
#
#   bench/desktop/wayland_cpu.sh build/dev/src/shell/quenlow [SECONDS] [WIDTHxHEIGHT]
#
# sway refuses root: as root the compositor runs as the user quenlow-test (made when
# missing, as the Wayland tests do); the player and swaymsg run as the caller and reach it
# by absolute socket paths.
set -eu

player=$(realpath "$1")
seconds=${2:-20}
size=${3:-1920x1080}
width=${size%x*}
settle=5

user=$(id -un)
as_user=""
if [ "$(id -u)" = 0 ]; then
  user=quenlow-test
  id "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  as_user="setpriv --reuid=$(id -u "$user") --regid=$(id -g "$user") --clear-groups"
fi

work=$(mktemp -d)
chmod 711 "$work"  # the compositor's user reaches its runtime folder and configuration
trap 'kill $sway_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/runtime" "$work/player-runtime" "$work/home/.config/Tessivo"
chmod 700 "$work/runtime" "$work/player-runtime"
printf '[General]\nShow%%20dialog=0\n' >"$work/home/.config/Tessivo/Lorimbe.conf"
printf 'xwayland disable\noutput HEADLESS-1 mode %s pos 0 0\n' "$size" >"$work/sway.conf"
chown -R "$user" "$work/runtime" "$work/sway.conf" 2>/dev/null || true

session() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/player-runtime" \
    LC_ALL=C SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled: "$@"
}

$as_user env -i PATH=/usr/bin:/bin HOME="$work/runtime" XDG_RUNTIME_DIR="$work/runtime" \
  LC_ALL=C WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 50); do
  ls "$work/runtime"/wayland-? >/dev/null 2>&1 && ls "$work/runtime"/sway-ipc.* >/dev/null 2>&1 && break
  sleep 0.2
done
display=$(ls "$work/runtime"/wayland-? | head -n 1)
swaysock=$(ls "$work/runtime"/sway-ipc.* | head -n 1)

swaymsg_() { session env SWAYSOCK="$swaysock" swaymsg "$@" >/dev/null; }

# Clock ticks of user + system time of a process.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

measure() {
  label=$1
  session env WAYLAND_DISPLAY="$display" "$player" >"$work/player.log" 2>&1 &
  runner=$!
  sleep "$settle"
  # The process that runs the player: env execs into it, in a child of the background
  # shell that runs the function (or in that shell itself).
  player_pid=$(pgrep -P "$runner" | head -n 1)
  player_pid=${player_pid:-$runner}
  before=$(ticks "$player_pid")
  sleep "$seconds"
  after=$(ticks "$player_pid")
  kill "$player_pid"
  wait "$runner" 2>/dev/null || true
  hz=$(getconf CLK_TCK)
  awk -v a="$after" -v b="$before" -v hz="$hz" -v s="$seconds" -v l="$label" \
    'BEGIN { printf "%s: %.1f%% of one core\n", l, 100 * (a - b) / hz / s }'
}

measure "one output $size"
swaymsg_ create_output
swaymsg_ output HEADLESS-2 mode "$size" pos "$width" 0
measure "two outputs $size"
