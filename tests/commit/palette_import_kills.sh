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
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A 16-segment theater with every level, and its level 2 with two palette
# entries swapped (and a rectangle painted), as a paint program leaves it.
pristine=$work/pristine
"$bin/make_theater" "$pristine" 16 7 >/dev/null
"$bin/landport" image export "$pristine" "$work/level2.tga" -q || { echo "could not export level 2"; exit 1; }
"$bin/recolour_tga" "$work/level2.tga" "$work/painted.tga" >/dev/null || { echo "could not paint"; exit 1; }
import=(image import "$work/painted.tga")
landport() { timeout -k 5 300 "$bin/landport" "$@" -q </dev/null >/dev/null 2>&1; }

source "$(dirname "${BASH_SOURCE[0]}")/theater_state.sh"
fresh_copy() { rm -rf "$1"; cp -a "$pristine" "$1"; }

old_state=$(state "$pristine")
fresh_copy "$work/done"
landport "${import[@]}" "$work/done" --with-palette || fail "the import failed"
new_state=$(state "$work/done")
# The levels the image does not paint change too (re-indexed), with the map.
for f in Theater.L0 Theater.L5 Theater.map; do
    [[ $(grep "^$f " <<<"$old_state") != $(grep "^$f " <<<"$new_state") ]] || fail "the import left $f as it was"
done

each_file_old_or_new() {
    local line name
    while read -r line; do
        name=${line%% *}
        grep -qxF "$line" <<<"$old_state" || grep -qxF "$line" <<<"$new_state" || {
            fail "$2: $name is neither old nor new"; return 1; }
    done < <(state "$1")
}
# Sets outcome to old, new or mixed (in this shell, so that its failures count).
set_old_or_new() {
    local now leftovers
    now=$(state "$1")
    if [[ $now == "$old_state" ]]; then outcome=old
    elif [[ $now == "$new_state" ]]; then outcome=new
    else fail "$2: the theater is a mix of old and new files"; outcome=mixed; fi
    leftovers=$(find "$1" -name '.*.partial-*' -o -name '.*.previous-*' -o -name '.kestrel-journal')
    [[ -z $leftovers ]] || fail "$2: left behind: $leftovers"
}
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
for call in rename fsync unlink; do
    counts[$call]=$(grep -cE "^[0-9]+ +$call\(" "$trace" || true)
done
[[ ${counts[rename]} -ge 13 ]] || fail "only ${counts[rename]} renames seen; expected every level pair and Theater.map"

injections=()
for ((k = 1; k <= counts[rename]; ++k)); do injections+=("rename:$k"); done
for ((k = 1; k <= counts[fsync]; ++k)); do injections+=("fsync:$k"); done
for ((k = 1; k <= counts[unlink]; ++k)); do injections+=("unlink:$k"); done
declare -A outcomes=()
for injection in "${injections[@]}"; do
    call=${injection%%:*}
    k=${injection##*:}
    theater=$work/killed
    fresh_copy "$theater"
    (strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:signal=SIGKILL:when=$k" \
        timeout -k 5 300 "$bin/landport" "${import[@]}" "$theater" --with-palette -q </dev/null >/dev/null 2>&1; true) \
        2>/dev/null
    each_file_old_or_new "$theater" "killed at $injection"
    next_run "$theater"
    set_old_or_new "$theater" "killed at $injection, after the next run"
    outcomes[$outcome]=$((${outcomes[$outcome]:-0} + 1))
done
echo "killed at ${#injections[@]} steps: ${outcomes[old]:-0} ended old, ${outcomes[new]:-0} new, ${outcomes[mixed]:-0} mixed"
[[ ${outcomes[new]:-0} -gt 0 && ${outcomes[old]:-0} -gt 0 ]] || fail "the kills should end both old and new"

# A refused import finishes or undoes the interrupted run all the same,
# before it refuses its source.
for k in 2 $((counts[rename] - 1)); do
    theater=$work/refused
    fresh_copy "$theater"
    (strace -f -qq -o /dev/null -e trace=rename -e inject="rename:signal=SIGKILL:when=$k" \
        timeout -k 5 300 "$bin/landport" "${import[@]}" "$theater" --with-palette -q </dev/null >/dev/null 2>&1; true) \
        2>/dev/null
    landport image import "$work/missing.png" "$theater" --with-palette
    status=$?
    [[ $status -eq 2 ]] || fail "a missing source after the kill at rename $k: status $status, not 2"
    set_old_or_new "$theater" "killed at rename $k, after a refused import"
done

# Killed at random moments of the run.
start=$(date +%s%N)
landport "${import[@]}" "$work/traced" --with-palette
duration_ms=$((($(date +%s%N) - start) / 1000000))
outcomes=()
for ((trial = 0; trial < 16; ++trial)); do
    theater=$work/random
    fresh_copy "$theater"
    delay_ms=$((RANDOM % (duration_ms + 20)))
    "$bin/landport" "${import[@]}" "$theater" --with-palette -q </dev/null >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    each_file_old_or_new "$theater" "random kill after $delay_ms ms"
    next_run "$theater"
    set_old_or_new "$theater" "random kill after $delay_ms ms, after the next run"
    outcomes[$outcome]=$((${outcomes[$outcome]:-0} + 1))
done
echo "16 random kills within ${duration_ms} ms runs: ${outcomes[old]:-0} ended old, ${outcomes[new]:-0} new, ${outcomes[mixed]:-0} mixed"

[[ $failures -eq 0 ]] || { echo "$failures failures"; exit 1; }
echo "every killed import left the theater wholly old or wholly new"
