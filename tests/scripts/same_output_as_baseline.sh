#!/usr/bin/env bash
# Landtweak, Landsmith and vistaro_snapshot print and write exactly what the
# programs of an earlier commit do: every scenario below (commands, refusals,
# failing runs, runs over interrupted and damaged journals, runs stopped or
# failing at a chosen system call through strace) runs with both builds on a
# fresh copy of the same inputs, in the same folder, for KESTREL_THREADS = 1,
# 3 and the default.  Each run is under a pseudo-terminal, so the colour escapes (and
# with them every line's attribute) are part of the compared bytes, and a
# key is fed for the closing pause.  Compared: the console bytes (the work
# folder written <W>, Landsmith's total time masked), the exit status and
# every file the run leaves.  The inputs are made by the earlier build's
# sample generators, so they do not depend on the tree under test.
#
#   scripts/build-baseline <commit> /tmp/base
#   cmake -B build -DKESTREL_BASELINE_BIN=/tmp/base/bin && cmake --build build
#   cd build && ctest -R same_output --output-on-failure
# or directly:
#   same_output_as_baseline.sh BASELINE_BIN BIN WORK_DIR [SCENARIO_REGEX]
# KEEP_RESULTS=1 keeps the runs that matched too (WORK_DIR/results);
# THREADS="3" (any of 1, 3 and default) runs only those thread counts, so
# that with SCENARIO_REGEX '^lt-stopped-moving$' one scenario runs alone.
# Exit 0 when every run matches, 1 otherwise, 77 when script or strace is
# missing.
set -uo pipefail

if [[ $# -lt 3 ]]; then
    echo "usage: same_output_as_baseline.sh BASELINE_BIN BIN WORK_DIR [SCENARIO_REGEX]" >&2
    exit 2
fi
base_bin=$(cd "$1" && pwd) || exit 1
test_bin=$(cd "$2" && pwd) || exit 1
work=$3
only=${4:-.}
read -r -a thread_counts <<<"${THREADS:-1 3 default}"
for program in script strace python3; do
    command -v "$program" >/dev/null || { echo "SKIP: $program is not installed"; exit 77; }
done
for program in landtweak landsmith vistaro_snapshot; do
    for bin in "$base_bin" "$test_bin"; do
        [[ -x $bin/$program ]] || { echo "FAIL: no $program in $bin"; exit 1; }
    done
done
for program in make_theater make_textures raise_region; do
    [[ -x $base_bin/$program ]] || { echo "FAIL: no $program in $base_bin"; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The same surroundings for both builds: colours on, no installed theater,
# flushing skipped (it changes only the time), SDL without a screen.
export HOME=$work/home TERM=xterm SHELL=/bin/bash KESTREL_NO_FLUSH=1
export SDL_VIDEODRIVER=offscreen VISTARO_NO_DIALOGS=1
unset NO_COLOR WINEPREFIX KESTREL_BASE_DIR KESTREL_CURRENT_THEATER
mkdir -p "$HOME"

inputs=$work/inputs  # made once, never written by a scenario
R=$work/run          # every scenario's folder, for both builds
I=$inputs
mkdir -p "$I"
quiet() { timeout -k 5 300 "$@" </dev/null >/dev/null 2>&1; }

# --- The inputs, made by the earlier build.
"$base_bin/make_theater" "$I/t16" 16 5 >/dev/null || { echo "FAIL: make_theater"; exit 1; }
"$base_bin/make_theater" "$I/t4" 4 7 >/dev/null || { echo "FAIL: make_theater"; exit 1; }
"$base_bin/make_textures" "$I/textures" 64 >/dev/null || { echo "FAIL: make_textures"; exit 1; }
mkdir -p "$I/exports"
quiet "$base_bin/landtweak" -x "%$I/t16" "*$I/exports" || { echo "FAIL: the export of the inputs"; exit 1; }
quiet "$base_bin/landtweak" -t '#2' "%$I/t16" "*$I/exports" || { echo "FAIL: the TGA export"; exit 1; }
"$base_bin/raise_region" "$I/exports/Theater.e0" "$I/raised.e0" 2500 >/dev/null || { echo "FAIL: raise_region"; exit 1; }
quiet "$base_bin/landsmith" c "-$I/textures" "+$I/textures/texture.bin" "*$I/day.master" "/$I/night.master" ||
    { echo "FAIL: the master files"; exit 1; }
python3 - "$I" <<'PY' || { echo "FAIL: the derived inputs"; exit 1; }
import struct, sys
i = sys.argv[1]
def read(name):
    with open(f"{i}/{name}", "rb") as f:
        return f.read()
def write(name, data):
    with open(f"{i}/{name}", "wb") as f:
        f.write(data)
# A TGA one post wider and higher than level 2, and one that is not indexed.
tga = read("exports/TheaterL2.tga")
id_length, colour_map_type, image_type = tga[0], tga[1], tga[2]
map_length, map_entry_bits = struct.unpack_from("<H", tga, 5)[0], tga[7]
width, height = struct.unpack_from("<HH", tga, 12)
start = 18 + id_length + map_length * ((map_entry_bits + 7) // 8)
pixels = tga[start:start + width * height]
wider = bytearray()
for row in range(height + 1):
    source = pixels[min(row, height - 1) * width:(min(row, height - 1) + 1) * width]
    wider += source + source[-1:]
header = bytearray(tga[:start])
struct.pack_into("<HH", header, 12, width + 1, height + 1)
write("wide.tga", bytes(header) + bytes(wider) + tga[start + width * height:])
not_indexed = bytearray(tga)
not_indexed[2] = 2
write("rgb.tga", bytes(not_indexed))
# Tile-offset grids the rebuild refuses: a negative tile, a tile beyond the
# master files, and one 500 posts wide; an elevation grid of the wrong width.
tiles = bytearray(read("exports/Theater.t2"))
tile_width = int((len(tiles) // 4) ** 0.5)
negative = bytearray(tiles)
struct.pack_into("<i", negative, 4 * (3 * tile_width + 5), -2)
write("negative.t2", bytes(negative))
beyond = bytearray(tiles)
struct.pack_into("<i", beyond, 4 * 7, 100000)
write("beyond.t2", bytes(beyond))
write("wide500.t2", bytes(1000004))
write("narrow.e0", bytes(256 * 256 * 2))
write("empty.t2", b"")
# The night master file one byte short of the largest tile's entry, and a
# level-0 grid half as wide as the theater's.
largest = max(struct.unpack("<%di" % (len(tiles) // 4), tiles))
write("short-night.master", read("night.master")[:largest * 1024 + 1023])
write("half.e0", bytes(512 * 512 * 2))
PY

# Interrupted runs, each made in the scenarios' folder (whose path the
# journal holds) and kept aside: Landtweak's -emn killed at a chosen system
# call (strace delivers SIGKILL there), on one worker so that the count is
# the same every time.
interrupted() {  # NAME CALL:COUNT
    rm -rf "$R" && mkdir -p "$R" && cp -a "$I/t16" "$R/terrain" && mkdir -p "$R/texture"
    (strace -f -qq -o /dev/null -e trace="${2%%:*}" -e inject="${2%%:*}:signal=SIGKILL:when=${2##*:}" \
        env KESTREL_THREADS=1 timeout -k 5 300 "$base_bin/landtweak" -emn "+$I/raised.e0" "%$R/terrain" \
        </dev/null >/dev/null 2>&1; true) 2>/dev/null
    [[ -f $R/terrain/.kestrel-journal ]] || { echo "FAIL: the run killed at $2 left no journal"; exit 1; }
    mv "$R" "$I/$1"
}
interrupted killed rename:3          # its journal complete, some files moved
interrupted killed-sealed rename:5   # sealed, three files moved
interrupted killed-writing write:200 # while the new files were written
interrupted killed-empty fchmod:1    # before the journal's first line
[[ ! -s $I/killed-empty/terrain/.kestrel-journal ]] || { echo "FAIL: the journal killed at fchmod is not empty"; exit 1; }

# --- The scenarios: a name, a preparation of $R, and the command (whose
# first word is the program, taken from the build under test).
# SI: the same under strace, which makes the K-th call of CALL (counted in
# each thread) end as INJECTION says (CALL:K:INJECTION), as in `SI NAME SETUP rename:2:signal=SIGINT
# PROGRAM ARGUMENTS...`.
names=() setups=() commands=() wrappers=()
S() { names+=("$1"); setups+=("$2"); wrappers+=(""); shift 2; commands+=("$(printf '%q ' "$@")"); }
SI() {
    local call=${3%%:*} rest=${3#*:}
    S "$1" "$2" "${@:4}"
    wrappers[-1]=$(printf '%q ' strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:${rest#*:}:when=${rest%%:*}")
}

# Preparations.
theater() { cp -a "$I/t16" "$R/terrain"; mkdir -p "$R/out"; }
no_map() { theater; rm "$R/terrain/Theater.map"; }
damaged_l2() { theater; truncate -s 5000 "$R/terrain/Theater.L2"; }
damaged_o3() { theater; truncate -s 1000 "$R/terrain/Theater.O3"; }
read_only_l1() { theater; chmod 444 "$R/terrain/Theater.L1"; }
missing_l4() { theater; rm "$R/terrain/Theater.L4"; }
missing_l0() { theater; rm "$R/terrain/Theater.L0" "$R/terrain/Theater.O0"; }
level_folder() { theater; rm "$R/terrain/Theater.L2"; mkdir "$R/terrain/Theater.L2"; }
nested() { mkdir -p "$R/Korea"; cp -a "$I/t16" "$R/Korea/terrain"; }
build() { mkdir -p "$R/b/terrain" "$R/b/texture"; cp "$I/t16/Theater.map" "$R/b/terrain/"; }
build_old() { build; printf '\1\2\3' >"$R/b/terrain/Theater.L0"; }
build_read_only() { build_old; chmod 444 "$R/b/terrain/Theater.L0"; }
build_no_map() { mkdir -p "$R/b/terrain" "$R/b/texture"; }
build_no_texture() { mkdir -p "$R/b/terrain"; cp "$I/t16/Theater.map" "$R/b/terrain/"; }
killed() { cp -a "$I/killed/." "$R/"; mkdir -p "$R/out"; }
killed_sealed() { cp -a "$I/killed-sealed/." "$R/"; mkdir -p "$R/out"; rm "$R"/terrain/.Theater.L3.partial-*; }
killed_writing() { cp -a "$I/killed-writing/." "$R/"; mkdir -p "$R/out"; }
killed_empty() { cp -a "$I/killed-empty/." "$R/"; mkdir -p "$R/out"; }
refused_journal() { killed; sed -i 1q "$R/terrain/.kestrel-journal"; }
changed_journal() { killed; sed -i 's/^c \([0-9]*\) /c 1\1 /' "$R/terrain/.kestrel-journal"; }
foreign_journal() { theater; cp "$I/killed/terrain/.kestrel-journal" "$T/"; }
nothing() { mkdir -p "$R/out"; }
small() { cp -a "$I/t4" "$R/k4"; }
small_short_map() { small; truncate -s 100 "$R/k4/Theater.map"; }
small_no_map() { small; rm "$R/k4/Theater.map"; }
small_damaged() { small; truncate -s 5000 "$R/k4/Theater.L0"; }
small_empty() { mkdir -p "$R/empty"; }

T=$R/terrain
long=$R/$(printf 'd%.0s' {1..260})
# Landtweak.
S lt-banner nothing landtweak
S lt-help nothing landtweak '?'
S lt-no-command theater landtweak "%$T"
S lt-not-installed nothing landtweak -x "*$R/out"
S lt-overlong nothing landtweak -x "%$long"
S lt-x theater landtweak -x "%$T" "*$R/out"
S lt-x-elevations-l0 theater landtweak -x '=e' '#0' "%$T" "*$R/out"
S lt-t theater landtweak -t '#2' "%$T" "*$R/out"
S lt-emn theater landtweak -emn "+$I/raised.e0" "%$T" '@2' '!60'
S lt-en-methods theater landtweak -en "+$I/raised.e0" "%$T" '@3' '!0' '#1' '#3'
S lt-m theater landtweak -m "%$T"
S lt-em-half-grid theater landtweak -em "+$I/half.e0" "%$T"
S lt-em-without-l0 missing_l0 landtweak -em "+$I/half.e0" "%$T"
S lt-e-no-file theater landtweak -e "%$T"
S lt-e-not-found theater landtweak -en "+nowhere.e0" "%$T"
S lt-e-folder theater landtweak -e "+$I/exports" "%$T"
S lt-out-overlong theater landtweak -x "%$T" "*$R/$(printf 'o%.0s' {1..240})"
S lt-out-missing theater landtweak -xt '=e' '#3' "%$T" "*$R/none"
S lt-r-in-missing theater landtweak -r '#4' "%$T" "~$R/none"
S lt-i-l2 theater landtweak -i '#2' "%$T" "\$$I/exports/TheaterL2.tga"
S lt-ri theater landtweak -ri "%$T" "~$I/exports" "\$$I/exports/TheaterL2.tga"
S lt-r-components theater landtweak -r '=tp' '#2' '#3' "%$T" "~$I/exports"
S lt-i-wrong-size theater landtweak -i "%$T" "\$$I/wide.tga"
S lt-i-not-indexed theater landtweak -i '#2' "%$T" "\$$I/rgb.tga"
S lt-no-map no_map landtweak -ti '#2' "%$T" "*$R/out" "\$$I/exports/TheaterL2.tga"
S lt-damaged-o3 damaged_o3 landtweak -emn "+$I/raised.e0" "%$T"
S lt-read-only-l1 read_only_l1 landtweak -emn "+$I/raised.e0" "%$T"
S lt-missing-lod missing_l4 landtweak -xn "%$T" "*$R/out"
S lt-level-is-folder level_folder landtweak -n "%$T"
S lt-theater-folder nested landtweak -x "%$R/Korea" "*$R/out"
S lt-interrupted killed landtweak -x '=p' '#5' "%$T" "*$R/out"
S lt-refused-journal refused_journal landtweak -emn "+$I/raised.e0" "%$T"
S lt-changed-journal changed_journal landtweak -x '=p' '#5' "%$T" "*$R/out"
S lt-foreign-journal foreign_journal landtweak -x '=p' '#5' "%$T" "*$R/out"
S lt-interrupted-writing killed_writing landtweak -x '=p' '#5' "%$T" "*$R/out"
S lt-empty-journal killed_empty landtweak -x '=p' '#5' "%$T" "*$R/out"
S lt-refused-after-interrupted killed_writing landtweak -e "+$I/half.e0" "%$T"
SI lt-recovery-blocked killed_sealed rename:3:error=ENAMETOOLONG landtweak -x '=p' '#5' "%$T" "*$R/out"
SI lt-stopped-moving theater rename:2:signal=SIGINT landtweak -emn "+$I/raised.e0" "%$T"
SI lt-stopped-starting theater fchmod:1:signal=SIGINT landtweak -emn "+$I/raised.e0" "%$T"
S lt-damaged-l2 damaged_l2 landtweak -emn "+$I/raised.e0" "%$T"
SI lt-write-fails theater rename:1:error=EACCES landtweak -emn "+$I/raised.e0" "%$T"
# Landsmith.
rebuild_files=("+$I/raised.e0" "%$I/exports/Theater.t2" "*$I/day.master" "/$I/night.master")
tga=("\$$I/exports/TheaterL2.tga")
S ls-banner nothing landsmith
S ls-help nothing landsmith '?'
S ls-not-enough nothing landsmith "-$R/b" "+$I/raised.e0"
S ls-overlong nothing landsmith "-$long" "${rebuild_files[@]}" "${tga[@]}"
S ls-w6 build landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}" w6
S ls-build build_old landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}"
S ls-build-options build landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}" '@1' '!90'
S ls-w8192 build landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}" w8192
S ls-test build landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}" test
S ls-tga-too-wide build landsmith "-$R/b" "${rebuild_files[@]}" "\$$I/wide.tga"
S ls-no-map build_no_map landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}"
S ls-tiles-missing build_old landsmith "-$R/b" "+$I/raised.e0" "%$R/none.t2" "*$I/day.master" "/$I/night.master" "${tga[@]}"
S ls-tiles-empty build_old landsmith "-$R/b" "+$I/raised.e0" "%$I/empty.t2" "*$I/day.master" "/$I/night.master" "${tga[@]}"
S ls-tiles-500 build_old landsmith "-$R/b" "+$I/raised.e0" "%$I/wide500.t2" "*$I/day.master" "/$I/night.master" "${tga[@]}"
S ls-elevation-width build_old landsmith "-$R/b" "+$I/narrow.e0" "%$I/exports/Theater.t2" "*$I/day.master" "/$I/night.master" "${tga[@]}"
S ls-tga-missing build_old landsmith "-$R/b" "${rebuild_files[@]}" "\$$R/none.tga"
S ls-tga-not-indexed build_old landsmith "-$R/b" "${rebuild_files[@]}" "\$$I/rgb.tga"
S ls-texture-missing build_no_texture landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}"
S ls-negative-tile build_old landsmith "-$R/b" "+$I/raised.e0" "%$I/negative.t2" "*$I/day.master" "/$I/night.master" "${tga[@]}"
S ls-tile-beyond build_old landsmith "-$R/b" "+$I/raised.e0" "%$I/beyond.t2" "*$I/day.master" "/$I/night.master" "${tga[@]}"
S ls-night-short build_old landsmith "-$R/b" "+$I/raised.e0" "%$I/exports/Theater.t2" "*$I/day.master" "/$I/short-night.master" "${tga[@]}"
S ls-night-lost-root build landsmith "-$R/b" "+$I/raised.e0" "%$I/exports/Theater.t2" "*$I/day.master" \
    "$I/night.master" "${tga[@]}"
S ls-read-only build_read_only landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}"
S ls-mode-c-no-texture-bin nothing landsmith c "-$I/textures" "+$R/none.bin" "*$R/day.master" "/$R/night.master"
S ls-mode-c nothing landsmith c "-$I/textures" "+$I/textures/texture.bin" "*$R/day.master" "/$R/night.master"
S ls-mode-c-w16 nothing landsmith C w16 "-$I/textures" "+$I/textures/texture.bin" "*$R/out/day.master" "/$R/night.master"
S ls-mode-c-no-folder nothing landsmith c "-$R/none" "+$I/textures/texture.bin" "*$R/day.master" "/$R/night.master"
S ls-mode-c-not-enough nothing landsmith c "-$I/textures" "*$R/day.master"
S ls-interrupted killed landsmith "-$R" "${rebuild_files[@]}" "${tga[@]}"
S ls-refused-journal refused_journal landsmith "-$R" "${rebuild_files[@]}" "${tga[@]}"
S ls-interrupted-writing killed_writing landsmith "-$R" "${rebuild_files[@]}" "${tga[@]}"
S ls-refused-after-interrupted killed_writing landsmith "-$R" "+$R/missing.e0" "%$I/exports/Theater.t2" \
    "*$I/day.master" "/$I/night.master" "${tga[@]}"
SI ls-stopped-moving build renameat2:3:signal=SIGINT landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}"
SI ls-write-fails build rename:1:error=EACCES landsmith "-$R/b" "${rebuild_files[@]}" "${tga[@]}"
SI ls-mode-c-write-fails nothing rename:1:error=ENOSPC landsmith c "-$I/textures" "+$I/textures/texture.bin" \
    "*$R/day.master" "/$R/night.master"
# vistaro_snapshot's theater form.
S vs-help nothing vistaro_snapshot --help
S vs-frame small vistaro_snapshot "$R/k4" "$R/frame.png"
S vs-eye small vistaro_snapshot "$R/k4" "$R/eye.png" --eye 105000,-20000,40000 --yaw 30 --pitch -20 --size 320x200
S vs-missing-level small vistaro_snapshot "$R/k4" "$R/frame.png" --level 5
S vs-short-map small_short_map vistaro_snapshot "$R/k4" "$R/frame.png"
S vs-no-map small_no_map vistaro_snapshot "$R/k4" "$R/frame.png"
S vs-damaged-level small_damaged vistaro_snapshot "$R/k4" "$R/frame.png"
S vs-not-a-theater small_empty vistaro_snapshot "$R/empty" "$R/frame.png"
S vs-unknown-option small vistaro_snapshot "$R/k4" "$R/frame.png" --zoom 2
S vs-journal-waits killed vistaro_snapshot "$T" "$R/frame.png" --level 4

# --- One run under a pseudo-terminal: its console bytes in OUT/console, its
# status in OUT/status, the folder it leaves in OUT/files.  The key for the
# closing pause is sent only once the terminal's echo is off, so that it
# never shows among the bytes.
run_one() {  # BIN THREADS INDEX OUT
    local bin=$1 threads=$2 index=$3 out=$4 marker=$work/key-sent status
    local thread_setting=(env -u KESTREL_THREADS)
    [[ $threads == default ]] || thread_setting=(env KESTREL_THREADS="$threads")
    chmod -R u+w "$R" 2>/dev/null
    rm -rf "$R" "$marker"
    mkdir -p "$R" "$out"
    "${setups[$index]}"
    local command
    command="cd $(printf '%q' "$R") && stty -echo && touch $(printf '%q' "$marker") && exec $(printf '%q ' "${thread_setting[@]}") ${wrappers[$index]}$(printf '%q' "$bin")/${commands[$index]}"
    # The key's sender gives up with the run's own limit: a run that never
    # starts (the disk full, say) must not leave it behind, holding the
    # caller's output open.
    timeout -k 5 300 script -qec "$command" /dev/null \
        < <(for ((tries = 0; tries < 30500; tries++)); do [[ -e $marker ]] && break; sleep 0.01; done; printf x) \
        >"$out/raw"
    echo $? >"$out/status"
    # The work folder as <W>, and the one line that tells the time.
    sed -e "s|$work|<W>|g" -e 's|Total time :.*Second(s)\.|Total time :<masked>|' "$out/raw" >"$out/console"
    rm "$out/raw"
    chmod -R u+w "$R" 2>/dev/null
    mask_run_tokens "$R" "$threads"
    mv "$R" "$out/files"
}

# A run that stops in its commit leaves its new and previous files under
# names that hold the run's random token, and a journal whose lines are
# checked with keys made from it and that holds the folder's identity: the
# token is written TOKEN in the names, and in the journal every such key and
# the identity are masked.  What is left (which files, their bytes, the
# journal's records, names and sizes) must still be the same.
# On more than one thread the levels are saved side by side, and the order
# in which their saves reach the journal numbers their files: there a file's
# number is replaced by its rank among the journal's paths, and the journal's
# "w"/"s" records and its "m" records are compared as sorted sets, so only
# that order is left out.  On one thread every number is compared as it is.
mask_run_tokens() {  # FOLDER THREADS
    python3 - "$1" "$2" <<'PY'
import os, re, sys
folder, threads = sys.argv[1], sys.argv[2]
order_free = threads != "1"
run_file = re.compile(r"^\.(.+)\.(partial|previous)-([0-9a-f]{16})-([0-9]+)$")
written = re.compile(r"^w ([0-9]+) ([01]) (.*) ([0-9a-f]{16})$")
committed = re.compile(r"^m ([0-9]+) (.*)$")
key = re.compile(r"\b[0-9a-f]{16}\b")

def in_order(records):  # "w" and "m" records by number, then "s" records
    return sorted(records, key=lambda r: (0, int(r.split(" ")[1]), "") if r[0] != "s" else (1, 0, r))

journals = []
for top, dirs, files in os.walk(folder):
    for name in files:
        if name == ".kestrel-journal" and os.path.getsize(os.path.join(top, name)) > 0:
            journals.append(os.path.join(top, name))

# For each journal's token: the number each of its files is written with.
numbers = {}
for journal in journals:
    with open(journal, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")
    header = lines[0].split(" ")
    if len(header) < 3 or header[0] != "kestrel-journal":
        continue
    records = [m for m in map(written.match, lines[1:]) if m]
    ranks = {}
    for rank, m in enumerate(sorted(records, key=lambda m: (m.group(3), int(m.group(1)))), 1):
        ranks[m.group(1)] = str(rank) if order_free else m.group(1)
    numbers[header[2]] = ranks
    if order_free:
        w_block, m_block, out = [], [], []
        for line in lines:
            m = written.match(line)
            if m:
                w_block.append(f"w {ranks[m.group(1)]} {m.group(2)} {m.group(3)} {m.group(4)}")
                continue
            if line.startswith("s "):
                w_block.append(line)
                continue
            m = committed.match(line)
            if m and m.group(1) in ranks:
                m_block.append(f"m {ranks[m.group(1)]} {m.group(2)}")
                continue
            out += in_order(w_block) + in_order(m_block)
            w_block, m_block = [], []
            out.append(line)
        out += in_order(w_block) + in_order(m_block)
        lines = out
    lines = [key.sub("KEY", line) for line in lines]
    lines[0] = re.sub(r" i[0-9a-f]+ ", " IDENTITY ", lines[0], count=1)
    with open(journal, "wb") as f:
        f.write("\n".join(lines).encode("latin-1"))

for top, dirs, files in os.walk(folder):
    for name in files:
        m = run_file.match(name)
        if m:
            number = numbers.get(m.group(3), {}).get(m.group(4), m.group(4))
            os.rename(os.path.join(top, name), os.path.join(top, f".{m.group(1)}.{m.group(2)}-TOKEN-{number}"))
PY
}

# A console's bytes cut after each colour reset and each line end, so that a
# diff shows the printed pieces that differ (a progress line is hundreds).
pieces() { cat -v "$1" | sed -e 's/\^\[\[0m/&\n/g' -e 's/\^M\(.\)/^M\n\1/g'; }

compare() {  # LABEL BASELINE_OUT TESTED_OUT
    local label=$1 a=$2 b=$3 same=1
    if ! cmp -s "$a/status" "$b/status"; then
        fail "$label: exit status $(cat "$a/status") before, $(cat "$b/status") now"
        same=0
    fi
    if ! cmp -s "$a/console" "$b/console"; then
        fail "$label: the console bytes differ (- before, + now; one printed piece a line, escapes as ^[):"
        diff -U2 <(pieces "$a/console") <(pieces "$b/console") | sed -n '3,42p' | cut -c1-200 | sed 's/^/    /'
        same=0
    fi
    if ! diff -r --no-dereference -q "$a/files" "$b/files" >"$work/files.diff" 2>&1; then
        fail "$label: the files differ:"
        sed -n '1,10p' "$work/files.diff" | sed "s|$work|<W>|g; s/^/    /"
        same=0
    fi
    return $((1 - same))
}

start=$(date +%s)
runs=0
for threads in "${thread_counts[@]}"; do
    for index in "${!names[@]}"; do
        name=${names[$index]}
        [[ $name =~ $only ]] || continue
        label="$name, KESTREL_THREADS=$threads"
        before=$work/results/$threads/$name/before
        now=$work/results/$threads/$name/now
        run_one "$base_bin" "$threads" "$index" "$before"
        run_one "$test_bin" "$threads" "$index" "$now"
        runs=$((runs + 1))
        # A run that timed out proves nothing, however alike.
        [[ $(cat "$before/status") != 124 && $(cat "$before/status") != 137 ]] || fail "$label: the earlier build timed out"
        if compare "$label" "$before" "$now" && [[ -z ${KEEP_RESULTS:-} ]]; then
            rm -rf "$work/results/$threads/$name"
        fi
    done
done

if ((runs == 0)); then
    echo "FAIL: no scenario matches \"$only\""
    exit 1
fi
if ((failures)); then
    echo "$failures failure(s) in $runs scenario runs; each run's console and files are under $work/results"
    exit 1
fi
echo "$runs scenario runs ($((runs / ${#thread_counts[@]})) scenarios x ${#thread_counts[@]} thread counts): the same bytes, statuses and files as the earlier build ($(($(date +%s) - start)) s)"
