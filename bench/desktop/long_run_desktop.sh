#!/usr/bin/env bash
# A long real-time run of the player on a desktop, to see whether its memory levels off and
# whether it keeps rendering through what a day at a desk does to it. The release player
# plays bench/desktop/long_run_scene.json (packed here with quenlow-pack: eleven slides of
# brushes, special layers, particles, 3D objects and sounds, a new one every SLIDE_SECONDS)
# in desktop mode, with its icon layer over a small desktop folder, in a throw-away home.
#
#   DESKTOP=x11 (default): Xvfb of SIZE with openbox. Every RESIZE_EVERY seconds the screen
#     takes the next size of SIZES (RandR; Xvfb offers sizes up to the one it started with,
#     so SIZES are at most SIZE); every SAVER_EVERY seconds, half a period after the
#     resizes, the screen saver is activated for SAVER_SECONDS and reset (with DPMS forced
#     off and on as well where the server has DPMS: Xvfb has none).
#   DESKTOP=sway: headless sway with output HEADLESS-1 of SIZE. The resizes change its mode;
#     in the screen saver's slots a second output is added, and in the next one removed
#     (`output NAME unplug`, else `disable`; sway 1.7 refuses both on headless outputs:
#     then it stays, and the refusal is in the events).
#
# Every SAMPLE_EVERY seconds a row goes to WORK/samples.csv: the player's resident memory
# (all, anonymous, file-backed), data size, open files, memory mappings and threads from
# /proc, CPU in cores over the interval, frames and paused seconds from its --stats lines,
# GL errors so far, the screen size and the events since the last row. The player counts no
# GL objects: on llvmpipe their storage is the process's anonymous memory, so rss_anon_kb
# follows them, with fds and maps for the rest. GL errors are Mesa's own reports
# (MESA_DEBUG=1 prints a "Mesa: User error" line for each, repeats in a row once) and the
# player's failed creations in its --verbose log ("gfx: ...").
#
# At the end it prints resident memory (all, and anonymous) at the start, peak and end and
# at every MARK_EVERY seconds; the growth of the largest value over a pass of the show in
# the last LEVEL_WINDOW seconds, levelled off when the anonymous part grew less than
# LEVEL_MB (file pages come and go with the page cache); the GL error counts; and each
# event (slide change, resize, screen saver reset, output added or removed) after which no
# frame came within FRAME_CHECK seconds, and any other FRAME_CHECK seconds without frames
# outside a screen saver. It exits 1 when the player died or frames stopped. When the
# script's own loop was held up too, the whole (busy) machine stalled, and a gap in the
# frames then is a note, not a failure.
#
# Defaults, the full run: DURATION=7200 SLIDE_SECONDS=20 RESIZE_EVERY=600 SAVER_EVERY=600
# SAVER_SECONDS=10 SAMPLE_EVERY=30 MARK_EVERY=600 LEVEL_WINDOW=3600 LEVEL_MB=16
# FRAME_CHECK=15 SIZE=1920x1080 SIZES="1280x720 1600x900 1920x1080" (2/3, 5/6 and all of
# SIZE) WORK=build/bench-long-run; PLAYER_ARGS are added to the player's command line.
#
#   bench/desktop/long_run_desktop.sh [PLAYER]    (default build/release/src/shell/quenlow)
#   DURATION=360 RESIZE_EVERY=120 SAVER_EVERY=120 SAMPLE_EVERY=10 MARK_EVERY=120 \
#     LEVEL_WINDOW=180 SIZE=960x540 bench/desktop/long_run_desktop.sh     (a short smoke run)
set -euo pipefail

cd "$(dirname "$0")/../.."
ROOT=$PWD
PLAYER=$(realpath -m "${1:-build/release/src/shell/quenlow}")
PACK=$ROOT/build/release/tools/quenlow-pack/quenlow-pack
DESKTOP=${DESKTOP:-x11}
DURATION=${DURATION:-7200}
SLIDE_SECONDS=${SLIDE_SECONDS:-20}
RESIZE_EVERY=${RESIZE_EVERY:-600}
SAVER_EVERY=${SAVER_EVERY:-600}
SAVER_SECONDS=${SAVER_SECONDS:-10}
SAMPLE_EVERY=${SAMPLE_EVERY:-30}
MARK_EVERY=${MARK_EVERY:-600}
LEVEL_WINDOW=${LEVEL_WINDOW:-3600}
LEVEL_MB=${LEVEL_MB:-16}
FRAME_CHECK=${FRAME_CHECK:-15}
SIZE=${SIZE:-1920x1080}
PLAYER_ARGS=${PLAYER_ARGS:-}
WORK=$(realpath -m "${WORK:-build/bench-long-run}")

fail() { echo "long_run_desktop: $*" >&2; exit 2; }
case $DESKTOP in x11 | sway) ;; *) fail "DESKTOP is x11 or sway" ;; esac
for name in DURATION SLIDE_SECONDS RESIZE_EVERY SAVER_EVERY SAVER_SECONDS SAMPLE_EVERY \
            MARK_EVERY LEVEL_WINDOW LEVEL_MB FRAME_CHECK; do
  [[ ${!name} =~ ^[0-9]+$ ]] || fail "$name must be a whole number of seconds"
done
((SLIDE_SECONDS >= 3)) || fail "SLIDE_SECONDS is at least 3 (a second of fade-in and of fade-out)"
((SAMPLE_EVERY > 0 && DURATION > 0)) || fail "DURATION and SAMPLE_EVERY must be positive"
((SAVER_EVERY == 0 || SAVER_SECONDS < SAVER_EVERY)) || fail "SAVER_SECONDS must be below SAVER_EVERY"
[[ $SIZE =~ ^([0-9]+)x([0-9]+)$ ]] || fail "SIZE is WIDTHxHEIGHT"
width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}
even() { echo $(($1 / 2 * 2)); }
scaled() { echo "$(even $((width * $1 / $2)))x$(even $((height * $1 / $2)))"; }
SIZES=${SIZES:-"$(scaled 2 3) $(scaled 5 6) $SIZE"}
read -r -a sizes <<<"$SIZES"
for size in "${sizes[@]}"; do
  [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || fail "SIZES holds WIDTHxHEIGHT sizes: $size"
  if [[ $DESKTOP == x11 ]] && ((BASH_REMATCH[1] > width || BASH_REMATCH[2] > height)); then
    fail "Xvfb cannot grow past the size it started with: $size is larger than $SIZE"
  fi
done

# --- tools, player, scene ---
need=()
if [[ $DESKTOP == x11 ]]; then
  command -v Xvfb >/dev/null || need+=(xvfb)
  command -v openbox >/dev/null || need+=(openbox)
  command -v xprop >/dev/null || need+=(x11-utils)
  command -v xrandr >/dev/null || need+=(x11-xserver-utils)  # xrandr and xset
else
  command -v sway >/dev/null || need+=(sway)
fi
if ((${#need[@]})); then
  echo "installing ${need[*]} (benchmark only)"
  apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${need[@]}" >/dev/null
fi
targets=()
[[ -x $PLAYER ]] || targets+=(quenlow)
[[ -x $PACK ]] || targets+=(quenlow-pack)
if ((${#targets[@]})); then
  cmake --preset release >/dev/null
  cmake --build --preset release -j2 --target "${targets[@]}"
fi
[[ -x $PLAYER ]] || fail "no player at $PLAYER"

mkdir -p "$WORK"
rm -f "$WORK"/{samples.csv,events.csv,player.log,player.out,report.txt,sway.log,xvfb.log,openbox.log}
# A scene source names only files in its own folder and below, so the copy goes beside a
# copy of the repository's scenes folder, which the source names relative to itself.
rm -rf "$WORK/scenes"
cp -r scenes "$WORK/scenes"
sed -e 's#"\.\./\.\./scenes/#"scenes/#g' -e "s/\"display\": 18,/\"display\": $((SLIDE_SECONDS - 2)),/" \
  bench/desktop/long_run_scene.json >"$WORK/scene.json"
"$PACK" "$WORK/scene.json" -o "$WORK/long-run.scene"
slide_count=$(grep -c '"display":' "$WORK/scene.json")

# --- a throw-away home with a desktop folder ---
TMP=$(mktemp -d)
chmod 711 "$TMP"  # sway's user reaches its runtime folder and configuration
mkdir -p "$TMP"/{home/Desktop/Folder,config/Tessivo,data,cache,runtime}
chmod 700 "$TMP/runtime"
printf '[General]\nShow%%20dialog=0\n' >"$TMP/config/Tessivo/Lorimbe.conf"
printf 'a note on the desktop\n' >"$TMP/home/Desktop/notes.txt"
cp scenes/showcase/particles/seaside.png "$TMP/home/Desktop/photo.png"
printf '[Desktop Entry]\nType=Application\nName=Nothing\nExec=/bin/true\nIcon=%s\n' \
  "$ROOT/scenes/showcase/brushes/stars_1.png" >"$TMP/home/Desktop/nothing.desktop"
session=(env -i PATH=/usr/bin:/bin HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/config"
         XDG_DATA_HOME="$TMP/data" XDG_CACHE_HOME="$TMP/cache" XDG_RUNTIME_DIR="$TMP/runtime"
         LC_ALL=C SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS=disabled:
         DBUS_SYSTEM_BUS_ADDRESS=disabled:)

children=()
player_pid=""
cleanup() {
  if [[ -n $player_pid ]]; then  # before its desktop, which it would see go
    kill "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
  fi
  for ((i = ${#children[@]} - 1; i >= 0; i--)); do kill "${children[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT

# --- the desktop ---
if [[ $DESKTOP == x11 ]]; then
  # -noreset: the modes added below stay when a client leaves.
  Xvfb -displayfd 3 -screen 0 "${SIZE}x24" -nolisten tcp -noreset 3>"$TMP/display" \
    2>"$WORK/xvfb.log" &
  children+=($!)
  for _ in $(seq 100); do [[ -s $TMP/display ]] && break; sleep 0.1; done
  DISPLAY=:$(head -n 1 "$TMP/display")
  export DISPLAY
  xset s off  # no screen saver of its own after ten idle minutes: only ours
  "${session[@]}" DISPLAY="$DISPLAY" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  children+=($!)
  for _ in $(seq 100); do
    [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *'window id'* ]] && break
    sleep 0.1
  done
  # (awk reads its whole input: a reader leaving early would fail the pipe.)
  output=$(xrandr | awk '$2 == "connected" && !found { print $1; found = 1 }')
  for size in "${sizes[@]}"; do
    [[ -n $(xrandr | awk -v size="$size" '$1 == size') ]] && continue
    w=${size%x*} h=${size#*x}
    xrandr --newmode "$size" 0 "$w" "$w" "$w" "$w" "$h" "$h" "$h" "$h"
    xrandr --addmode "$output" "$size"
  done
  [[ $(xset q) == *'DPMS is'* ]] && has_dpms=1 || has_dpms=0
  desktop_name="Xvfb $SIZE with openbox"
  player_env=("${session[@]}" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb)
else
  user=$(id -un)
  as_user=()
  if [[ $(id -u) == 0 ]]; then  # sway refuses root
    user=quenlow-test
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups)
  fi
  mkdir -p "$TMP/sway-runtime"
  chmod 700 "$TMP/sway-runtime"
  printf 'xwayland disable\noutput HEADLESS-1 mode %s pos 0 0\n' "$SIZE" >"$TMP/sway.conf"
  chown -R "$user" "$TMP/sway-runtime" "$TMP/sway.conf"
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$TMP/sway-runtime" \
    XDG_RUNTIME_DIR="$TMP/sway-runtime" LC_ALL=C WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$TMP/sway.conf" >"$WORK/sway.log" 2>&1 &
  children+=($!)
  for _ in $(seq 100); do
    compgen -G "$TMP/sway-runtime/wayland-?" >/dev/null &&
      compgen -G "$TMP/sway-runtime/sway-ipc.*" >/dev/null && break
    sleep 0.2
  done
  wayland_socket=$(compgen -G "$TMP/sway-runtime/wayland-?" | head -n 1)
  SWAYSOCK=$(compgen -G "$TMP/sway-runtime/sway-ipc.*" | head -n 1)
  export SWAYSOCK
  desktop_name="headless sway $(sway --version | awk '{ print $3 }'), HEADLESS-1 $SIZE"
  player_env=("${session[@]}" WAYLAND_DISPLAY="$wayland_socket")
fi

# --- the player, its standard error stamped with the second each line came ---
stamp() {
  local line
  while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done
}
exec {errfd}> >(stamp >"$WORK/player.log")
stamp_pid=$!
printf -v start '%(%s)T' -1
# shellcheck disable=SC2086
"${player_env[@]}" MESA_DEBUG=1 "$PLAYER" --stats --verbose --document "$WORK/long-run.scene" \
  $PLAYER_ARGS >"$WORK/player.out" 2>&"$errfd" &
player_pid=$!
exec {errfd}>&-

elapsed() { local now; printf -v now '%(%s)T' -1; echo $((now - start)); }

# seconds,event,detail,expect: "frames" (frames must go on), "pause" (rendering should pause)
echo "seconds,event,detail,expect" >"$WORK/events.csv"
pending_events=""
event() {
  local t
  t=$(elapsed)
  echo "$t,$1,$2,$3" >>"$WORK/events.csv"
  pending_events+="${pending_events:+; }$1${2:+ $2}"
  echo "[$t s] $1${2:+ $2}"
}

screen=$SIZE
resize_count=0
resize() {
  local size=${sizes[resize_count % ${#sizes[@]}]} answer
  resize_count=$((resize_count + 1))
  if [[ $DESKTOP == x11 ]]; then
    if answer=$(xrandr --output "$output" --mode "$size" --fb "$size" 2>&1); then
      screen=$(xdpyinfo | awk '/dimensions:/ && !found { print $2; found = 1 }')
    else
      answer=${answer//$'\n'/ }
    fi
  else
    answer=$(swaymsg output HEADLESS-1 mode "$size" 2>&1) && screen=$size
    answer=$(tr '\n' ' ' <<<"$answer" | tr -s ' ')
  fi
  if [[ $screen == "$size" ]]; then
    event resize "to $size" frames
  else
    event resize "to $size failed: ${answer//,/;}" frames
  fi
}

saver_on() {
  xset s activate
  if ((has_dpms)); then
    xset +dpms
    xset dpms force off
    event "screen saver on" "and DPMS off" pause
  else
    event "screen saver on" "(no DPMS on this server)" pause
  fi
}
saver_off() {
  ((has_dpms)) && xset dpms force on
  xset s reset
  event "screen saver off" "" frames
}

outputs() { swaymsg -t get_outputs -p | awk '/^Output / { print $2 }'; }
is_active() {
  [[ -n $(swaymsg -t get_outputs -p | awk -v name="$1" '/^Output / && $2 == name && !/inactive/') ]]
}
extra_output="" removal_refused=0
output_cycle() {
  ((removal_refused)) && return  # the output stays; one refusal is in the events
  if [[ -z $extra_output ]]; then
    local before
    before=$(outputs)
    swaymsg create_output >/dev/null || true
    extra_output=$(comm -13 <(sort <<<"$before") <(outputs | sort) | awk 'NR == 1')
    if [[ -z $extra_output ]]; then
      removal_refused=1
      event "output not added" "create_output made none" ""
      return
    fi
    swaymsg output "$extra_output" mode "${sizes[0]}" pos "${SIZE%x*}" 0 >/dev/null || true
    event "output added" "$extra_output ${sizes[0]}" frames
  else
    local answers="" answer
    for how in unplug disable; do
      answer=$(swaymsg output "$extra_output" "$how" 2>&1 || true)
      answers+="$how: $(tr '\n,' ' ;' <<<"$answer" | tr -s ' ')"
      sleep 1
      is_active "$extra_output" || break
    done
    if is_active "$extra_output"; then
      removal_refused=1
      event "output removal refused" "$extra_output stays ($answers)" frames
    else
      event "output removed" "$extra_output" frames
      extra_output=""
    fi
  fi
}

# --- samples ---
hz=$(getconf CLK_TCK)
echo "seconds,rss_kb,rss_anon_kb,rss_file_kb,vm_data_kb,fds,maps,threads,cpu_cores,frames,paused_s,gl_errors,gfx_failures,screen,events" \
  >"$WORK/samples.csv"
last_sample=0 last_ticks=0
sample() {
  local t ticks status rss anon file data fds maps threads cores counts
  t=$(elapsed)
  status=$(cat "/proc/$player_pid/status" 2>/dev/null) || return 0
  read -r rss anon file data threads < <(awk '
    /^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 } /^VmData:/ { d = $2 }
    /^Threads:/ { n = $2 } END { print r, a, f, d, n }' <<<"$status")
  ticks=$(awk '{ print $14 + $15 }' "/proc/$player_pid/stat")
  fds=$(find "/proc/$player_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  maps=$(wc -l <"/proc/$player_pid/maps")
  cores=$(awk -v a="$ticks" -v b="$last_ticks" -v hz="$hz" -v dt=$((t - last_sample)) \
    'BEGIN { printf "%.2f", (dt > 0 ? (a - b) / hz / dt : 0) }')
  # Frames and paused seconds from the stats lines of this interval; errors so far.
  counts=$(awk -v from=$((start + last_sample)) -v to=$((start + t)) '
    / quenlow stats: / && $1 > from && $1 <= to { frames += $4; if ($NF == "paused") paused++ }
    /Mesa: User error/ { errors++ }
    / quenlow: gfx: / { gfx++ }
    END { printf "%d,%d,%d,%d", frames, paused, errors, gfx }' "$WORK/player.log")
  echo "$t,$rss,$anon,$file,$data,$fds,$maps,$threads,$cores,$counts,$screen,$pending_events" \
    >>"$WORK/samples.csv"
  pending_events=""
  last_sample=$t last_ticks=$ticks
}

# --- the run ---
every() { (($2 > 0)) && echo "$1 every $2 s" || echo "no $1"; }
printf 'long run: %s s on %s; slides every %s s (%s slides); %s; %s; a sample every %s s\n' \
  "$DURATION" "$desktop_name" "$SLIDE_SECONDS" "$slide_count" "$(every resize "$RESIZE_EVERY")" \
  "$(every "$([[ $DESKTOP == x11 ]] && echo "screen saver" || echo "output change")" "$SAVER_EVERY")" \
  "$SAMPLE_EVERY"
never=$((DURATION + 1))
next_sample=$SAMPLE_EVERY
next_resize=$((RESIZE_EVERY > 0 ? RESIZE_EVERY : never))
next_saver=$((SAVER_EVERY > 0 ? SAVER_EVERY / 2 : never))
saver_off_at=$never
# The next multiple of a period (after an offset) past t: after a stall the schedule goes
# on from the present instead of firing every missed event at once.
next_after() { echo $((($1 - $3) / $2 * $2 + $2 + $3)); }
died=""
previous=0
while :; do
  t=$(elapsed)
  # The script's own loop held up too: the whole machine stalled (it is shared), which the
  # checks below tell apart from the player stopping.
  ((t - previous > 5)) && event "machine stall" "$((t - previous - 1)) s" ""
  previous=$t
  if ! kill -0 "$player_pid" 2>/dev/null; then
    status=0
    wait "$player_pid" || status=$?
    died="at $t s (exit status $status)"
    event "player died" "exit status $status" ""
    break
  fi
  ((t >= DURATION)) && break
  if ((t >= saver_off_at)); then
    saver_off
    saver_off_at=$never
  fi
  if ((t >= next_saver)); then
    if [[ $DESKTOP == x11 ]]; then
      saver_on
      saver_off_at=$((t + SAVER_SECONDS))
    else
      output_cycle
    fi
    next_saver=$(next_after "$t" "$SAVER_EVERY" $((SAVER_EVERY / 2)))
  fi
  if ((t >= next_resize)); then
    resize
    next_resize=$(next_after "$t" "$RESIZE_EVERY" 0)
  fi
  ((t >= next_sample)) && { sample; next_sample=$(next_after "$t" "$SAMPLE_EVERY" 0); }
  sleep 1
done
((saver_off_at != never)) && saver_off
[[ -z $died ]] && sample
end=$(elapsed)
if [[ -z $died ]]; then
  kill "$player_pid" 2>/dev/null || true
  wait "$player_pid" 2>/dev/null || true
fi
player_pid=""
wait "$stamp_pid" 2>/dev/null || true

# --- the report ---
# The stamped stats lines of the run: second, frames, state.
awk -v start="$start" -v end=$((start + end)) '
  / quenlow stats: / && $1 <= end { print $1 - start, $4, $NF }' "$WORK/player.log" >"$TMP/stats"
{
  echo
  printf 'samples: %s (%d rows); events: %s; player log: %s\n' "$WORK/samples.csv" \
    $(($(wc -l <"$WORK/samples.csv") - 1)) "$WORK/events.csv" "$WORK/player.log"
  awk -F, -v mark="$MARK_EVERY" -v window="$LEVEL_WINDOW" -v pass=$((slide_count * SLIDE_SECONDS)) \
      -v limit="$LEVEL_MB" '
    function mb(kb) { return sprintf("%.1f", kb / 1024) }
    # Start, peak, end and the marks of one column of kilobytes.
    function course(column, label,   i, peak, m, at, line) {
      peak = 1
      for (i = 2; i <= n; i++) if (kb[i, column] > kb[peak, column]) peak = i
      printf "%s: start %s MB (at %d s), peak %s MB (at %d s), end %s MB (at %d s)\n", label,
        mb(kb[1, column]), t[1], mb(kb[peak, column]), t[peak], mb(kb[n, column]), t[n]
      for (m = mark; mark > 0 && m <= t[n]; m += mark) {
        at = 0
        for (i = 1; i <= n && t[i] <= m; i++) at = i
        if (at) line = line sprintf("  %d s: %s", m, mb(kb[at, column]))
      }
      if (line != "") print "  at each " mark " s (MB):" line
    }
    # The largest value over a pass of the show at the end and one window earlier: slides
    # differ in what they hold, so single samples would compare unlike slides.
    function growth(column, label,   w, p, now, then, i, g) {
      w = window < t[n] / 2 ? window : int(t[n] / 2)
      p = pass < w ? pass : w
      for (i = 1; i <= n; i++) {
        if (t[i] > t[n] - p && kb[i, column] > now) now = kb[i, column]
        if (t[i] > t[n] - w - p && t[i] <= t[n] - w && kb[i, column] > then) then = kb[i, column]
      }
      if (w <= 0 || then == 0) return ""
      g = (now - then) / 1024
      printf "%s over the last %d s (largest in %d s of the show): %s MB then, %s MB now, %+.1f MB (%+.1f MB/hour)\n",
        label, w, p, mb(then), mb(now), g, g * 3600 / w
      return g
    }
    NR == 1 { next }
    { n++; t[n] = $1; kb[n, 2] = $2; kb[n, 3] = $3; cpu += $9; frames += $10; paused += $11
      errors = $12; gfx = $13 }
    END {
      if (n == 0) { print "no samples"; exit }
      course(2, "resident memory")
      course(3, "of it anonymous (the heap, and llvmpipe'"'"'s textures and buffers)")
      growth(2, "resident memory")
      g = growth(3, "anonymous memory")
      # File pages come and go with the page cache of a shared machine: the verdict is on
      # the anonymous part.
      if (g == "") print "memory: too few samples to tell whether it levelled off"
      else printf "memory %s\n", g < limit ? "levelled off (anonymous growth under " limit " MB)" \
                                          : "still growing (anonymous growth over " limit " MB)"
      printf "CPU: %.2f cores on average; frames: %.1f a second on average, %d s paused\n",
        cpu / n, frames / t[n], paused
      printf "GL errors reported by Mesa: %d; the player'"'"'s failed GL creations (gfx: lines): %d\n", errors, gfx
    }' "$WORK/samples.csv"
  ((${has_dpms:-1})) || echo "DPMS: Xvfb has no DPMS extension; the screen saver cycles ran without it"
  # Events and stretches after which frames did not go on.
  awk -F, -v check="$FRAME_CHECK" -v slide="$SLIDE_SECONDS" -v run_end="$end" '
    FNR == 1 { file++ }
    file == 1 { split($0, s, " "); n++; st[n] = s[1]; fr[n] = s[2]; state[n] = s[3]; next }
    file == 2 && FNR > 1 {
      m++; et[m] = $1; kind[m] = $2; name[m] = $2 " " $3; expect[m] = $4
      if ($2 == "machine stall") { stalls++; stall_from[stalls] = $1 - $3 - 1; stall_to[stalls] = $1 + 1 }
    }
    function frames_after(from,   i) {
      for (i = 1; i <= n; i++)
        if (st[i] > from && st[i] <= from + check && fr[i] > 0 && state[i] == "rendering") return 1
      return 0
    }
    function paused_after(from,   i) {
      for (i = 1; i <= n; i++) if (st[i] > from && st[i] <= from + check && state[i] == "paused") return 1
      return 0
    }
    # From a screen saver on to FRAME_CHECK seconds after the next screen saver off.
    function in_saver(x,   j, k) {
      for (j = 1; j <= m; j++) {
        if (expect[j] != "pause" || x < et[j]) continue
        for (k = j + 1; k <= m && kind[k] != "screen saver off"; k++) {}
        if (k > m || x <= et[k] + check) return 1
      }
      return 0
    }
    function stalled(from, to,   j) {
      for (j = 1; j <= stalls; j++) if (from <= stall_to[j] && to >= stall_from[j]) return 1
      return 0
    }
    # A failure, or a note when the whole machine stalled meanwhile.
    function report(from, to, text) {
      if (stalled(from, to)) { print "note: " text ", while the whole machine stalled"; return }
      bad++
      print text
    }
    END {
      for (j = 1; j <= m; j++) {
        if (expect[j] == "frames" && et[j] + check <= run_end) {
          events++
          if (!frames_after(et[j]))
            report(et[j], et[j] + check, "frames did not go on within " check " s after " name[j] " at " et[j] " s")
        }
        if (expect[j] == "pause") {
          savers++
          if (!paused_after(et[j])) print "note: rendering did not pause after " name[j] " at " et[j] " s"
        }
      }
      # Slide changes: the show clock runs while rendering, a stats line a second.
      for (i = 1; i <= n; i++) {
        if (state[i] != "rendering") continue
        if (++rendering % slide == 0 && st[i] + check <= run_end) {
          slides++
          if (!frames_after(st[i]))
            report(st[i], st[i] + check, "frames did not go on within " check " s after the slide change near " st[i] " s")
        }
      }
      # Any other stretch without frames outside a screen saver, and the stats stopping.
      for (i = 1; i <= n; i++) {
        if (last > 0 && st[i] - last > check) report(last, st[i], "no stats line from " last " s to " st[i] " s")
        last = st[i]
        if (fr[i] > 0 || in_saver(st[i])) { quiet = 0; continue }
        if (++quiet == check) report(st[i] - check, st[i], "no frames for " check " s up to " st[i] " s")
      }
      if (n == 0 || run_end - last > check) report(last, run_end, "the stats lines stopped at " last " s")
      if (stalls) print "the machine stalled " stalls " time(s) (see the events)"
      printf "checked: %d slide changes, %d other events, %d screen savers: %s\n", slides, events,
        savers, bad ? bad " failure(s)" : "frames went on after every one"
    }' "$TMP/stats" "$WORK/events.csv"
  if [[ -n $died ]]; then
    echo "the player died $died; its last lines:"
    tail -n 15 "$WORK/player.log"
  else
    echo "the player ran to the end ($end s)"
  fi
} | tee "$WORK/report.txt"
[[ -z $died ]] && grep -q 'frames went on after every one' "$WORK/report.txt"
