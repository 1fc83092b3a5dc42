# Sourced by the tests that interrupt runs (strace stops them at a chosen
# system call, or a kill at a random moment) and check that what the run
# changes is afterwards wholly old or wholly new.
#
# A test sets old_state and new_state (from state) and calls the checks; it
# may redefine state and leftovers for files other than a theater's, or
# name another function for the checks in state_of.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The files of a theater's terrain folder (a test may add others, relative
# to that folder), and its state: one line per file, its hash or "absent".
files=(Theater.L0 Theater.L1 Theater.L2 Theater.L3 Theater.L4 Theater.L5
       Theater.O0 Theater.O1 Theater.O2 Theater.O3 Theater.O4 Theater.O5 THEATER.MEA Theater.map)
state() {
    local f
    for f in "${files[@]}"; do
        if [[ -f $1/$f ]]; then echo "$f $(sha256sum <"$1/$f" | cut -c1-16)"; else echo "$f absent"; fi
    done
}
state_of=state
# What an interrupted commit leaves below a folder: its new files, the old
# files it kept, its journal.
leftovers() { find "$1" -name '.*.partial-*' -o -name '.*.previous-*' -o -name '.kestrel-journal'; }

# Each file on its own is old or new (after a kill, before the next run).
each_file_old_or_new() {  # FOLDER LABEL
    local line held=0
    while read -r line; do
        [[ -z $line ]] && continue
        grep -qxF "$line" <<<"$old_state" || grep -qxF "$line" <<<"$new_state" ||
            { fail "$2: ${line%% *} is neither old nor new"; held=1; }
    done < <("$state_of" "$1")
    return $held
}
# The set is old or new, and nothing of the run is left.  Sets outcome to
# old, new or mixed and counts it in outcomes (in this shell, never in a
# command substitution, so that its failures count).
declare -A outcomes=()
set_old_or_new() {  # FOLDER LABEL
    local now left
    now=$("$state_of" "$1")
    if [[ $now == "$old_state" ]]; then outcome=old
    elif [[ $now == "$new_state" ]]; then outcome=new
    else
        fail "$2: a mix of old and new files: $(diff <(echo "$old_state") <(echo "$now") | grep '^[<>]' | tr '\n' ' ')"
        outcome=mixed
    fi
    outcomes[$outcome]=$((${outcomes[$outcome]:-0} + 1))
    left=$(leftovers "$1")
    [[ -z $left ]] || fail "$2: left behind: $(head -n 3 <<<"$left")"
}
# The outcomes counted so far, for a summary line.
outcome_counts() { echo "${outcomes[old]:-0} ended old, ${outcomes[new]:-0} new, ${outcomes[mixed]:-0} mixed"; }
# Both outcomes were seen: the kill points span the commit.
both_outcomes_seen() {  # LABEL
    [[ ${outcomes[old]:-0} -gt 0 && ${outcomes[new]:-0} -gt 0 ]] || fail "$1 should end both old and new"
}

# Runs a command that strace kills (SIGKILL) at the K-th call of CALL of
# any of its threads and child processes (strace counts each one's calls
# apart), or with strace_follow= of its main thread alone, untraced others
# running freely.  Quiet, in a subshell, so that the shell's own "Killed"
# notice stays so.
strace_follow=-f
kill_at() {  # CALL:K COMMAND...
    local call=${1%%:*} k=${1##*:}
    shift
    # shellcheck disable=SC2086  # -f or nothing
    (timeout -k 5 300 strace $strace_follow -qq -o /dev/null -e trace="$call" -e inject="$call:signal=SIGKILL:when=$k" \
        "$@" </dev/null >/dev/null 2>&1; true) 2>/dev/null
}
# The number of calls of CALL in a trace of strace -f -o (of the thread
# whose number is given, or of all).
calls_in() {  # TRACE CALL [THREAD]
    grep -cE "^${3:-[0-9]+} +$2\(" "$1" || true
}
# How long a command takes, in milliseconds.
duration_ms() {  # COMMAND...
    local start
    start=$(date +%s%N)
    "$@" </dev/null >/dev/null 2>&1
    echo $((($(date +%s%N) - start) / 1000000))
}
# Runs a command killed (SIGKILL) after a random delay of up to the given
# milliseconds; the delay is in delay_ms.
kill_at_random() {  # MOST_MS COMMAND...
    delay_ms=$((RANDOM % ($1 + 1)))
    shift
    "$@" </dev/null >/dev/null 2>&1 &
    local pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
