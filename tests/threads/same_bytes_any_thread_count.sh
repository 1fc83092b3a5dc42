#!/usr/bin/env bash
# Every output file, and every line printed, is the same for any number of
# workers: the tools' heavy steps (Landtweak's imports, whose levels are
# saved beside the next ones, Landsmith's far tiles, and landport's imports
# where it is built) run on KESTREL_THREADS = 1, 2, 3 and the default on the
# same small theater (a 16-segment sample whose level-2 tiles come from a
# random grid, so that the far tiles rarely repeat), and the results are
# compared byte for byte.  Every run must end with status 0: in a
# ThreadSanitizer build (scripts/test-tsan) a race report ends it.
#
#   same_bytes_any_thread_count.sh BIN_DIR WORK_DIR
set -uo pipefail

bin=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Runs that did not end with status 0, one line each (runs inside a pipe
# cannot count in a variable).
statuses=$work/statuses
run() {
    timeout -k 5 300 "$@" </dev/null
    local status=$?
    ((status == 0)) || echo "status $status: $*" >>"$statuses"
}
landport=$bin/landport
[[ -x $landport ]] || landport=

# Inputs shared by every run.
inputs=$work/inputs
mkdir -p "$inputs/theater" "$inputs/textures"
"$bin/make_theater" "$inputs/theater" 16 5 >/dev/null
"$bin/make_textures" "$inputs/textures" 64 >/dev/null
run "$bin/landtweak" -x '=e' '#0' "%$inputs/theater" "*$inputs" >/dev/null
run "$bin/landtweak" -t '#2' "%$inputs/theater" "*$inputs" >/dev/null
"$bin/raise_region" "$inputs/Theater.e0" "$inputs/raised.e0" 2500 >/dev/null
# A tile-offset grid of random numbers among the 48 tiles of the sample
# texture set.
python3 - "$inputs/random.t2" <<'PY' || { echo "cannot write the random grid"; exit 1; }
import random, struct, sys
random.seed(11)
width = 256  # level 2 of 16 segments
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<%di" % (width * width), *[random.randrange(48) for _ in range(width * width)]))
PY
if [[ -n $landport ]]; then
    # An elevation model in metres over most of the theater, in UTM zone 10N.
    python3 - "$inputs/dem.asc" <<'PY' || { echo "cannot write the elevation model"; exit 1; }
import math, sys
with open(sys.argv[1], "w") as f:
    f.write("ncols 400\nnrows 400\nxllcorner 500000\nyllcorner 4100000\ncellsize 600\n")
    for r in range(400):
        f.write(" ".join(str(round(1800 * math.exp(-((r - 150) ** 2 + (c - 250) ** 2) / 6000) - 40 + (r * c) % 7))
                         for c in range(400)) + "\n")
PY
    gdal_translate -q -a_srs EPSG:32610 "$inputs/dem.asc" "$inputs/dem.tif" || { echo "gdal_translate failed"; exit 1; }
fi

one_run() {  # THREADS FOLDER: the whole sequence, its console text in FOLDER/log
    local threads=$1 out=$2
    mkdir -p "$out/terrain-copy" "$out/exports" "$out/rebuilt/terrain" "$out/rebuilt/texture"
    cp "$inputs/theater/"* "$out/terrain-copy/"
    cp "$inputs/theater/Theater.map" "$out/rebuilt/terrain/"
    {
        run env KESTREL_THREADS="$threads" "$bin/landtweak" -emn "+$inputs/raised.e0" "%$out/terrain-copy" '@2' '!60'
        run env KESTREL_THREADS="$threads" "$bin/landtweak" -x "%$out/terrain-copy" "*$out/exports"
        run env KESTREL_THREADS="$threads" "$bin/landtweak" -ri "%$out/terrain-copy" "~$out/exports" \
            "\$$inputs/TheaterL2.tga"
        run env KESTREL_THREADS="$threads" "$bin/landsmith" c "-$inputs/textures" "+$inputs/textures/texture.bin" \
            "*$out/day.master" "/$out/night.master"
        run env KESTREL_THREADS="$threads" "$bin/landsmith" "-$out/rebuilt" "+$inputs/raised.e0" \
            "%$inputs/random.t2" "*$out/day.master" "/$out/night.master" "\$$inputs/TheaterL2.tga"
        if [[ -n $landport ]]; then
            mkdir -p "$out/landport"
            cp -r "$inputs/theater" "$out/landport/terrain"
            run env KESTREL_THREADS="$threads" "$landport" elevation import "$inputs/dem.tif" "$out/landport"
            run env KESTREL_THREADS="$threads" "$landport" image import "$inputs/TheaterL2.tga" "$out/landport" \
                --level 0 --level 2 --level 4
        fi
    } 2>&1 | grep -v 'Total time' >"$out/log"
    rm -f "$out/rebuilt/terrain/.kestrel-journal"
}

for threads in 1 2 3 default; do
    if [[ $threads == default ]]; then
        (unset KESTREL_THREADS; one_run "" "$work/threads-default")
    else
        one_run "$threads" "$work/threads-$threads"
    fi
done

if [[ -s $statuses ]]; then
    while read -r line; do fail "$line"; done <"$statuses"
    # A race report, where there is one, says where.
    grep -h -A 30 'WARNING: ThreadSanitizer' "$work"/threads-*/log | head -n 120
fi
reference=$work/threads-1
[[ -s $reference/rebuilt/texture/Fartiles.dds ]] || fail "the rebuild wrote no far tiles"
for threads in 2 3 default; do
    other=$work/threads-$threads
    # Every file but the console text, whose folder names differ.
    if ! diff -r -x log "$reference" "$other" >/dev/null; then
        fail "$threads threads: files differ: $(diff -rq -x log "$reference" "$other" | sed -n 1,3p)"
    fi
    if ! diff <(sed "s|$reference|FOLDER|g" "$reference/log") <(sed "s|$other|FOLDER|g" "$other/log") >/dev/null; then
        fail "$threads threads: the console text differs"
    fi
done

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "the same files and the same text for 1, 2, 3 and the default number of workers"
