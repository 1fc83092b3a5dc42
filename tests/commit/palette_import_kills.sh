#!/usr/bin/env bash
# landport image import --with-palette rewrites the painted level, every
# other level (re-indexed for the new palette) and Theater.map in one
# commit: killed at every step of that commit (strace makes a chosen system
# call deliver SIGKILL) and at random moments, each file is old or new on
# its own, and after the next run the theater is wholly old or wholly new.
#
#   palette_import_kills.sh BIN_DIR WORK_DIR
# Exit 0 when every case holds, 1 otherwise, 77 when strace is missing.
set -uo pipefail

bin=$1
work=$2
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/old_or_new.sh"

# A 16-segment theater with every level, and its level 2 with two palette
# entries swapped (and a rectangle painted), as a paint program leaves it.
pristine=$work/pristine
"$bin/make_theater" "$pristine" 16 7 >/dev/null
"$bin/landport" image export "$pristine" "$work/level2.tga" -q || { echo "could not export level 2"; exit 1; }
"$bin/recolour_tga" "$work/level2.tga" "$work/painted.tga" >/dev/null || { echo "could not paint"; exit 1; }
import=(image import "$work/painted.tga")
landport() { timeout -k 5 300 "$bin/landport" "$@" -q </dev/null >/dev/null 2>&1; }

fresh_copy() { rm -rf "$1"; cp -a "$pristine" "$1"; }

old_state=$(state "$pristine")
fresh_copy "$work/done"
landport "${import[@]}" "$work/done" --with-palette || fail "the import failed"
new_state=$(state "$work/done")
# The levels the image does not paint change too (re-indexed), with the map.
for f in Theater.L0 Theater.L5 Theater.map; do
    [[ $(grep "^$f " <<<"$old_state") != $(grep "^$f " <<<"$new_state") ]] || fail "the import left $f as it was"
done

# The next run: Landtweak's export of level 5's colours, which finishes or
# undoes the interrupted one first.
next_run() {
    mkdir -p "$work/out"
    timeout -k 5 300 "$bin/landtweak" -x '=p' '#5' "%$1" "*$work/out" </dev/null >/dev/null 2>&1
}

trace=$work/trace
fresh_copy "$work/traced"
strace -f -qq -o "$trace" -e trace=rename,renameat,renameat2,fsync,unlink,unlinkat \
    "$bin/landport" "${import[@]}" "$work/traced" --with-palette -q </dev/null >/dev/null 2>&1
declare -A counts=()
for call in rename fsync unlink; do counts[$call]=$(calls_in "$trace" "$call"); done
[[ ${counts[rename]} -ge 13 ]] || fail "only ${counts[rename]} renames seen; expected every level pair and Theater.map"

injections=()
for ((k = 1; k <= counts[rename]; ++k)); do injections+=("rename:$k"); done
for ((k = 1; k <= counts[fsync]; ++k)); do injections+=("fsync:$k"); done
for ((k = 1; k <= counts[unlink]; ++k)); do injections+=("unlink:$k"); done
for injection in "${injections[@]}"; do
    theater=$work/killed
    fresh_copy "$theater"
    kill_at "$injection" "$bin/landport" "${import[@]}" "$theater" --with-palette -q
    each_file_old_or_new "$theater" "killed at $injection"
    next_run "$theater"
    set_old_or_new "$theater" "killed at $injection, after the next run"
done
echo "killed at ${#injections[@]} steps: $(outcome_counts)"
both_outcomes_seen "the kills"

# A refused import finishes or undoes the interrupted run all the same,
# before it refuses its source.
for k in 2 $((counts[rename] - 1)); do
    theater=$work/refused
    fresh_copy "$theater"
    kill_at "rename:$k" "$bin/landport" "${import[@]}" "$theater" --with-palette -q
    landport image import "$work/missing.png" "$theater" --with-palette
    status=$?
    [[ $status -eq 2 ]] || fail "a missing source after the kill at rename $k: status $status, not 2"
    set_old_or_new "$theater" "killed at rename $k, after a refused import"
done

# Killed at random moments of the run.
duration=$(duration_ms "$bin/landport" "${import[@]}" "$work/traced" --with-palette -q)
outcomes=()
for ((trial = 0; trial < 16; ++trial)); do
    theater=$work/random
    fresh_copy "$theater"
    kill_at_random $((duration + 20)) "$bin/landport" "${import[@]}" "$theater" --with-palette -q
    each_file_old_or_new "$theater" "random kill after $delay_ms ms"
    next_run "$theater"
    set_old_or_new "$theater" "random kill after $delay_ms ms, after the next run"
done
echo "16 random kills within ${duration} ms runs: $(outcome_counts)"

[[ $failures -eq 0 ]] || { echo "$failures failures"; exit 1; }
echo "every killed import left the theater wholly old or wholly new"
