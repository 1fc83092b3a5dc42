#!/usr/bin/env bash
# A theater is always either wholly as it was before a Landtweak run or
# wholly as the run leaves it, however the run ends:
#   - killed at every step of its commit (strace makes a chosen system call
#     deliver SIGKILL), and at random moments of a save;
#   - Landsmith rebuilds, also with their thousands of test tiles, killed
#     while the tiles are written, flushed, moved and their old ones removed;
#   - a full file system at several fill levels, and a read-only one (these
#     need root to mount a small tmpfs; skipped with the reason otherwise).
# After a kill every file is old or new on its own; after the next run the
# files are old or new as a set, and no new file or journal is left.
#
#   interrupted_runs.sh BIN_DIR WORK_DIR
# Exit 0 when every case holds, 1 otherwise, 77 when strace is missing.
set -uo pipefail

bin=$1
work=$2
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/old_or_new.sh"

landtweak() { timeout -k 5 300 "$bin/landtweak" "$@" </dev/null >/dev/null 2>&1; }

# --- A 32-segment theater (level 0 is 29 MB) and an edited level-0 grid.
pristine=$work/pristine
mkdir -p "$pristine"
"$bin/make_theater" "$pristine" 32 7 >/dev/null
landtweak -x '=e' '#0' "%$pristine" "*$work" || { echo "could not export the grid"; exit 1; }
"$bin/raise_region" "$work/Theater.e0" "$work/raised.e0" 3000 >/dev/null
run_arguments=(-emn "+$work/raised.e0")

fresh_copy() { rm -rf "$1"; cp -a "$pristine" "$1"; }

old_state=$(state "$pristine")
fresh_copy "$work/done"
KESTREL_NO_FLUSH= landtweak "${run_arguments[@]}" "%$work/done"
new_state=$(state "$work/done")
[[ $old_state != "$new_state" ]] || { echo "the run changed nothing; the test would prove nothing"; exit 1; }

# The next run: any run on the theater, here an export of level 5's palette.
next_run() { mkdir -p "$work/out"; landtweak -x '=p' '#5' "%$1" "*$work/out"; }

# --- Killed at every step of the commit: each rename, each flush, the journal
# written and removed; and at some of the writes of the new files.
declare -A counts=()
trace=$work/trace
strace -f -qq -o "$trace" -e trace=rename,renameat,renameat2,fsync,unlink,unlinkat,write \
    "$bin/landtweak" "${run_arguments[@]}" "%$work/done" </dev/null >/dev/null 2>&1
for call in rename fsync unlink write; do counts[$call]=$(calls_in "$trace" "$call"); done
[[ ${counts[rename]} -ge 13 ]] || fail "only ${counts[rename]} renames seen; expected the level pairs and THEATER.MEA"

injections=()
for ((k = 1; k <= counts[rename]; ++k)); do injections+=("rename:$k"); done
for ((k = 1; k <= counts[fsync]; ++k)); do injections+=("fsync:$k"); done
for ((k = 1; k <= counts[unlink]; ++k)); do injections+=("unlink:$k"); done
for k in 1 2 5 20 60 100 200; do ((k <= counts[write])) && injections+=("write:$k"); done
for injection in "${injections[@]}"; do
    theater=$work/killed
    fresh_copy "$theater"
    kill_at "$injection" "$bin/landtweak" "${run_arguments[@]}" "%$theater"
    each_file_old_or_new "$theater" "killed at $injection"
    next_run "$theater"
    set_old_or_new "$theater" "killed at $injection, after the next run"
done
echo "killed at ${#injections[@]} steps: $(outcome_counts)"
# The last renames are after the commit record: those kills must end new.
both_outcomes_seen "the kills"

# --- Killed at random moments of the run.
duration=$(duration_ms "$bin/landtweak" "${run_arguments[@]}" "%$work/done")
outcomes=()
for ((trial = 0; trial < 24; ++trial)); do
    theater=$work/random
    fresh_copy "$theater"
    kill_at_random $((duration + 20)) "$bin/landtweak" "${run_arguments[@]}" "%$theater"
    each_file_old_or_new "$theater" "random kill after $delay_ms ms"
    next_run "$theater"
    set_old_or_new "$theater" "random kill after $delay_ms ms, after the next run"
done
echo "24 random kills within ${duration} ms runs: $(outcome_counts)"

# --- Landsmith rebuilds: the levels, THEATER.MEA, Theater.map and both
# far-tile files are one commit.
rebuild=$work/rebuild
mkdir -p "$rebuild/components" "$rebuild/textures"
"$bin/make_textures" "$rebuild/textures" 64 >/dev/null
landsmith() { timeout -k 5 300 "$bin/landsmith" "$@" </dev/null >/dev/null 2>&1; }
landsmith c "-$rebuild/textures" "+$rebuild/textures/texture.bin" "*$rebuild/day.master" "/$rebuild/night.master" ||
    fail "mode c failed"
landtweak -x '=t' '#2' "%$pristine" "*$rebuild/components"
landtweak -t '#2' "%$pristine" "*$rebuild/components"
rebuild_arguments() {  # the theater folder and the elevation grid
    echo "-$1" "+$2" "%$rebuild/components/Theater.t2" "*$rebuild/day.master" "/$rebuild/night.master" \
        "\$$rebuild/components/TheaterL2.tga"
}
theater_files=("${files[@]}")
files=()
for f in "${theater_files[@]}"; do files+=("terrain/$f"); done
files+=(texture/Fartiles.dds texture/FartilesN.dds)
built=$work/built
mkdir -p "$built/terrain" "$built/texture"
cp "$pristine/Theater.map" "$built/terrain/"
landsmith $(rebuild_arguments "$built" "$work/Theater.e0") || fail "the first rebuild failed"
old_state=$(state "$built")
rm -rf "$work/rebuilt-new"
cp -a "$built" "$work/rebuilt-new"
landsmith $(rebuild_arguments "$work/rebuilt-new" "$work/raised.e0") || fail "the second rebuild failed"
new_state=$(state "$work/rebuilt-new")
[[ $old_state != "$new_state" ]] || fail "the rebuild changed nothing"
trace=$work/rebuild-trace
strace -f -qq -o "$trace" -e trace=rename "$bin/landsmith" $(rebuild_arguments "$work/rebuilt-new" "$work/raised.e0") \
    </dev/null >/dev/null 2>&1
renames=$(calls_in "$trace" rename)
[[ $renames -ge 15 ]] || fail "only $renames renames in a rebuild; expected 12 level files, THEATER.MEA, the map and 2 far tiles"
outcomes=()
next_rebuild_run() { next_run "$1/terrain"; }
for ((k = 1; k <= renames + 2; ++k)); do
    theater=$work/rebuild-killed
    rm -rf "$theater"
    cp -a "$built" "$theater"
    call=rename
    ((k > renames)) && call=fsync
    kill_at "$call:$k" "$bin/landsmith" $(rebuild_arguments "$theater" "$work/raised.e0")
    each_file_old_or_new "$theater" "rebuild killed at $call $k"
    next_rebuild_run "$theater"
    set_old_or_new "$theater" "rebuild killed at $call $k, after the next run"
done
duration=$(duration_ms "$bin/landsmith" $(rebuild_arguments "$work/rebuilt-new" "$work/raised.e0"))
for ((trial = 0; trial < 8; ++trial)); do
    theater=$work/rebuild-random
    rm -rf "$theater"
    cp -a "$built" "$theater"
    kill_at_random $((duration + 20)) "$bin/landsmith" $(rebuild_arguments "$theater" "$work/raised.e0")
    each_file_old_or_new "$theater" "rebuild killed after $delay_ms ms"
    next_rebuild_run "$theater"
    set_old_or_new "$theater" "rebuild killed after $delay_ms ms, after the next run"
done
echo "rebuilds killed at $((renames + 2)) steps and 8 random moments of ${duration} ms runs: $(outcome_counts)"
# --- Rebuilds that write the test tiles too: thousands of small files in
# the one commit, flushed together.  The old tiles are those of the day and
# night masters swapped, so that the tiles change with the rebuild.
# Thousands of files at a time: removed by many processes at once (a disk
# that discards freed blocks at once takes milliseconds per file).
remove_tree() {
    [[ -d $1 ]] || return 0
    find "$1" -type f -print0 | xargs -0 -r -n 200 -P 16 rm -f
    rm -rf "$1"
}
tiles_arguments() {  # the theater folder, the day and the night master
    echo "-$1" "+$work/raised.e0" "%$rebuild/components/Theater.t2" "*$2" "/$3" \
        "\$$rebuild/components/TheaterL2.tga" test
}
# The theater's files, then each test tile's hash and name.
tiles_state() {
    state "$1"
    (cd "$1/texture/test" && find . -type f ! -name '.*' -exec sha256sum {} + | sort -k 2)
}
day=$rebuild/day.master
night=$rebuild/night.master
tiles_old=$work/tiles-old
mkdir -p "$tiles_old/terrain" "$tiles_old/texture/test"
cp "$pristine/Theater.map" "$tiles_old/terrain/"
landsmith $(tiles_arguments "$tiles_old" "$night" "$day") || fail "the rebuild with test tiles failed"
tiles_copy() { remove_tree "$1"; cp -a "$tiles_old" "$1"; }
old_tiles=$(tiles_state "$tiles_old")
tiles_copy "$work/tiles-new"
landsmith $(tiles_arguments "$work/tiles-new" "$day" "$night") || fail "the rebuild over test tiles failed"
new_tiles=$(tiles_state "$work/tiles-new")
tile_count=$(find "$tiles_old/texture/test" -type f | wc -l)
changed=$(comm -13 <(sort <<<"$old_tiles") <(sort <<<"$new_tiles") | grep -c '\.dds$' || true)
((tile_count >= 1000 && changed * 2 > tile_count)) ||
    fail "$tile_count test tiles, $changed of them changed: too few to stand for a rebuild's"
# The lines of a theater's state that are neither old nor new (a missing
# tile counts as one).
neither_old_nor_new() {
    local now
    now=$(tiles_state "$1")
    comm -23 <(sort <<<"$now") <(sort -u <<<"$old_tiles"$'\n'"$new_tiles")
    (($(wc -l <<<"$now") == $(wc -l <<<"$old_tiles"))) || echo "a test tile is missing"
}
# The kill points, from a run traced: the calls of each kind that touch the
# test tiles, by their number among the calls of that kind.  Only the main
# thread is traced (no -f), here and in the killed runs: it writes the tiles
# and makes the commit, and stopping the workers at each of their calls too
# would make every run take minutes.
trace=$work/tiles-trace
tiles_copy "$work/tiles-traced"
strace -qq -y -o "$trace" -e trace=write,rename,link,unlink,syncfs \
    "$bin/landsmith" $(tiles_arguments "$work/tiles-traced" "$day" "$night") </dev/null >/dev/null 2>&1
numbers() {  # CALL TEXT...: the numbers of the calls whose line holds every TEXT
    awk -v call="$1" -v texts="${*:2}" '
        BEGIN { n = split(texts, wanted, " ") }
        index($0, call "(") == 1 {
            k++; hit = 1
            for (i = 1; i <= n; i++) if (!index($0, wanted[i])) hit = 0
            if (hit) print k
        }' "$trace"
}
pick() {  # the first, middle and last of the numbers on standard input, at most 65535
    awk '$1 <= 65535 { k[++n] = $1 } END { if (n) { print k[1]; if (n > 2) print k[int((n + 1) / 2)]; if (n > 1) print k[n] } }'
}
injections=()
for k in $(numbers write /texture/test/. .partial- | pick); do injections+=("write:$k"); done
for k in $(numbers syncfs); do injections+=("syncfs:$k"); done
for k in $(numbers rename /texture/test/. .partial- | pick); do injections+=("rename:$k"); done
for k in $(numbers link /texture/test/ | pick | sed -n 2p); do injections+=("link:$k"); done
for k in $(numbers unlink /texture/test/. .previous- | pick | sed -n 1,2p); do injections+=("unlink:$k"); done
((${#injections[@]} >= 8)) || fail "only ${#injections[@]} kill points found in the traced rebuild: ${injections[*]}"
# The checks on the test tiles too, for these kills.
outcomes=()
old_state=$old_tiles
new_state=$new_tiles
state_of=tiles_state
for injection in "${injections[@]}"; do
    theater=$work/tiles-killed
    tiles_copy "$theater"
    strace_follow= kill_at "$injection" "$bin/landsmith" $(tiles_arguments "$theater" "$day" "$night")
    mixed=$(neither_old_nor_new "$theater")
    [[ -z $mixed ]] || fail "test tiles killed at $injection: neither old nor new: $(head -n 3 <<<"$mixed")"
    next_rebuild_run "$theater"
    set_old_or_new "$theater" "test tiles killed at $injection, after the next run"
done
state_of=state
echo "rebuilds with $tile_count test tiles killed at ${#injections[@]} steps (${injections[*]}): $(outcome_counts)"
both_outcomes_seen "the test-tile kills"
remove_tree "$work/tiles-killed"
remove_tree "$work/tiles-traced"
remove_tree "$work/tiles-new"

files=("${theater_files[@]}")
old_state=$(state "$pristine")
new_state=$(state "$work/done")

# --- A full file system and a read-only one.
if [[ $(id -u) -ne 0 ]] || ! command -v mount >/dev/null; then
    echo "SKIP (not root): full and read-only file systems"
else
    mnt=$work/mnt
    mkdir -p "$mnt"
    theater_bytes=$(du -sb "$pristine" | cut -f1)
    # Room for the old files plus: nothing, a few MB, most of the new
    # level 0, and everything.
    for spare_mb in 0 4 24 60; do
        size_kb=$((theater_bytes / 1024 + spare_mb * 1024 + 512))
        mount -t tmpfs -o size=${size_kb}k tmpfs "$mnt" || { fail "could not mount a tmpfs"; break; }
        cp -a "$pristine" "$mnt/t"
        landtweak "${run_arguments[@]}" "%$mnt/t"
        status=$?
        set_old_or_new "$mnt/t" "file system with $spare_mb MB to spare"
        if [[ $outcome == old && $status -eq 0 ]]; then fail "$spare_mb MB to spare: nothing written, yet exit 0"; fi
        if [[ $outcome == new && $status -ne 0 ]]; then fail "$spare_mb MB to spare: all written, yet exit $status"; fi
        echo "file system with $spare_mb MB to spare: theater $outcome, exit $status"
        umount "$mnt"
    done
    mount -t tmpfs tmpfs "$mnt" && cp -a "$pristine" "$mnt/t" && mount -o remount,ro "$mnt"
    output=$(timeout -k 5 300 "$bin/landtweak" "${run_arguments[@]}" "%$mnt/t" </dev/null 2>&1)
    status=$?
    [[ $status -ne 0 ]] || fail "read-only file system: exit 0"
    grep -q 'Read-only file system' <<<"$output" || fail "read-only file system: the message does not say so"
    set_old_or_new "$mnt/t" "read-only file system"
    [[ $outcome == old ]] || fail "read-only file system: theater changed"
    umount "$mnt"
fi

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "every interrupted or refused run left the theater wholly old or wholly new"
