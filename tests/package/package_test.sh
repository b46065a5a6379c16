#!/usr/bin/env bash
# Builds the Debian package from a built tree, unpacks it into a temporary root, and
# checks that what it installs stands on its own:
#   - the control data: dependencies from the shared libraries, no maintainer scripts;
#   - every file a desktop expects is there;
#   - the unpacked quenlow-pack packs the unpacked example scene, and the unpacked
#     player renders it, opening no file of the build or source tree (seen with strace);
#   - the desktop entry, the metainfo and the MIME description pass their validators,
#     and with them a scene document is recognised by name and by content and is
#     offered to Quenlow.
# usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/quenlow-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

step "package"
# gzip instead of the package's xz: the test only unpacks it, and gzip is much faster.
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack could not build the package"
fi
debs=("$work"/cpack/quenlow_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one quenlow_*.deb, got: ${debs[*]}"
deb=${debs[0]}
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"

step "control"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6gui6 libqt6widgets6 libqt6network6 libsdl2-mixer libegl1 libassimp; do
  [[ $depends == *"$library"* ]] || fail "Depends does not name $library"
done
[[ $(dpkg-deb -f "$deb" Section) == x11 ]] || fail "Section is not x11"
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm config triggers; do
  [[ ! -e $work/control/$script ]] || fail "unexpected maintainer script $script"
done

step "contents"
root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
expected=(
  bin/quenlow bin/quenlow-dump bin/quenlow-pack
  share/applications/quenlow.desktop
  share/metainfo/org.quenlow.Quenlow.metainfo.xml
  share/mime/packages/quenlow.xml
  share/icons/hicolor/scalable/apps/quenlow.svg
  share/man/man1/quenlow.1.gz share/man/man1/quenlow-dump.1.gz share/man/man1/quenlow-pack.1.gz
  share/doc/quenlow/copyright share/doc/quenlow/changelog.gz
  share/quenlow/help/index.html share/quenlow/help/scenes.html share/quenlow/help/style.css
  share/quenlow/scenes/particles.scene
  share/quenlow/examples/lakeside/scene.json
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/quenlow.png")
done
for file in "${expected[@]}"; do
  [[ -f $usr/$file ]] || fail "the package does not hold /usr/$file"
done
for program in quenlow quenlow-dump quenlow-pack; do
  [[ -x $usr/bin/$program ]] || fail "/usr/bin/$program is not executable"
done

step "the unpacked programs"
# A home of its own and a working folder outside both trees; strace records every path
# the programs open, and none may lie in the build or the source tree.
mkdir -p "$work/home" "$work/run"
cd "$work/run"
run_unpacked() {
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    XDG_RUNTIME_DIR=$work/home QT_QPA_PLATFORM=offscreen \
    strace -f -qq -e trace=%file -o "$work/strace.log" "$@"
  if grep -F -e "\"$build" -e "\"$source" "$work/strace.log" >"$work/reached.log"; then
    head -5 "$work/reached.log"
    fail "$(basename "$1") opened files of the build or source tree"
  fi
}
cp -r "$usr/share/quenlow/examples/lakeside" "$work/run/scene"
run_unpacked "$usr/bin/quenlow-pack" "$work/run/scene/scene.json" -o "$work/run/lakeside.scene"
run_unpacked "$usr/bin/quenlow" --render "$work/run/frames" --document "$work/run/lakeside.scene" \
  --seconds 0.2 --fps 10 --size 160x90
for png in frame-00001.png frame-00002.png contact-sheet.png; do
  [[ $(head -c 8 "$work/run/frames/$png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    fail "the unpacked player wrote no $png"
done
run_unpacked "$usr/bin/quenlow-dump" --outline "$work/run/lakeside.scene" >"$work/outline.txt"
grep -q "Lakeside at dusk" "$work/outline.txt" || fail "quenlow-dump shows no first slide"

step "validators"
desktop-file-validate "$usr/share/applications/quenlow.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/org.quenlow.Quenlow.metainfo.xml"
xmllint --noout "$usr/share/mime/packages/quenlow.xml"

step "the scene file type"
sandbox=(env XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$usr/share"
  XDG_CONFIG_HOME="$work/home/.config" XDG_CONFIG_DIRS="$work/home/.config"
  HOME="$work/home" PATH="$usr/bin:$PATH")  # the entry's TryExec looks for quenlow
# What the triggers of shared-mime-info and desktop-file-utils do on installation.
"${sandbox[@]}" update-mime-database "$usr/share/mime"
update-desktop-database "$usr/share/applications"
content_type() {
  "${sandbox[@]}" gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
echo "no document inside" >"$work/run/named.scene"
cp "$work/run/lakeside.scene" "$work/run/no-extension"
[[ $(content_type "$work/run/named.scene") == application/x-quenlow-scene ]] ||
  fail "*.scene is not a Quenlow scene"
[[ $(content_type "$work/run/no-extension") == application/x-quenlow-scene ]] ||
  fail "a document's signature does not make it a Quenlow scene"
"${sandbox[@]}" gio mime application/x-quenlow-scene >"$work/handlers.txt"
grep -q quenlow.desktop "$work/handlers.txt" || {
  cat "$work/handlers.txt"
  fail "Quenlow is not offered for scene documents"
}
