#!/usr/bin/env bash
# The Windows viewer under Wine on an X display, driven by key events from
# xdotool and checked by screenshots and exit codes, as xvfb_end_to_end.sh
# does with the Linux one.
#   wine_end_to_end.sh VISTARO.EXE MAKE_HEIGHT_GRID.EXE MAKE_THEATER.EXE WORK_FOLDER
# Runs in the Wine session of scripts/test-windows, which boots its prefix
# on an Xvfb display of its own and exports DISPLAY and WINEPREFIX: Wine
# binds a prefix's desktop to the display it was booted on.  Ends with 77
# (skipped) only without that display or the helpers.
set -uo pipefail

for tool in wine xdotool import convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
if [[ -z "${DISPLAY:-}" || -z "${WINEPREFIX:-}" ]]; then
    echo "SKIP: no DISPLAY or WINEPREFIX; run through scripts/test-windows"
    exit 77
fi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VISTARO=$1
MAKE_HEIGHT_GRID=$2
MAKE_THEATER=$3
WORK=$4
mkdir -p "$WORK"
cd "$WORK" || exit 1
rm -rf ./*.png ./*.log ./*.hgt ./*.e2 ./*.tga Korea
# The viewer finds DejaVu Sans beside it; the test uses the build's copy.
[[ -f "$(dirname "$VISTARO")/DejaVuSans.ttf" ]] || { echo "FAIL: no DejaVuSans.ttf beside $VISTARO"; exit 1; }

source "$HERE/end_to_end_common.sh"
VIEWER=(wine "$VISTARO")
VIEWER_TIMEOUT=300 WINDOW_TIMEOUT=300 SETTLE=2

# The file names are relative, so Wine passes them unchanged and the viewer
# finds them in its working folder.
make_sample_files
timeout -k 5 300 wine "$MAKE_HEIGHT_GRID" Theater.e2 2 ramp.hgt </dev/null >make_height_grid.log 2>&1 ||
    fail "make_height_grid: $(cat make_height_grid.log)"
# Run again over its own output, which it replaces.
timeout -k 5 300 wine "$MAKE_HEIGHT_GRID" Theater.e2 2 ramp.hgt </dev/null >make_height_grid.log 2>&1 &&
    [[ $(stat -c %s ramp.hgt) == 8200 ]] && pass "make_height_grid replaces its output" ||
    fail "make_height_grid over an existing grid: $(cat make_height_grid.log)"

export VISTARO_NO_DIALOGS=1

# Missing files end with their codes, and the windowed program's messages
# reach the standard error it was given.
timeout -k 5 300 wine "$VISTARO" missing.hgt TheaterL2.tga </dev/null >/dev/null 2>grid.log
code=$?
[[ $code == 10 ]] && grep -q "The Terrain file (missing.hgt) is not valid." grid.log && pass "missing grid: 10" ||
    fail "missing grid gave $code: $(cat grid.log)"
timeout -k 5 300 wine "$VISTARO" ramp.hgt missing.tga </dev/null >/dev/null 2>texture.log
code=$?
[[ $code == 11 ]] && grep -q "The Texture file (missing.tga) is not valid." texture.log && pass "missing texture: 11" ||
    fail "missing texture gave $code: $(cat texture.log)"
timeout -k 5 300 wine "$VISTARO" ramp.hgt </dev/null >/dev/null 2>usage.log
code=$?
[[ $code == 10 ]] && grep -q "Wrong number of arguments" usage.log && pass "one argument: usage, 10" ||
    fail "one argument gave $code: $(cat usage.log)"
# The help reaches the standard output it was given: both forms, status 0.
timeout -k 5 300 wine "$VISTARO" --help </dev/null >help.log 2>help.err
code=$?
[[ $code == 0 ]] && grep -qF ' Vistaro.exe [Terrain File] [Texture File]' help.log &&
    grep -qF ' Vistaro.exe [Theater Folder] [--level N]' help.log && pass "--help: both forms, 0" ||
    fail "--help gave $code: $(cat help.log help.err)"

# Sky at 45 degrees and the yellow hint line; L switches the lights off and
# the sky to its full colour; ESC ends with 0.
if start_viewer ramp.hgt TheaterL2.tga; then
    sky=$(pixel_near 390 10 start "66,77,127")
    near "$sky" "66,77,127" && pass "sky at 45 degrees" || fail "sky at 45 degrees is $sky"
    hint=$(yellow start.png 170x12+0+0)
    below=$(yellow start.png 170x130+0+18)
    if awk "BEGIN{exit !($hint > 0.02 && $below == 0)}"; then pass "yellow hint line"; else
        fail "hint ink $hint, below it $below"; fi
    xdotool key --window "$WINDOW" l 2>/dev/null || xdotool key l
    sky=$(pixel_near 390 10 lights-off "133,155,255")
    near "$sky" "133,155,255" && pass "L: sky with lights off" || fail "sky with lights off is $sky"
    key_until_ended Escape
    viewer_exit
    [[ $code == 0 ]] && pass "ESC: 0" || fail "ESC gave $code: $(cat viewer.log)"
fi

# vistaro.exe THEATER_DIR: the whole theater in view.
timeout -k 5 300 wine "$MAKE_THEATER" Korea 4 7 </dev/null >make_theater.log 2>&1 || fail "make_theater: $(cat make_theater.log)"
check_theater_view Korea Korea

# With dialogs allowed the error appears in a native message box that waits;
# Return dismisses it and the viewer still ends with 10.
unset VISTARO_NO_DIALOGS
timeout -k 5 300 wine "$VISTARO" missing.hgt TheaterL2.tga </dev/null >/dev/null 2>dialog.log &
VIEWER_PID=$!
BOX=$(timeout 300 xdotool search --sync --onlyvisible --name '^Error$' | sed -n 1p)
if [[ -n "$BOX" ]] && kill -0 "$VIEWER_PID" 2>/dev/null; then
    pass "message box shown and waiting"
    xdotool windowfocus --sync "$BOX" 2>/dev/null
    WINDOW=$BOX key_until_ended Return
    viewer_exit
    [[ $code == 10 ]] && pass "box dismissed: 10" || fail "after the box: $code"
else
    fail "no message box: $(cat dialog.log)"
    kill "$VIEWER_PID" 2>/dev/null
    wait "$VIEWER_PID" 2>/dev/null
fi

echo "$failures failure(s)"
((failures == 0))
