#!/usr/bin/env bash
# The Windows build under Wine and the Linux build write the same bytes: on
# one generated theater each runs component export, elevation import with
# breakout, normals and MEA, TARGA export and import, component import,
# mode "c", a full rebuild, and landport's import of a GeoTIFF and export of
# a level, and every file they write is compared.
#
#   same_bytes_as_linux.sh LINUX_BIN_DIR WINDOWS_BIN_DIR WORK_DIR
# Runs inside a Wine session (WINEPREFIX set).  Exit 77 (skipped) when the
# Linux build is missing.
set -uo pipefail

linux=$1
windows=$2
work=$3
export LC_ALL=C.UTF-8
for program in landtweak landsmith landport make_theater make_textures raise_region recolour_tga; do
    if [[ ! -x $linux/$program ]]; then
        echo "no Linux build in \"$linux\" (scripts/build makes one); skipped"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Inputs shared by both runs, made by the Linux generators.
inputs=$work/inputs
mkdir -p "$inputs/theater" "$inputs/textures"
"$linux/make_theater" "$inputs/theater" 8 3 >/dev/null
"$linux/make_textures" "$inputs/textures" 64 >/dev/null
timeout -k 5 300 "$linux/landtweak" -x '=e' '#0' "%$inputs/theater" "*$inputs" </dev/null >/dev/null
timeout -k 5 300 "$linux/landtweak" -t '#2' "%$inputs/theater" "*$inputs" </dev/null >/dev/null
"$linux/raise_region" "$inputs/Theater.e0" "$inputs/raised.e0" 1800 >/dev/null
"$linux/recolour_tga" "$inputs/TheaterL2.tga" "$inputs/recoloured.tga" >/dev/null
# An elevation model in metres with a CRS, as GIS tools write them.
awk 'BEGIN {
    print "ncols 300"; print "nrows 300"; print "xllcorner 500000"; print "yllcorner 4100000"; print "cellsize 120"
    for (r = 0; r < 300; r++) {
        line = ""
        for (c = 0; c < 300; c++) line = line sprintf("%.1f ", 1500 * exp(-((r - 120) ^ 2 + (c - 170) ^ 2) / 4000) - 20 + r * 0.3)
        print line
    }
}' >"$inputs/dem.asc"
gdal_translate -q -a_srs EPSG:32610 "$inputs/dem.asc" "$inputs/dem.tif"
[[ -s $inputs/raised.e0 && -s $inputs/recoloured.tga && -s $inputs/dem.tif ]] || { echo "the inputs could not be made"; exit 1; }

one_run() {  # FOLDER linux|windows: the whole sequence; statuses in FOLDER/statuses
    local out=$1
    local landtweak=("$linux/landtweak") landsmith=("$linux/landsmith") landport=("$linux/landport")
    if [[ $2 == windows ]]; then
        landtweak=(wine "$windows/landtweak.exe")
        landsmith=(wine "$windows/landsmith.exe")
        landport=(wine "$windows/landport.exe")
    fi
    mkdir -p "$out/terrain" "$out/components" "$out/images" "$out/rebuilt/terrain" "$out/rebuilt/texture"
    cp "$inputs/theater/"* "$out/terrain/"
    cp "$inputs/theater/Theater.map" "$out/rebuilt/terrain/"
    local step=0
    step() {
        step=$((step + 1))
        timeout -k 5 300 "$@" </dev/null >"$out/step-$step.log" 2>&1
        echo "step $step: $?" >>"$out/statuses"
    }
    step "${landtweak[@]}" -x "%$out/terrain" "*$out/components"
    step "${landtweak[@]}" -emn "+$inputs/raised.e0" "%$out/terrain" '@2' '!60'
    step "${landtweak[@]}" -t '#2' "%$out/terrain" "*$out/images"
    step "${landtweak[@]}" -i "\$$inputs/recoloured.tga" '#2' "%$out/terrain"
    step "${landtweak[@]}" -r '=tp' '#1' "~$out/components" "%$out/terrain"
    step "${landsmith[@]}" c "-$inputs/textures" "+$inputs/textures/texture.bin" \
        "*$out/day.master" "/$out/night.master"
    step "${landsmith[@]}" "-$out/rebuilt" "+$inputs/raised.e0" "%$inputs/Theater.t2" \
        "*$out/day.master" "/$out/night.master" "\$$inputs/TheaterL2.tga"
    step "${landport[@]}" elevation import "$inputs/dem.tif" "$out/terrain" --resample cubic
    step "${landport[@]}" elevation export "$out/terrain" "$out/level1.tif" --level 1
    rm -f "$out/terrain/.kestrel-journal" "$out/rebuilt/terrain/.kestrel-journal"
}

"$linux/landtweak" -x '=t' '#2' "%$inputs/theater" "*$inputs" </dev/null >/dev/null
one_run "$work/linux" linux
one_run "$work/windows" windows

# Each step succeeded on Linux and ended the same way under Wine.
if grep -qv ': 0$' "$work/linux/statuses"; then
    fail "a step failed on Linux: $(grep -v -m 1 ': 0$' "$work/linux/statuses")"
fi
if ! diff -q "$work/linux/statuses" "$work/windows/statuses" >/dev/null; then
    fail "the exit statuses differ: $(diff "$work/linux/statuses" "$work/windows/statuses" | tr '\n' ' ')"
fi
[[ -s $work/linux/rebuilt/texture/Fartiles.dds ]] || fail "the rebuild wrote no far tiles"
# Every file but the console texts (their paths and line ends differ).
if ! diff -r -x 'step-*.log' "$work/linux" "$work/windows" >/dev/null; then
    fail "files differ: $(diff -rq -x 'step-*.log' "$work/linux" "$work/windows" | sed -n 1,5p | tr '\n' ' ')"
fi

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "the Windows build writes the same bytes as the Linux build in every step"
