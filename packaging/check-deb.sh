#!/usr/bin/env bash
# Builds the .deb from a configured build tree and checks what it holds and what it needs, so
# that a file left out of the package fails the suite.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/vellumi_*.deb)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
status=0
for wanted in ./usr/bin/vellumi ./usr/share/applications/vellumi.desktop \
  ./usr/share/metainfo/io.github.vellumi.Vellumi.metainfo.xml \
  ./usr/share/man/man1/vellumi.1.gz ./usr/share/doc/vellumi/copyright \
  ./usr/share/doc/vellumi/changelog.gz \
  ./usr/share/icons/hicolor/16x16/apps/vellumi.png ./usr/share/icons/hicolor/32x32/apps/vellumi.png \
  ./usr/share/icons/hicolor/48x48/apps/vellumi.png ./usr/share/icons/hicolor/256x256/apps/vellumi.png; do
  if ! grep -qx "$wanted" <<<"$files"; then
    echo "missing from the package: $wanted"
    status=1
  fi
done
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in libgtk-3-0 libwebkit2gtk-4.1-0 libxi6 libxfixes3 fonts-arphic-uming bubblewrap \
  xdg-dbus-proxy gstreamer1.0-plugins-good gstreamer1.0-pulseaudio; do
  if ! grep -q "$wanted" <<<"$depends"; then
    echo "Depends lacks $wanted: $depends"
    status=1
  fi
done
[ "$(dpkg-deb -f "$deb" Package)" = vellumi ] || { echo "wrong package name"; status=1; }
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning --suppress-tags no-manual-page "$deb" || status=1
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$(dirname "$0")/io.github.vellumi.Vellumi.metainfo.xml" >/dev/null \
    || { echo "the metainfo does not validate"; status=1; }
fi
[ $status -eq 0 ] && echo "package ok: $(basename "$deb")"
exit $status
