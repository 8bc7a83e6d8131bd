#!/usr/bin/env bash
# The demo: extracts a container into demo/ and puts a PNG copy beside every
# DDS file the tool writes there, then puts two edits back: a mirror within
# the palette, and lettering reduced into it with --reduce. When no container is named, the sample
# container is made first, in demo/sample/ with its plain images (PAM, and PNG
# copies to compare with).
#
#   tools/demo.sh BUILD_FOLDER [CONTAINER]
set -euo pipefail

convert=/usr/bin/convert  # ImageMagick itself, whatever else is on PATH
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
file=${2:-}
demo=$root/demo

if [ -n "$file" ]; then
  [ -f "$file" ] || { echo "demo: no container '$file'" >&2; exit 1; }
  file=$(realpath "$file")
fi
mkdir -p "$demo"
# Results of an earlier run would pass for this one's.
rm -f "$demo"/zorv_img_*.dds "$demo"/zorv_img_*.png

if [ -z "$file" ]; then
  rm -rf "$demo/sample"
  mkdir "$demo/sample"
  "$build/tools/rezirod_sample" "$demo/sample"
  for pam in "$demo"/sample/*.pam; do "$convert" "$pam" "${pam%.pam}.png"; done
  file=$demo/sample/sample.zorv
fi

echo "demo: rezirod $file, in $demo"
status=0
(cd "$demo" && "$build/rezirod" "$file") || status=$?

shopt -s nullglob
written=("$demo"/zorv_img_*.dds)
for dds in "${written[@]}"; do "$convert" "$dds" "${dds%.dds}.png"; done
echo "demo: ${#written[@]} DDS files in demo/, each with a PNG copy of the same name"
[ "$file" != "$demo/sample/sample.zorv" ] ||
  echo "demo: the plain images they came from are in demo/sample/ (PAM and PNG)"
[ "$status" -eq 0 ] || exit $status

# The way back: one texture edited with ImageMagick, imported, and the new
# container extracted into a folder of its own. The edit mirrors the texture
# left to right, which keeps every pixel a colour of its palette, so the
# palette is kept, and hardly any pixel where it was, so it takes --replace
# (the importer takes an image that keeps under a quarter of its texture
# only when told); its PNG copy goes, so that the edited DDS file is the one
# image of that texture that differs from the container.
[ ${#written[@]} -gt 0 ] || exit 0
edited=$(basename "${written[${#written[@]} - 1]}" .dds)
for name in zorv_img_0_1 zorv_img_2_0; do
  [ -f "$demo/$name.dds" ] && { edited=$name; break; }
done
echo "demo: editing $edited.dds with ImageMagick (mirrored left to right)"
"$convert" "$demo/$edited.dds" -flop -define dds:compression=none "$demo/$edited.dds"
rm -f "$demo/$edited.png"
rm -rf "$demo/round-trip"
mkdir "$demo/round-trip"
echo "demo: rezirod-import --replace $(basename "$file") into demo/round-trip/edited.zorv"
(cd "$demo" && "$build/rezirod-import" --replace "$file" round-trip/edited.zorv)
echo "demo: rezirod round-trip/edited.zorv, in demo/round-trip"
(cd "$demo/round-trip" && "$build/rezirod" edited.zorv >/dev/null)
"$convert" "$demo/round-trip/$edited.dds" "$demo/round-trip/$edited.png"
echo "demo: the edited texture as the new container holds it: demo/round-trip/$edited.png"

# New colours: anti-aliased white lettering (ImageMagick, DejaVu Sans) over
# another texture, which its palette cannot hold, imported with --reduce;
# the line it prints says how many pixels changed and at what PSNR.
lettered=
for name in zorv_img_0_0 "$(basename "${written[0]}" .dds)"; do
  [ -f "$demo/$name.dds" ] && [ "$name" != "$edited" ] && { lettered=$name; break; }
done
[ -n "$lettered" ] || exit 0
echo "demo: lettering $lettered.dds with ImageMagick (white, anti-aliased)"
"$convert" "$demo/$lettered.dds" -fill white -font DejaVu-Sans -pointsize 40 \
  -annotate +40+80 'rezirod' -define dds:compression=none "$demo/$lettered.dds"
rm -f "$demo/$lettered.png"
# The mirrored texture is still there, edited: --replace takes it again.
echo "demo: rezirod-import --reduce --replace $(basename "$file") into demo/round-trip/reduced.zorv"
(cd "$demo" && "$build/rezirod-import" --reduce --replace "$file" round-trip/reduced.zorv)
rm -rf "$demo/round-trip/reduced"
mkdir "$demo/round-trip/reduced"
(cd "$demo/round-trip/reduced" && "$build/rezirod" ../reduced.zorv >/dev/null)
"$convert" "$demo/round-trip/reduced/$lettered.dds" "$demo/round-trip/reduced/$lettered.png"
echo "demo: the lettered texture as the new container holds it: demo/round-trip/reduced/$lettered.png"
