#!/usr/bin/env bash
# vistaro_snapshot and vistaro on a theater's folder, on SDL's offscreen
# driver: the framing view by default, an eye and a size of one's own, and
# theaters and options that are refused with the viewer's exit codes, a
# message naming the file, and no picture written over the old one; and
# the help of both programs, which lists both of their forms.
#   theater_snapshot.sh VISTARO_SNAPSHOT VISTARO MAKE_THEATER WORK_FOLDER
set -uo pipefail
SNAPSHOT=$1
VISTARO=$2
MAKE_THEATER=$3
WORK=$4
rm -rf "$WORK"
mkdir -p "$WORK" && cd "$WORK" || exit 1
export SDL_VIDEODRIVER=offscreen VISTARO_NO_DIALOGS=1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The width and height a PNG's header gives, as "WxH".
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $3 * 256 + $4, $7 * 256 + $8 }'; }
# Runs a command bounded in time; sets code, and out to its standard error.
run() { timeout -k 5 300 "$@" </dev/null >run.out 2>run.err; code=$?; out=$(cat run.err); }

# The help on standard output, with every form, status 0 and nothing else.
for ask in --help -h '-?' '/?'; do
    timeout -k 5 300 "$VISTARO" "$ask" </dev/null >help.out 2>help.err
    code=$?
    if [[ $code == 0 && ! -s help.err ]] && grep -qxF ' Vistaro.exe [Terrain File] [Texture File]' help.out &&
        grep -qxF ' Vistaro.exe [Theater Folder] [--level N]' help.out; then
        pass "vistaro $ask: both forms"
    else
        fail "vistaro $ask: $code: $(cat help.out help.err)"
    fi
    timeout -k 5 300 "$SNAPSHOT" "$ask" </dev/null >help.out 2>help.err
    code=$?
    if [[ $code == 0 && ! -s help.err ]] && grep -qF 'vistaro_snapshot GRID TEXTURE OUT.png' help.out &&
        grep -qF 'vistaro_snapshot THEATER_DIR OUT.png' help.out; then
        pass "vistaro_snapshot $ask: both forms"
    else
        fail "vistaro_snapshot $ask: $code: $(cat help.out help.err)"
    fi
done
[[ -z $(ls -A | grep -v '^help\.') ]] || fail "the help wrote $(ls -A)"

"$MAKE_THEATER" Korea 4 7 >/dev/null || { echo "FAIL: make_theater"; exit 1; }

run "$SNAPSHOT" Korea frame.png
[[ $code == 0 && $(png_size frame.png) == 400x300 ]] && pass "the framing view, 400 x 300" ||
    fail "framing view: $code, $(png_size frame.png 2>/dev/null): $out"
run "$SNAPSHOT" Korea small.png --size 320x200 --frame --level 1
[[ $code == 0 && $(png_size small.png) == 320x200 ]] && pass "--size 320x200 --frame --level 1" ||
    fail "--size: $code: $out"
# Low over the middle of the southern edge, heading north, looking down a
# little: another picture than the framing view's.
run "$SNAPSHOT" Korea eye.png --eye 105000,-20000,40000 --yaw 0 --pitch -20
if [[ $code == 0 && $(png_size eye.png) == 400x300 ]] && ! cmp -s eye.png frame.png; then
    pass "--eye --yaw --pitch"
else
    fail "--eye: $code: $out"
fi

# Refusals: the old picture stays.
cp frame.png kept.png
expect_refused() {  # expect_refused CODE TEXT WHAT COMMAND...
    local want=$1 text=$2 what=$3
    shift 3
    run "$@"
    if [[ $code == "$want" && $out == *"$text"* ]] && cmp -s frame.png kept.png && ! [[ -e frame.png.partial ]]; then
        pass "$what: $want"
    else
        fail "$what: $code (wanted $want with \"$text\"): $out"
    fi
}
expect_refused 10 "unknown option" "an unknown option" "$SNAPSHOT" Korea frame.png --zoom 2
expect_refused 10 "--frame and --eye" "--frame with --eye" "$SNAPSHOT" Korea frame.png --frame --eye 1,2,3
expect_refused 10 "Korea/Theater.L5" "a level the theater has not" "$SNAPSHOT" Korea frame.png --level 5
mkdir empty
expect_refused 10 "empty: holds neither" "a folder without a theater" "$SNAPSHOT" empty frame.png

cp -r Korea Damaged
head -c 5000 Korea/Theater.L0 >Damaged/Theater.L0
expect_refused 10 "Damaged/Theater.L0" "a damaged level" "$SNAPSHOT" Damaged frame.png
expect_refused 10 "The Terrain file (Damaged/Theater.L0) is not valid." "the viewer on a damaged level" \
    "$VISTARO" Damaged
cp -r Korea Unpainted
rm Unpainted/Theater.map
expect_refused 11 "Unpainted/Theater.map" "no Theater.map" "$SNAPSHOT" Unpainted frame.png
expect_refused 11 "The Texture file (Unpainted/Theater.map) is not valid." "the viewer without Theater.map" \
    "$VISTARO" Unpainted
expect_refused 10 "The Terrain file (empty) is not valid." "the viewer on a folder without a theater" \
    "$VISTARO" empty
expect_refused 10 "--level takes a level from 0 to 5" "the viewer with a bad level" "$VISTARO" Korea --level 7

echo "$failures failure(s)"
((failures == 0))
