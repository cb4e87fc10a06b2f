#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the installed layout:
# programs reached through bin/ find their decoder folder beside their real
# file, and the desktop files validate.
# usage: package_test.sh CMAKE BUILD_DIR TEST_DATA_DIR
set -euo pipefail

cmake=$1 build=$2 data=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$root/usr" >/dev/null

# The layout.
for f in lib/vorlamp/vorlamp-info lib/vorlamp/vorlamp-render lib/vorlamp/per-user-settings \
         lib/vorlamp/decoder/dec_config.txt \
         lib/vorlamp/decoder/dec_wv.so lib/vorlamp/decoder/dec_flac.so \
         share/applications/vorlamp.desktop share/metainfo/vorlamp.metainfo.xml \
         share/icons/hicolor/scalable/apps/vorlamp.svg share/icons/hicolor/48x48/apps/vorlamp.png \
         share/man/man1/vorlamp.1.gz share/man/man1/vorlamp-info.1.gz share/man/man1/vorlamp-render.1.gz \
         share/doc/vorlamp/copyright; do
  [[ -f "$root/usr/$f" ]] || fail "missing $f"
done
programs=(vorlamp-info vorlamp-render)
[[ -f "$build/bin/vorlamp" ]] && programs+=(vorlamp)
# The player looks for its translations beside its real file.
if [[ -f "$build/bin/vorlamp" && ! -s "$root/usr/lib/vorlamp/translations/vorlamp_de.qm" ]]; then
  fail "missing lib/vorlamp/translations/vorlamp_de.qm"
fi
for p in "${programs[@]}"; do
  link="$root/usr/bin/$p"
  [[ -L "$link" ]] || { fail "bin/$p is not a symbolic link"; continue; }
  # Relative, so that the tree works wherever it is unpacked.
  [[ $(readlink "$link") == ../lib/vorlamp/$p ]] || fail "bin/$p points at $(readlink "$link")"
  [[ -x $(readlink -f "$link") ]] || fail "bin/$p does not reach a program"
done
# Every add-on the list names is installed.
while IFS= read -r addon; do
  [[ -f "$root/usr/lib/vorlamp/decoder/$addon" ]] || fail "dec_config.txt names missing $addon"
done < <(grep -o '^[^:*]*\.so' "$root/usr/lib/vorlamp/decoder/dec_config.txt" || true)

# The manual pages are valid roff.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  command -v man >/dev/null || break
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null || true)
  [[ -z "$warnings" ]] || fail "$(basename "$page"): $warnings"
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/vorlamp.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/vorlamp.metainfo.xml" >/dev/null ||
    fail "metainfo: $(appstreamcli validate --no-net "$root/usr/share/metainfo/vorlamp.metainfo.xml" 2>&1)"
fi

# The tools run from the installed tree, with nothing of the build tree in reach.
cd "$root"
info=$("$root/usr/bin/vorlamp-info" --json "$data/audio/sweep_a_12007.flac") || fail "vorlamp-info exit $?"
[[ "$info" == *"sweep_a_12007.flac"* ]] || fail "vorlamp-info printed: $info"

# A WavPack file plays only through an add-on decoder: the render proves the
# decoder folder was found beside lib/vorlamp/vorlamp-render.
"$root/usr/bin/vorlamp-render" "$root/out.wav" "$data/audio/tone_9001.wv" || fail "vorlamp-render exit $?"
size=$(stat -c %s "$root/out.wav" 2>/dev/null || echo 0)
# 9001 source frames at 44100 Hz, stereo float: far more than a header.
(( size > 9001 * 8 / 2 )) || fail "vorlamp-render wrote $size bytes"

# Without the decoder folder the same file cannot play: the check above is not vacuous.
mv "$root/usr/lib/vorlamp/decoder" "$root/usr/lib/vorlamp/decoder.off"
if "$root/usr/bin/vorlamp-render" "$root/none.wav" "$data/audio/tone_9001.wv" 2>/dev/null; then
  fail "vorlamp-render played a WavPack file without its decoder folder"
fi

(( failures == 0 )) || { echo "$failures failure(s)" >&2; exit 1; }
echo "installed tree OK"
