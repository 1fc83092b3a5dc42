#!/usr/bin/env bash
# A landport export of several files (an ASCII grid with its .prj and
# .aux.xml, the far-tile atlases with their table) replaces the old set all
# or none, however it ends:
#   - killed at every step of its writing and moving (strace makes a chosen
#     system call deliver SIGKILL), and at random moments;
#   - a move that fails (strace makes it fail): exit 4 and the old set;
#   - the scratch folder a killed export leaves is ended by the next export
#     into the same folder (here an export of another file there): the set
#     is then wholly old or wholly new, and no scratch folder is left;
#   - a scratch folder whose process still runs is left alone.
#
#   killed_exports.sh BIN_DIR WORK_DIR
# Exit 0 when every case holds, 1 otherwise, 77 when strace is missing.
set -uo pipefail

bin=$1
work=$2
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/../commit/old_or_new.sh"
# One worker: every call strace counts is made by the main thread, whose
# calls the injections count.
export KESTREL_THREADS=1
run() { timeout -k 5 300 "$@" </dev/null >/dev/null 2>&1; }

# --- Two theaters with far tiles (rebuilt by Landsmith from sample textures):
# A with a georeference, so that its ASCII grid has a .prj; B without.
mkdir -p "$work/textures"
run "$bin/make_textures" "$work/textures" 32
run "$bin/landsmith" c "-$work/textures" "+$work/textures/texture.bin" "*$work/day.master" "/$work/night.master" ||
    { echo "could not make the master far-tile files"; exit 1; }
make_rebuilt_theater() {
    local name=$1 seed=$2 components=$work/components-$1
    mkdir -p "$work/$name-sample" "$components" "$work/$name/terrain" "$work/$name/texture"
    run "$bin/make_theater" "$work/$name-sample" 8 "$seed"
    run "$bin/landtweak" -x '=e' '#0' "%$work/$name-sample" "*$components"
    run "$bin/landtweak" -x '=t' '#2' "%$work/$name-sample" "*$components"
    run "$bin/landtweak" -t '#2' "%$work/$name-sample" "*$components"
    cp "$work/$name-sample/Theater.map" "$work/$name/terrain/"
    run "$bin/landsmith" "-$work/$name" "+$components/Theater.e0" "%$components/Theater.t2" \
        "*$work/day.master" "/$work/night.master" "\$$components/TheaterL2.tga" ||
        { echo "could not rebuild theater $name"; exit 1; }
}
make_rebuilt_theater A 7
make_rebuilt_theater B 5
printf '%s\n' 'crs: EPSG:32610' 'origin: 480000 4080000' 'spacing: 249.93447451171878' 'posts: 512' \
    >"$work/A/terrain/Theater.geo"

# The files of an output folder with their hashes (scratch folders aside,
# and the file the next export writes there).
state() {
    (cd "$1" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort | while read -r file; do
        [[ $file == next.tif ]] || echo "$file $(md5sum <"$file" | cut -c 1-32)"
    done)
}
scratch_left() { find "$1" -maxdepth 1 -name '.*.landport-*'; }
leftovers() { scratch_left "$@"; }
# The next export into the folder: another file there.
next_export() { run "$bin/landport" elevation export "$work/B" "$1/next.tif" --level 5; }

# Each case: the export that makes the old set, and the one killed (its
# command line for an output folder, in new).
asc_old() { run "$bin/landport" elevation export "$work/A" "$1/level.asc" --level 2; }
asc_new() { new=("$bin/landport" elevation export "$work/B" "$1/level.asc" --level 2 --overwrite); }
fartiles_old() { run "$bin/landport" fartiles export "$work/B" "$1"; }
fartiles_new() { new=("$bin/landport" fartiles export "$work/A" "$1" --overwrite); }

for case in asc fartiles; do
    pristine=$work/$case-old
    mkdir -p "$pristine"
    "${case}_old" "$pristine" || { fail "$case: the old export failed"; continue; }
    old_state=$(state "$pristine")
    fresh() { rm -rf "$1"; cp -a "$pristine" "$1"; }
    fresh "$work/$case-done"
    "${case}_new" "$work/$case-done"
    run "${new[@]}" || fail "$case: the new export failed"
    new_state=$(state "$work/$case-done")
    [[ $old_state != "$new_state" ]] || { fail "$case: the new export changed nothing; the test would prove nothing"; continue; }
    [[ $(wc -l <<<"$old_state") -ge 2 && $(wc -l <<<"$new_state") -ge 2 ]] || fail "$case: not a set of files"
    [[ -z $(scratch_left "$work/$case-done") ]] || fail "$case: a finished export left $(scratch_left "$work/$case-done")"

    # Every call of the kinds that write, flush, move or remove, made by
    # the program's main thread (the first in the trace), whose calls an
    # injection counts.
    trace=$work/$case-trace
    fresh "$work/$case-traced"
    "${case}_new" "$work/$case-traced"
    strace -f -qq -o "$trace" -e trace=write,fsync,rename,renameat,renameat2,link,linkat,unlink,unlinkat \
        "${new[@]}" </dev/null >/dev/null 2>&1
    main=$(head -n 1 "$trace" | cut -d ' ' -f 1)
    declare -A counts=()
    for call in write fsync rename renameat renameat2 link linkat unlink unlinkat; do
        counts[$call]=$(calls_in "$trace" "$call" "$main")
    done
    moves=$((counts[rename] + counts[renameat] + counts[renameat2]))
    [[ $moves -ge 3 ]] || fail "$case: only $moves renames seen"
    injections=()
    for call in fsync rename renameat renameat2 link linkat unlink unlinkat; do
        for ((k = 1; k <= counts[$call]; ++k)); do injections+=("$call:$k"); done
    done
    for k in 1 2 5 20 60; do ((k <= counts[write])) && injections+=("write:$k"); done

    outcomes=()
    for injection in "${injections[@]}"; do
        out=$work/$case-killed
        fresh "$out"
        "${case}_new" "$out"
        kill_at "$injection" "${new[@]}"
        each_file_old_or_new "$out" "$case, killed at $injection"
        next_export "$out" || fail "$case, killed at $injection: the next export failed"
        set_old_or_new "$out" "$case, killed at $injection, after the next export"
    done
    echo "$case: killed at ${#injections[@]} steps: $(outcome_counts)"
    both_outcomes_seen "$case: the kills"

    # A move that fails: the old set, exit 4, nothing left.
    for rename_call in rename renameat renameat2; do
        for ((k = 1; k <= counts[$rename_call]; ++k)); do
            out=$work/$case-failed
            fresh "$out"
            "${case}_new" "$out"
            strace -f -qq -o /dev/null -e trace="$rename_call" -e inject="$rename_call:error=EACCES:when=$k" \
                timeout -k 5 300 "${new[@]}" </dev/null >/dev/null 2>&1
            code=$?
            now=$(state "$out")
            if [[ $code == 0 ]]; then
                [[ $now == "$new_state" ]] || fail "$case, $rename_call $k failed: exit 0 without the new set"
            else
                [[ $code == 4 ]] || fail "$case, $rename_call $k failed: exit $code, not 4"
                [[ $now == "$old_state" ]] || fail "$case, $rename_call $k failed: the old set is not whole"
            fi
            [[ -z $(scratch_left "$out") ]] || fail "$case, $rename_call $k failed: left $(scratch_left "$out")"
        done
    done

    # Killed at random moments.
    "${case}_new" "$work/$case-done"
    duration=$(duration_ms "${new[@]}")
    outcomes=()
    for ((trial = 0; trial < 12; ++trial)); do
        out=$work/$case-random
        fresh "$out"
        "${case}_new" "$out"
        kill_at_random $((duration + 10)) "${new[@]}"
        each_file_old_or_new "$out" "$case, random kill after $delay_ms ms"
        next_export "$out"
        set_old_or_new "$out" "$case, random kill after $delay_ms ms, after the next export"
    done
    echo "$case: 12 random kills within ${duration} ms runs: $(outcome_counts)"
    unset counts
done

# --- A scratch folder whose process runs is left alone, one whose process
# has ended is removed.
out=$work/running
mkdir -p "$out"
sleep 600 &
sleeper=$!
true &
ended=$!
wait "$ended"
mkdir -p "$out/.level.asc.landport-$sleeper-1/new" "$out/.level.asc.landport-$ended-2/new"
echo partial >"$out/.level.asc.landport-$sleeper-1/new/level.asc"
echo partial >"$out/.level.asc.landport-$ended-2/new/level.asc"
next_export "$out" || fail "the export beside a running export's scratch folder failed"
[[ -f "$out/.level.asc.landport-$sleeper-1/new/level.asc" ]] ||
    fail "the scratch folder of a running process was touched"
[[ ! -e "$out/.level.asc.landport-$ended-2" ]] || fail "the scratch folder of an ended process stays"
kill "$sleeper" 2>/dev/null
wait "$sleeper" 2>/dev/null

[[ $failures == 0 ]] && echo "every killed export left the old set or the new one" && exit 0
echo "$failures failures"
exit 1
