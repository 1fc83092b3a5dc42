#!/usr/bin/env bash
# A theater is wholly old or wholly new after the next run, or that run
# refuses with every file kept, whatever happened to an interrupted run's
# journal, its folder or the run that recovers it:
#   - the recovering run fails in turn (a rename refused), then a plain run;
#   - the recovering run stopped half-way, or unable to remove the journal
#     at its end: it says which files it moved;
#   - the theater folder moved; the journal cut, halved, cut to its first
#     line, a count or a name changed, a new file deleted; the journal
#     copied into another theater;
#   - journals damaged at random (bytes changed, lines cut, swapped,
#     doubled, dropped): never a mixed theater with exit 0;
#   - a file the run cannot write (read-only, held open, no memory): the run
#     replaces nothing and says so;
#   - a run that gives its commit up but can remove neither its files nor
#     its journal: no later run finishes it, its last record cut or not;
#   - a rebuild stopped after its level-3 step: its scratch files go with the
#     next run;
#   - runs killed before their journal's first line: the empty journal goes;
#   - runs refused for their inputs still settle an interrupted run first;
#   - an append-only terrain folder: nothing is replaced, and nothing is left
#     that a later run would finish;
#   - Ctrl+C or SIGTERM: one line says what became of the theater.
# The interrupted runs are made by the Linux build (strace stops them at a
# chosen system call).  The runs that find them are the Linux build's, or,
# with WINDOWS_BIN_DIR, the Windows build's under Wine (inside the Wine
# session of scripts/test-windows).
#
#   tampered_journals.sh LINUX_BIN_DIR WORK_DIR [WINDOWS_BIN_DIR]
# Exit 0 when every case holds, 1 otherwise, 77 when strace or the Linux
# build is missing.
set -uo pipefail

linux=$1
work=$2
windows=${3:-}
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
command -v perl >/dev/null || { echo "SKIP: perl is not installed"; exit 77; }
for program in landtweak landsmith make_theater make_textures raise_region; do
    [[ -x $linux/$program ]] || { echo "SKIP: no Linux build in \"$linux\" (scripts/build makes one)"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "${BASH_SOURCE[0]}")/old_or_new.sh"

# The runs under test: Linux, or Windows under Wine.
if [[ -n $windows ]]; then
    tested=(wine "$windows/landtweak.exe")
    tested_landsmith=(wine "$windows/landsmith.exe")
else
    tested=("$linux/landtweak")
    tested_landsmith=("$linux/landsmith")
fi
# A run's output goes to $work/last.log; its status is returned.
run() { timeout -k 5 300 "$@" </dev/null >"$work/last.log" 2>&1; }
linux_landtweak() { run "$linux/landtweak" "$@"; }
# What the last run said about the theater and its files.
show_log() { grep -aE "ERROR|rror|earlier|replaced|Stopped|Could not" "$work/last.log" | tr '\r' '\n' | sed 's/^/    /'; }
next_run() { mkdir -p "$work/out"; run "${tested[@]}" -x '=p' '#5' "%$1" "*$work/out"; }

# --- An 8-segment theater, its new state after -emn, and the files.
base=$work/base
mkdir -p "$base/terrain" "$base/texture"
"$linux/make_theater" "$base/terrain" 8 3 >/dev/null
linux_landtweak -x '=e' '#0' "%$base/terrain" "*$work" || { echo "could not export the grid"; exit 1; }
"$linux/raise_region" "$work/Theater.e0" "$work/raised.e0" 3000 >/dev/null
# Every file of a folder, hidden ones too, with its hash: "everything kept".
snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
old_state=$(state "$base/terrain")
cp -a "$base" "$work/new"
linux_landtweak -emn "+$work/raised.e0" "%$work/new/terrain"
new_state=$(state "$work/new/terrain")
[[ $old_state != "$new_state" ]] || { echo "the run changed nothing; the test would prove nothing"; exit 1; }

# A copy of the theater whose -emn was killed at the given system call: a
# complete journal with some files moved (rename:3), or one stopped while
# the new files were written (write:N).
killed() {
    rm -rf "$1"
    cp -a "$base" "$1"
    kill_at "$2" "$linux/landtweak" -emn "+$work/raised.e0" "%$1/terrain"
    [[ -f $1/terrain/.kestrel-journal ]] || fail "killing at $2 left no journal"
}
killed "$work/killed-moving" rename:3
killed "$work/killed-writing" write:40
[[ $(state "$work/killed-moving/terrain") != "$old_state" && $(state "$work/killed-moving/terrain") != "$new_state" ]] ||
    fail "the run killed at its third rename should leave a mixed theater for the next run to settle"

declare -A outcomes=()
# After the next run (status $3, the folder's snapshot before it $4): old,
# new, or refused with everything kept.  Never a mix with exit 0.  Sets
# outcome (in this shell, so that its failures count).
judge() {
    local folder=$1 label=$2 status=$3 before=$4 now
    now=$(state "$folder")
    if [[ $status -ne 0 && $(snapshot "$folder") == "$before" && -f $folder/.kestrel-journal ]]; then
        outcome=refused
    elif [[ $now == "$old_state" || $now == "$new_state" ]]; then
        [[ $now == "$old_state" ]] && outcome=old || outcome=new
        local left
        left=$(leftovers "$folder")
        [[ -z $left ]] || { fail "$label: $outcome, but left behind: $left"; outcome=left; }
    else
        fail "$label: the theater is a mix of old and new files (exit $status)"
        show_log
        outcome=mixed
    fi
    outcomes[$outcome]=$((${outcomes[$outcome]:-0} + 1))
}
# The next run on a prepared theater, judged.
settle() {
    local before status
    before=$(snapshot "$1/terrain")
    next_run "$1/terrain"
    status=$?
    judge "$1/terrain" "$2" "$status" "$before"
}

# --- 1. The recovering run fails in turn (Linux: its first rename refused);
# it keeps the journal and every file, and a plain run then settles all.
if [[ -z $windows ]]; then
    t=$work/recovery-fails
    cp -a "$work/killed-moving" "$t"
    before=$(snapshot "$t/terrain")
    (strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 -e inject=rename:error=EBUSY:when=1 \
        -e inject=renameat2:error=EBUSY:when=1 \
        timeout -k 5 300 "$linux/landtweak" -x '=p' '#5' "%$t/terrain" "*$work/out" </dev/null >"$work/last.log" 2>&1)
    status=$?
    [[ $status -ne 0 ]] || fail "a recovery that could not finish exited 0"
    grep -q "could not be finished now" "$work/last.log" || fail "a recovery that could not finish did not say so"
    # It may have gone some way; every file is still old or new, and the
    # journal is kept.
    while read -r name hash; do
        grep -qxF "$name $hash" <<<"$old_state" || grep -qxF "$name $hash" <<<"$new_state" ||
            fail "a recovery that could not finish left $name neither old nor new"
    done < <(state "$t/terrain")
    [[ -f $t/terrain/.kestrel-journal ]] || fail "a recovery that could not finish removed the journal"
    settle "$t" "the run after a failed recovery"
    [[ $(state "$t/terrain") == "$new_state" ]] || fail "the run after a failed recovery did not finish the change"
fi

# Windows: a level the recovering run must move is held open by another
# program; then the holder ends and a plain run settles all.
if [[ -n $windows ]]; then
    t=$work/recovery-held
    cp -a "$work/killed-moving" "$t"
    waiting=$(cd "$t/terrain" && ls -a | sed -n 's/^\.\(Theater\.[LO][0-9]\)\.partial-.*/\1/p')
    waiting=${waiting%%$'\n'*}
    rm -f "$work/held.ready"
    wine "$windows/hold_file.exe" "$t/terrain/$waiting" "$work/held.ready" 120 </dev/null >/dev/null 2>&1 &
    holder=$!
    for _ in $(seq 600); do [[ -f $work/held.ready ]] && break; sleep 0.1; done
    [[ -f $work/held.ready ]] || fail "the file holder did not start"
    next_run "$t/terrain"
    status=$?
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    [[ $status -ne 0 ]] || fail "a recovery that could not move the held $waiting exited 0"
    [[ -f $t/terrain/.kestrel-journal ]] || fail "a recovery that could not finish removed the journal"
    settle "$t" "the run after the holder ended"
    [[ $(state "$t/terrain") == "$new_state" ]] || fail "the run after the holder ended did not finish the change"
fi

# The recovering run, putting the old files back, stopped at its fourth
# rename (Linux: refused as a name too long; the first marks the journal
# given up): it names exactly the files it had moved, and the next run goes
# on from there.
if [[ -z $windows ]]; then
    # Killed at its fifth rename: the journal sealed, three files moved.
    t=$work/recovery-blocked
    killed "$t" rename:5
    rm "$t"/terrain/.Theater.L3.partial-*
    # Each file with its inode: a file moved into a name (or away) changes it.
    inodes() {
        local f
        for f in "${files[@]}"; do
            if [[ -e $t/terrain/$f ]]; then echo "$f $(stat -c %i "$t/terrain/$f")"; else echo "$f absent"; fi
        done | sort
    }
    before=$(inodes)
    (strace -f -qq -o /dev/null -e trace=rename -e inject=rename:error=ENAMETOOLONG:when=4 \
        timeout -k 5 300 "$linux/landtweak" -x '=p' '#5' "%$t/terrain" "*$work/out" </dev/null >"$work/last.log" 2>&1)
    status=$?
    [[ $status -ne 0 ]] || fail "a recovery blocked half-way exited 0"
    # The files it changed, and those it says it put back.
    changed=$(comm -13 <(echo "$before") <(inodes) | cut -d' ' -f1 | sort)
    said=$(sed -n 's/.*It had put back \(.*\), and changed nothing else; the journal .* is kept, and the next run goes on from there.*/\1/p' \
        "$work/last.log" | grep -o '"[^"]*"' | tr -d '"' | sort)
    [[ -n $changed && $said == "$changed" ]] ||
        { fail "a recovery blocked half-way named \"${said//$'\n'/ }\", but moved \"${changed//$'\n'/ }\""; show_log; }
    ! grep -q "Nothing more was changed" "$work/last.log" || fail "a recovery that had moved files said nothing was"
    settle "$t" "the run after a recovery blocked half-way"
    [[ $(state "$t/terrain") == "$old_state" ]] || fail "the run after a recovery blocked half-way did not put all back"
fi

# The recovering run makes all its moves (finishing the change, or putting
# the old files back when a new one is lost), but cannot remove the journal
# (Linux: strace refuses it): it names the files it moved, and the next run
# goes on from there.
if [[ -z $windows ]]; then
    for lost in none L3; do
        t=$work/journal-kept-$lost
        killed "$t" rename:5
        [[ $lost == none ]] || rm "$t"/terrain/.Theater.$lost.partial-*
        before=$(inodes)
        timeout -k 5 300 strace -f -qq -o /dev/null -P "$(realpath "$t/terrain")/.kestrel-journal" -e trace=unlink \
            -e inject=unlink:error=EPERM "$linux/landtweak" -x '=p' '#5' "%$t/terrain" "*$work/out" \
            </dev/null >"$work/last.log" 2>&1
        status=$?
        [[ $status -ne 0 ]] || fail "a recovery that could not remove its journal exited 0"
        changed=$(comm -13 <(echo "$before") <(inodes) | cut -d' ' -f1 | sort)
        said=$(sed -n 's/.*It had put \(back\|in place\) \(.*\), and changed nothing else; the journal .* is kept, and the next run goes on from there.*/\2/p' \
            "$work/last.log" | grep -o '"[^"]*"' | tr -d '"' | sort)
        [[ -n $changed && $said == "$changed" ]] ||
            { fail "a recovery (new file lost: $lost) that kept its journal named \"${said//$'\n'/ }\", but moved \"${changed//$'\n'/ }\""; show_log; }
        settle "$t" "the run after a recovery that kept its journal (new file lost: $lost)"
        expected=$new_state
        [[ $lost == none ]] || expected=$old_state
        [[ $(state "$t/terrain") == "$expected" ]] ||
            fail "the run after a recovery that kept its journal (new file lost: $lost) did not end it"
    done
fi

# The recovering run, putting the old files back for a lost new file,
# killed at each of its moves and removals (Linux: strace): the next run
# puts the rest back, also where a file's old content is its new one (the
# offset files of levels whose blocks did not move), and leaves nothing.
if [[ -z $windows ]]; then
    # Made anew each time: a copy would be another folder to the journal.
    putting_back() { killed "$1" rename:5; rm "$1"/terrain/.Theater.L3.partial-*; }
    t=$work/putting-back
    putting_back "$t"
    strace -f -qq -o "$work/putting-back.trace" -e trace=rename,unlink \
        "$linux/landtweak" -x '=p' '#5' "%$t/terrain" "*$work/out" </dev/null >/dev/null 2>&1
    injections=()
    for call in rename unlink; do
        for ((k = 1; k <= $(calls_in "$work/putting-back.trace" $call); ++k)); do injections+=("$call:$k"); done
    done
    ((${#injections[@]} >= 10)) || fail "only ${#injections[@]} moves and removals seen in a recovery that puts back"
    for injection in "${injections[@]}"; do
        putting_back "$work/putting-back-killed"
        kill_at "$injection" "$linux/landtweak" -x '=p' '#5' "%$work/putting-back-killed/terrain" "*$work/out"
        settle "$work/putting-back-killed" "a recovery putting back killed at $injection"
        [[ $outcome == old ]] || { fail "a recovery putting back killed at $injection: the next run ended $outcome"; show_log; }
    done
fi

# --- 2. The theater folder renamed.
cp -a "$work/killed-moving" "$work/renamed-before"
mv "$work/renamed-before" "$work/renamed"
settle "$work/renamed" "the theater folder renamed"
[[ $(state "$work/renamed/terrain") == "$new_state" ]] || fail "the renamed theater was not finished"

# --- 3 and 4. The journal cut or changed, a new file deleted.
tamper() {  # NAME SOURCE COMMAND...: the command runs in the terrain folder
    local name=$1 source=$2
    shift 2
    local t=$work/tampered-$name
    rm -rf "$t"
    cp -a "$source" "$t"
    (cd "$t/terrain" && "$@") || fail "$name: could not tamper"
    settle "$t" "$name"
}
tamper last-line-cut "$work/killed-moving" truncate -s -4 .kestrel-journal
tamper cut-in-half "$work/killed-moving" sh -c 'truncate -s $(($(stat -c %s .kestrel-journal) / 2)) .kestrel-journal'
tamper count-changed "$work/killed-moving" sed -i 's/^c 13 /c 12 /' .kestrel-journal
tamper name-byte-changed "$work/killed-moving" sed -i 's/^\(w [0-9]* [01] Theater\.O\)1/\12/' .kestrel-journal
tamper new-file-deleted "$work/killed-moving" sh -c 'rm .Theater.L3.partial-*'
tamper writing-cut "$work/killed-writing" truncate -s -4 .kestrel-journal
# Cut to its first line after the moves began: the header still tells that
# they had, so the run refuses with everything kept.
t=$work/cut-to-header
cp -a "$work/killed-moving" "$t"
sed -i 1q "$t/terrain/.kestrel-journal"
before=$(snapshot "$t/terrain")
next_run "$t/terrain"
status=$?
judge "$t/terrain" "the journal cut to its first line" $status "$before"
[[ $outcome == refused ]] ||
    { fail "a journal cut to its first line after the moves began was not refused with everything kept"; show_log; }
grep -q "is cut short" "$work/last.log" || fail "a journal cut to its first line was not called cut short"
[[ $(state "$work/tampered-new-file-deleted/terrain") == "$old_state" ]] ||
    fail "a commit whose new file is lost was not put back"

# --- 5. The journal alone copied into another, clean theater.
other=$work/other
cp -a "$base" "$other"
cp "$work/killed-moving/terrain/.kestrel-journal" "$other/terrain/"
before=$(snapshot "$other/terrain")
next_run "$other/terrain"
status=$?
[[ $status -ne 0 && $(snapshot "$other/terrain") == "$before" ]] ||
    fail "a journal copied into another theater was acted on (exit $status)"
grep -q "belongs to another folder" "$work/last.log" || fail "a foreign journal was not called so"

# --- 6. Journals damaged at random.
mutations=${KESTREL_JOURNAL_MUTATIONS:-120}
[[ -n $windows ]] && mutations=${KESTREL_JOURNAL_MUTATIONS:-40}
outcomes=()
for ((trial = 0; trial < mutations; ++trial)); do
    source=$work/killed-moving
    ((trial % 4 == 3)) && source=$work/killed-writing
    t=$work/mutated
    rm -rf "$t"
    cp -a "$source" "$t"
    # One to three of: a byte changed, the file cut, two lines swapped, a
    # line doubled, a line dropped.
    perl -e '
        srand($ARGV[1]);
        open(my $in, "<:raw", $ARGV[0]) or die; local $/; my $text = <$in>; close $in;
        for (1 .. 1 + int(rand(3))) {
            my @lines = split(/(?<=\n)/, $text);
            my $kind = int(rand(5));
            if ($kind == 0 && length $text) {
                my $at = int(rand(length $text));
                substr($text, $at, 1) = chr(ord(substr($text, $at, 1)) ^ (1 + int(rand(255))));
            } elsif ($kind == 1) {
                $text = substr($text, 0, int(rand(length $text)));
            } elsif ($kind == 2 && @lines > 1) {
                my ($i, $j) = (int(rand(@lines)), int(rand(@lines)));
                @lines[$i, $j] = @lines[$j, $i]; $text = join("", @lines);
            } elsif ($kind == 3 && @lines) {
                my $i = int(rand(@lines)); splice(@lines, $i, 0, $lines[$i]); $text = join("", @lines);
            } elsif (@lines) {
                splice(@lines, int(rand(@lines)), 1); $text = join("", @lines);
            }
        }
        open(my $out, ">:raw", $ARGV[0]) or die; print $out $text; close $out;
    ' "$t/terrain/.kestrel-journal" "$((trial * 7919 + 17))"
    settle "$t" "random damage $trial"
done
echo "$mutations damaged journals: ${outcomes[old]:-0} ended old, ${outcomes[new]:-0} new," \
     "${outcomes[refused]:-0} refused with everything kept, ${outcomes[mixed]:-0} mixed"

# --- 7. A file the run cannot write: nothing is replaced.
replaces_nothing() {  # LABEL FOLDER STATUS: the theater is old, the run said so
    [[ $(state "$2") == "$old_state" ]] || fail "$1: the theater changed"
    [[ $3 -ne 0 ]] || fail "$1: exit 0"
    grep -q "No file was replaced" "$work/last.log" || fail "$1: the run did not say that no file was replaced"
    [[ -z $(leftovers "$2") ]] || fail "$1: files were left behind"
}
t=$work/read-only
cp -a "$base" "$t"
chmod 444 "$t/terrain/Theater.L1"
run "${tested[@]}" -emn "+$work/raised.e0" "%$t/terrain"
replaces_nothing "-emn with Theater.L1 read-only" "$t/terrain" $?
chmod 644 "$t/terrain/Theater.L1"

# A run whose first move is refused, and which can then remove neither its
# new files nor its journal (Linux: strace refuses them): it says it
# replaced nothing, and no later run puts its files in place, with its
# record that it gave up whole or cut while it was written.
if [[ -z $windows ]]; then
    for cut in 0 5 18; do
        t=$work/given-up-$cut
        rm -rf "$t"
        cp -a "$base" "$t"
        (strace -f -qq -o /dev/null -e trace=rename,renameat2,unlink -e inject=rename:error=EACCES:when=2 \
            -e inject=renameat2:error=EACCES:when=1 -e inject=unlink:error=EACCES:when=1+ \
            timeout -k 5 300 "$linux/landtweak" -emn "+$work/raised.e0" "%$t/terrain" </dev/null >"$work/last.log" 2>&1)
        grep -q "No file was replaced" "$work/last.log" || { fail "a run that gave up did not say so"; show_log; }
        [[ $(tail -c 19 "$t/terrain/.kestrel-journal" 2>/dev/null) == x\ * ]] ||
            { fail "a run that gave up left no journal that says so"; continue; }
        truncate -s "-$cut" "$t/terrain/.kestrel-journal"
        settle "$t" "a given-up run's journal, its last $cut bytes cut"
        [[ $(state "$t/terrain") == "$old_state" ]] ||
            fail "a run that said it replaced nothing was finished by the next run (its journal's last $cut bytes cut)"
    done
fi

if [[ -n $windows && -x $windows/hold_file.exe ]]; then
    t=$work/held
    cp -a "$base" "$t"
    rm -f "$work/held.ready"
    wine "$windows/hold_file.exe" "$t/terrain/Theater.L2" "$work/held.ready" 120 </dev/null >/dev/null 2>&1 &
    holder=$!
    for _ in $(seq 600); do [[ -f $work/held.ready ]] && break; sleep 0.1; done
    [[ -f $work/held.ready ]] || fail "the file holder did not start"
    run "${tested[@]}" -emn "+$work/raised.e0" "%$t/terrain"
    status=$?
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    replaces_nothing "-emn with Theater.L2 held open by another program" "$t/terrain" $status
    grep -q "Theater.L2" "$work/last.log" || fail "the held file was not named"
fi

# Rebuilds: the components of the pristine theater, master files by mode c.
rebuild=$work/rebuild
mkdir -p "$rebuild/components" "$rebuild/textures"
"$linux/make_textures" "$rebuild/textures" 64 >/dev/null
run "$linux/landsmith" c "-$rebuild/textures" "+$rebuild/textures/texture.bin" "*$rebuild/day.master" \
    "/$rebuild/night.master" || fail "mode c failed"
linux_landtweak -x '=t' '#2' "%$base/terrain" "*$rebuild/components"
linux_landtweak -t '#2' "%$base/terrain" "*$rebuild/components"
rebuild_arguments=("+$work/raised.e0" "%$rebuild/components/Theater.t2" "*$rebuild/day.master"
                   "/$rebuild/night.master" "\$$rebuild/components/TheaterL2.tga")
built=$work/built
cp -a "$base" "$built"
# Built from the exported grid; the rebuilds under test take the raised one.
run "$linux/landsmith" "-$built" "+$work/Theater.e0" "${rebuild_arguments[@]:1}" || fail "the first rebuild failed"
files+=(../texture/Fartiles.dds ../texture/FartilesN.dds)
old_state=$(state "$built/terrain")

t=$work/rebuild-read-only
cp -a "$built" "$t"
chmod 444 "$t/terrain/Theater.L0"
run "${tested_landsmith[@]}" "-$t" "${rebuild_arguments[@]}"
replaces_nothing "a rebuild with Theater.L0 read-only" "$t/terrain" $?
chmod 644 "$t/terrain/Theater.L0"

# Out of memory (Linux: address-space limits from one the program barely
# starts under up to one the whole rebuild fits in): wherever memory runs
# out, nothing is replaced; a rebuild that ends well replaces everything.
if [[ -z $windows ]] && command -v prlimit >/dev/null; then
    cp -a "$built" "$work/rebuilt"
    run "$linux/landsmith" "-$work/rebuilt" "${rebuild_arguments[@]}" || fail "the rebuild failed"
    rebuilt_state=$(state "$work/rebuilt/terrain")
    ran_out=0
    for ((limit = 24 << 20; ; limit = limit * 5 / 4)); do
        t=$work/rebuild-no-memory
        rm -rf "$t"
        cp -a "$built" "$t"
        run prlimit --as=$limit "$linux/landsmith" "-$t" "${rebuild_arguments[@]}"
        status=$?
        now=$(state "$t/terrain")
        if [[ $status -eq 0 ]]; then
            [[ $now == "$rebuilt_state" ]] || fail "a rebuild under $((limit >> 20)) MB ended well but is not new"
            break
        fi
        grep -q "allocate memory\|not enough memory" "$work/last.log" && ran_out=$((ran_out + 1))
        # The texture library does not check all its allocations: a run can
        # end by a signal there, as if killed; the next run settles it.
        if ((status > 128 && status < 192)); then
            echo "a rebuild under $((limit >> 20)) MB ended by signal $((status - 128)); the next run settles it"
            next_run "$t/terrain"
            now=$(state "$t/terrain")
        fi
        [[ $now == "$old_state" ]] || { fail "a rebuild out of memory under $((limit >> 20)) MB changed the theater"; show_log; }
        [[ -z $(leftovers "$t"; find "$t" -name 'Fartiles_L*.raw') ]] ||
            fail "a rebuild out of memory under $((limit >> 20)) MB left files behind"
        ((limit < 4 << 30)) || { fail "no memory limit let the rebuild end well"; break; }
    done
    ((ran_out > 0)) || fail "no memory limit made the rebuild run out of memory"
    echo "rebuilds out of memory: $ran_out limits, each replaced nothing"
fi

# --- 8. A rebuild stopped after its level-3 step: the next run (Landtweak)
# removes its scratch files with the rest.
t=$work/rebuild-killed
cp -a "$built" "$t"
(strace -f -qq -o /dev/null -P "$t/terrain/Theater.L4" -e inject=all:signal=SIGKILL \
    timeout -k 5 300 "$linux/landsmith" "-$t" "${rebuild_arguments[@]}" </dev/null >/dev/null 2>&1; true) 2>/dev/null
[[ -f $t/texture/Fartiles_L3.raw && -f $t/texture/Fartiles_L4.raw ]] ||
    fail "the rebuild was not stopped after its level-3 step"
next_run "$t/terrain"
[[ -z $(leftovers "$t"; find "$t" -name 'Fartiles_L*.raw') ]] ||
    fail "the run after a stopped rebuild left its scratch files: $(find "$t" -name '*.raw')"
[[ $(state "$t/terrain") == "$old_state" ]] || fail "the run after a stopped rebuild did not leave the old theater"

# --- 10. Killed before the journal's first line was written (between its
# creation and its first write): the empty journal alone is removed and
# said so, and landport info does not call it waiting.
for tool in landtweak landsmith; do
    t=$work/no-first-line-$tool
    rm -rf "$t"
    cp -a "$built" "$t"
    arguments=(-emn "+$work/raised.e0" "%$t/terrain")
    [[ $tool == landsmith ]] && arguments=("-$t" "${rebuild_arguments[@]}")
    kill_at fchmod:1 "$linux/$tool" "${arguments[@]}"
    [[ -f $t/terrain/.kestrel-journal && ! -s $t/terrain/.kestrel-journal ]] ||
        { fail "$tool killed at its first fchmod left no empty journal"; continue; }
    if [[ -x $linux/landport ]]; then
        "$linux/landport" info "$t" </dev/null >"$work/info.log" 2>&1
        grep -q "^Journal: none" "$work/info.log" || fail "landport info called an empty journal ($tool) waiting"
    fi
    next_run "$t/terrain"
    status=$?
    [[ $status -eq 0 ]] || { fail "the run after $tool's empty journal exited $status"; show_log; }
    grep -q "its empty journal .* was removed" "$work/last.log" || fail "the empty journal of $tool was not said removed"
    [[ ! -e $t/terrain/.kestrel-journal && $(state "$t/terrain") == "$old_state" ]] ||
        fail "the run after $tool's empty journal did not leave the theater as it was, without the journal"
done

# --- 11. A run refused for its inputs settles an interrupted run first.
printf 'not a grid' >"$work/small.e0"
for refused in "landsmith:-$work/refused:+$work/missing.e0:${rebuild_arguments[*]:1}" \
               "landtweak:-e:+$work/small.e0:%$work/refused/terrain"; do
    IFS=: read -r tool a1 a2 rest <<<"$refused"
    t=$work/refused
    rm -rf "$t"
    cp -a "$built" "$t"
    kill_at write:40 "$linux/landtweak" -emn "+$work/raised.e0" "%$t/terrain"
    [[ -f $t/terrain/.kestrel-journal ]] || { fail "$tool: the interrupted run left no journal"; continue; }
    # shellcheck disable=SC2086  # the rebuild's arguments, one word each
    run "$linux/$tool" "$a1" "$a2" $rest
    status=$?
    [[ $status -ne 0 ]] || fail "$tool with inputs it refuses exited 0"
    grep -q "unfinished files were removed" "$work/last.log" || { fail "$tool refused its inputs before recovering"; show_log; }
    [[ ! -e $t/terrain/.kestrel-journal && $(state "$t/terrain") == "$old_state" ]] ||
        fail "$tool refused its inputs and left the interrupted run's journal"
done

# --- 12. An append-only terrain folder (Linux, where chattr works): files
# can be made there but not moved or removed.  The run replaces nothing and
# says so, and leaves nothing that a later run would finish, with the
# folder still append-only or not.
if [[ -z $windows ]]; then
    t=$work/append-only
    rm -rf "$t"
    cp -a "$base" "$t"
    if ! chattr +a "$t/terrain" 2>/dev/null; then
        echo "SKIP: append-only folders (chattr +a is not supported here: not root, or not ext4/xfs/btrfs)"
    else
        run "$linux/landtweak" -emn "+$work/raised.e0" "%$t/terrain"
        status=$?
        next_run "$t/terrain"
        still_append_only=$(state "$t/terrain")
        chattr -a "$t/terrain"
        [[ $status -ne 0 ]] || fail "a run in an append-only folder exited 0"
        [[ $still_append_only == "$(state "$base/terrain")" ]] ||
            fail "the next run in the append-only folder changed the theater"
        next_run "$t/terrain"
        [[ $(state "$t/terrain") == "$(state "$base/terrain")" ]] ||
            fail "a run in an append-only folder that replaced nothing was finished by a later run"
        [[ -z $(leftovers "$t") ]] ||
            fail "the run after the append-only folder was writable again left files behind"
    fi
fi

# --- 9. Stopped by Ctrl+C or SIGTERM (Linux; strace delivers the signal at
# a chosen call): one line, the signal's status, and the next run settles.
if [[ -z $windows ]]; then
    files=("${files[@]:0:14}")
    old_state=$(state "$base/terrain")
    for stop in "write:40:INT:no file was replaced" "rename:3:TERM:the next run will finish the change"; do
        IFS=: read -r call when signal words <<<"$stop"
        t=$work/stopped-$signal
        cp -a "$base" "$t"
        # The status through a file: the shell's own "Terminated" stays quiet.
        (strace -f -qq -o /dev/null -e trace="$call" -e inject="$call:signal=SIG$signal:when=$when" \
            "$linux/landtweak" -emn "+$work/raised.e0" "%$t/terrain" </dev/null >"$work/last.log" 2>&1
         echo $? >"$work/status") 2>/dev/null
        status=$(<"$work/status")
        expected=$((128 + $(kill -l "$signal")))
        [[ $status -eq $expected ]] || fail "SIG$signal: status $status, not $expected"
        grep -q "^\*Stopped.*$words" "$work/last.log" || fail "SIG$signal: no line saying \"$words\""
        settle "$t" "stopped by SIG$signal"
    done
fi

# Windows: Ctrl+C (Wine passes SIGINT on as one) once the run has begun to
# write; it ends with STATUS_CONTROL_C_EXIT, of which a POSIX status keeps 0x3a.
if [[ -n $windows ]]; then
    files=("${files[@]:0:14}")
    t=$work/stopped-ctrl-c
    mkdir -p "$t/terrain" "$work/ctrl-c"
    "$linux/make_theater" "$t/terrain" 64 3 >/dev/null
    linux_landtweak -x '=e' '#0' "%$t/terrain" "*$work/ctrl-c" || fail "could not export the 64-segment grid"
    old_state=$(state "$t/terrain")
    cp -a "$t" "$work/ctrl-c/new"
    linux_landtweak -emn "+$work/ctrl-c/Theater.e0" "%$work/ctrl-c/new/terrain"
    new_state=$(state "$work/ctrl-c/new/terrain")
    wine "$windows/landtweak.exe" -emn "+$work/ctrl-c/Theater.e0" "%$t/terrain" </dev/null >"$work/last.log" 2>&1 &
    pid=$!
    for _ in $(seq 1200); do [[ -f $t/terrain/.kestrel-journal ]] && break; sleep 0.05; done
    kill -INT "$pid"
    wait "$pid"
    status=$?
    [[ $status -eq 58 ]] || fail "Ctrl+C: status $status, not 58 (STATUS_CONTROL_C_EXIT)"
    grep -q "^\*Stopped" "$work/last.log" || { fail "Ctrl+C: no line saying what became of the theater"; show_log; }
    before=$(snapshot "$t/terrain")
    next_run "$t/terrain"
    judge "$t/terrain" "stopped by Ctrl+C" $? "$before"
    [[ $outcome != mixed ]] || fail "Ctrl+C left a mixed theater"
fi

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "every tampered journal and every failing run left the theater wholly old, wholly new, or refused with all kept"
