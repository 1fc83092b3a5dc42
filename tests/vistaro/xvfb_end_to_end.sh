#!/usr/bin/env bash
# The real viewer under Xvfb, driven by key events from xdotool and checked
# by screenshots and exit codes.
#   xvfb_end_to_end.sh VISTARO MAKE_HEIGHT_GRID MAKE_THEATER WORK_FOLDER
# Ends with 77 (skipped) only when Xvfb or its helpers are not installed.
set -uo pipefail

if [[ "${1:-}" != --inner ]]; then
    for tool in xvfb-run Xvfb xdotool import convert xauth; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed"
            exit 77
        fi
    done
    mkdir -p "$4"
    exec timeout -k 10 540 xvfb-run -a -s "-screen 0 800x600x24" bash "$0" --inner "$@"
fi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
shift
VISTARO=$1
MAKE_HEIGHT_GRID=$2
MAKE_THEATER=$3
WORK=$4
cd "$WORK" || exit 1
rm -rf ./*.png ./*.log Korea

source "$HERE/end_to_end_common.sh"
VIEWER=("$VISTARO")
VIEWER_TIMEOUT=300 WINDOW_TIMEOUT=300 SETTLE=1

make_sample_files
"$MAKE_HEIGHT_GRID" Theater.e2 2 ramp.hgt >/dev/null || fail "make_height_grid"

export VISTARO_NO_DIALOGS=1

# Usage and unreadable files end with their codes.
timeout -k 5 300 "$VISTARO" ramp.hgt 2>usage.log
code=$?
[[ $code == 10 ]] && grep -q "Wrong number of arguments" usage.log && pass "one argument: usage, 10" ||
    fail "one argument gave $code: $(cat usage.log)"
timeout -k 5 300 "$VISTARO" missing.hgt TheaterL2.tga 2>grid.log
code=$?
[[ $code == 10 ]] && grep -q "The Terrain file (missing.hgt) is not valid." grid.log && pass "missing grid: 10" ||
    fail "missing grid gave $code: $(cat grid.log)"
timeout -k 5 300 "$VISTARO" ramp.hgt missing.tga 2>texture.log
code=$?
[[ $code == 11 ]] && grep -q "The Texture file (missing.tga) is not valid." texture.log && pass "missing texture: 11" ||
    fail "missing texture gave $code: $(cat texture.log)"

# Sky at 45 degrees, a third argument ignored; ESC ends with 0.
if start_viewer ramp.hgt TheaterL2.tga ignored-third; then
    sky=$(pixel_near 390 10 start "66,77,127")
    near "$sky" "66,77,127" && pass "sky at 45 degrees" || fail "sky at 45 degrees is $sky"
    # Yellow ink in the hint line's place at the top left, none below it
    # until the statistics are switched on.
    hint=$(yellow start.png 170x12+0+0)
    below=$(yellow start.png 170x130+0+18)
    if awk "BEGIN{exit !($hint > 0.02 && $below == 0)}"; then pass "yellow hint line alone"; else
        fail "hint ink $hint, below it $below"; fi
    xdotool key l
    sky=$(pixel_near 390 10 lights-off "133,155,255")
    near "$sky" "133,155,255" && pass "sky with lights off" || fail "sky with lights off is $sky"
    key_until_ended Escape
    viewer_exit
    [[ $code == 0 ]] && pass "ESC: 0" || fail "ESC gave $code"
fi

# Holding numpad 8 raises the view until the terrain leaves the bottom of the
# picture; ALT+X ends with 0.
if start_viewer ramp.hgt TheaterL2.tga; then
    # (the first picture drawn: the sky is in its place)
    pixel_near 390 10 drawn "66,77,127" >/dev/null
    before=$(pixel 200 290 before-pitch)
    xdotool keydown KP_Up
    after=$(pixel_near 200 290 after-pitch "66,77,127")
    xdotool keyup KP_Up
    if ! near "$before" "66,77,127" && near "$after" "66,77,127"; then
        pass "KP_Up raises the view"
    else
        fail "KP_Up: bottom pixel $before before, $after after"
    fi
    xdotool key c
    red_statistics() {
        import -window "$WINDOW" stats.png 2>/dev/null
        red=$(convert stats.png -crop 170x84+0+56 +repage -fx '(r>0.6&&g<0.3&&b<0.3)' -format '%[fx:mean]' info:)
        awk "BEGIN{exit !($red > 0.01)}"
    }
    within_a_minute red_statistics && pass "C shows the red statistics" || fail "statistics ink $red"
    key_until_ended alt+x
    viewer_exit
    [[ $code == 0 ]] && pass "ALT+X: 0" || fail "ALT+X gave $code"
fi

# A theater's folder: the whole theater in view.
"$MAKE_THEATER" Korea 4 7 >/dev/null || fail "make_theater"
check_theater_view Korea Korea

# When dialogs are allowed the usage box appears on the screen and waits.
unset VISTARO_NO_DIALOGS
timeout -k 5 300 "$VISTARO" 2>dialog.log &
VIEWER_PID=$!
screen_lit() {
    import -window root dialog.png 2>/dev/null
    lit=$(convert dialog.png -format '%[fx:mean]' info:)
    awk "BEGIN{exit !($lit > 0.01)}"
}
within_a_minute screen_lit
# (still waiting for an answer a moment after it appeared)
sleep 1
if kill -0 "$VIEWER_PID" 2>/dev/null && screen_lit; then
    pass "usage box shown and waiting"
else
    fail "no usage box (screen mean $lit)"
fi
kill "$VIEWER_PID" 2>/dev/null
wait "$VIEWER_PID" 2>/dev/null

echo "$failures failure(s)"
((failures == 0))
