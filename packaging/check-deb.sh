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
  ./usr/share/doc/vellumi/changelog.gz ./etc/apparmor.d/vellumi \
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

# The AppArmor profile: a conffile, attached to the binary the package installs (its {a,b}
# alternation read as a regular expression), and parsed where AppArmor 4's parser is.
dpkg-deb -x "$deb" "$out/root"
dpkg-deb -e "$deb" "$out/control"
profile=$out/root/etc/apparmor.d/vellumi
grep -qx /etc/apparmor.d/vellumi "$out/control/conffiles" 2>/dev/null ||
  { echo "conffiles does not list /etc/apparmor.d/vellumi"; status=1; }
attach=$(sed -n 's/^profile vellumi \([^ ]*\) .*/\1/p' "$profile" 2>/dev/null |
  sed 's/{/(/g; s/}/)/g; s/,/|/g' || true)
grep -Eqx "${attach:-none}" <<<"/usr/bin/vellumi" ||
  { echo "the profile is not profile vellumi attached to /usr/bin/vellumi"; status=1; }
parser=$(PATH=$PATH:/usr/sbin:/sbin command -v apparmor_parser || true)
if [ -n "$parser" ] && [ -e /etc/apparmor.d/abi/4.0 ]; then
  "$parser" -Q -K "$profile" || { echo "apparmor_parser rejects the profile"; status=1; }
else
  echo "skipped: the profile's parse (no AppArmor 4 parser with abi/4.0 here)"
fi
# The maintainer scripts that load and unload it: there, executable, valid sh, and never failing
# the install over AppArmor (every parser call ends in || true); the trigger that runs postinst
# again when AppArmor comes or changes.
for script in postinst prerm postrm; do
  if ! [ -x "$out/control/$script" ] || ! sh -n "$out/control/$script"; then
    echo "maintainer script $script missing, not executable or not valid sh"
    status=1
  elif grep -nE '^[[:space:]]*apparmor_parser ' "$out/control/$script" | grep -v '|| true$'; then
    echo "$script: an apparmor_parser call above can fail the install"
    status=1
  fi
done
grep -qx 'interest-noawait /etc/apparmor.d/abi' "$out/control/triggers" 2>/dev/null ||
  { echo "no trigger on /etc/apparmor.d/abi"; status=1; }
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning --suppress-tags no-manual-page "$deb" || status=1
fi
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$(dirname "$0")/io.github.vellumi.Vellumi.metainfo.xml" >/dev/null \
    || { echo "the metainfo does not validate"; status=1; }
fi
[ $status -eq 0 ] && echo "package ok: $(basename "$deb")"
exit $status
