#!/usr/bin/env bash
# The sample generators' command lines: help asked for (--help, -h, ?)
# prints the usage on standard output with status 0; a wrong argument count
# or an unknown option prints it on standard error with status 2; none of
# them writes anything.  Each case runs in an empty folder of its own, which
# must still be empty afterwards.  Then the folder to write: created when
# missing, refused in one line when it cannot be, as is a number that is
# not wholly a number in range.
#
#   sample_generators_command_line.sh WORK_DIR MAKE_THEATER MAKE_TEXTURES [RUNNER...]
# RUNNER: what starts the programs (wine for the Windows build).
set -uo pipefail

work=$1
make_theater=$2
make_textures=$3
shift 3
runner=("$@")
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# run_in FOLDER PROGRAM ARGUMENTS...: runs the program there, its output in
# out-$n and err-$n; sets got to its status.
run_in() {
    local folder=$1 binary=$make_theater
    [[ $2 == make_textures ]] && binary=$make_textures
    shift 2
    (cd "$folder" && timeout -k 5 300 "${runner[@]}" "$binary" "$@" </dev/null >"$work/out-$n" 2>"$work/err-$n")
    got=$?
}

# program | status | stream with the usage | arguments (split at blanks)
cases=(
    "make_theater|0|out|--help"
    "make_theater|0|out|-h"
    "make_theater|0|out|?"
    "make_theater|0|out|theater 8 --help"
    "make_theater|2|err|"
    "make_theater|2|err|theater 8 7 extra"
    "make_theater|2|err|--segments 8 theater"
    "make_textures|0|out|--help"
    "make_textures|0|out|-h"
    "make_textures|0|out|?"
    "make_textures|0|out|textures --help"
    "make_textures|2|err|"
    "make_textures|2|err|textures 64 extra"
    "make_textures|2|err|--size 64"
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r program status stream argument_text <<<"$entry"
    read -r -a arguments <<<"$argument_text"
    n=$((n + 1))
    folder=$work/case-$n
    mkdir -p "$folder"
    run_in "$folder" "$program" "${arguments[@]}"
    what="$program ${argument_text:-(no arguments)}"
    [[ $got == "$status" ]] || fail "$what: status $got, not $status"
    other=err
    [[ $stream == err ]] && other=out
    grep -q "^usage: $program FOLDER" "$work/$stream-$n" || fail "$what: no usage on standard $stream"
    if grep -q "usage:" "$work/$other-$n"; then fail "$what: the usage on standard $other too"; fi
    written=$(ls -A "$folder")
    [[ -z $written ]] || fail "$what: wrote $(echo $written)"
done

# Writing: a missing folder is created; where none can be (under a regular
# file) the refusal is one line on standard error that begins with the
# program's name, and the status is 1.  A number that is not wholly a number
# in range ("16x" is none) is refused the same way with status 2.
# program | arguments | status | what must then exist, or the refusal's start
writes=(
    "make_theater|missing/theater 1|0|missing/theater/Theater.map"
    "make_textures|missing/textures 8|0|missing/textures/texture.bin"
    "make_theater|file/theater 1|1|make_theater: cannot create file/theater: "
    "make_textures|file/textures 8|1|make_textures: cannot create file/textures: "
    "make_theater|theater 16x|2|make_theater: SEGMENTS must be a whole number from 1 to 128, not \"16x\""
    "make_theater|theater 0|2|make_theater: SEGMENTS must be a whole number from 1 to 128, not \"0\""
    "make_theater|theater 8 abc|2|make_theater: SEED must be a whole number from 0 to 4294967295, not \"abc\""
    "make_theater|theater 8 -1|2|make_theater: SEED must be a whole number from 0 to 4294967295, not \"-1\""
    "make_textures|textures 8abc|2|make_textures: TEXTURE_SIZE must be a multiple of 4 from 4 to 4096, not \"8abc\""
    "make_textures|textures 63|2|make_textures: TEXTURE_SIZE must be a multiple of 4 from 4 to 4096, not \"63\""
)
for entry in "${writes[@]}"; do
    IFS='|' read -r program argument_text status expected <<<"$entry"
    read -r -a arguments <<<"$argument_text"
    n=$((n + 1))
    folder=$work/case-$n
    mkdir -p "$folder"
    : >"$folder/file"
    run_in "$folder" "$program" "${arguments[@]}"
    what="$program $argument_text"
    [[ $got == "$status" ]] || fail "$what: status $got, not $status"
    if [[ $status == 0 ]]; then
        [[ -f $folder/$expected ]] || fail "$what: no $expected"
        [[ ! -s $work/err-$n ]] || fail "$what: wrote to standard error: $(cat "$work/err-$n")"
    else
        start=$(head -c ${#expected} "$work/err-$n")
        [[ $start == "$expected" ]] || fail "$what: the refusal begins \"$start\", not \"$expected\""
        [[ $(tr -d '\r' <"$work/err-$n" | wc -l) == 1 ]] || fail "$what: the refusal is not one line"
        [[ $(ls -A "$folder") == file ]] || fail "$what: wrote $(ls -A "$folder" | tr '\n' ' ')"
    fi
done

if ((failures > 0)); then
    echo "$failures of the checks failed"
    exit 1
fi
echo "all $n command lines print their usage or write what they should"
