# Sourced by xvfb_end_to_end.sh and wine_end_to_end.sh: the sample grid and
# texture, result counting, the viewer started in the background and found by
# its window, and colours read from screenshots.
# The sourcing script sets, before calling start_viewer:
#   VIEWER            the command that starts the viewer (an array)
#   VIEWER_TIMEOUT    seconds the viewer may run
#   WINDOW_TIMEOUT    seconds to wait for its window
#   SETTLE            seconds to let it draw after the focus
#   WINDOW_NAME       (optional) the title to look for, a pattern; "^Vistaro$"
# What is checked on the screen is waited for, up to a minute, rather than
# expected after a fixed pause: a busy machine draws late.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# A level's exported elevations (a ramp, 64 x 64 signed 16-bit posts) as
# Theater.e2 and a colour-mapped TGA as its texture, TheaterL2.tga.
make_sample_files() {
    convert -size 64x64 gradient:white-black -rotate 90 -evaluate multiply 0.05 -depth 16 -endian LSB gray:Theater.e2
    convert -size 64x64 xc:'rgb(200,100,50)' -type Palette -compress none TheaterL2.tga
}

# Runs the viewer in the background; sets VIEWER_PID and WINDOW.
start_viewer() {
    timeout -k 5 "$VIEWER_TIMEOUT" "${VIEWER[@]}" "$@" </dev/null >viewer.log 2>&1 &
    VIEWER_PID=$!
    WINDOW=$(timeout "$WINDOW_TIMEOUT" xdotool search --sync --onlyvisible --name "${WINDOW_NAME:-^Vistaro\$}" |
        sed -n 1p)
    if [[ -z "$WINDOW" ]]; then
        fail "no window for $*: $(cat viewer.log)"
        return 1
    fi
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null
    sleep "$SETTLE"
}

# Waits for the viewer to end; sets code to its exit code.
viewer_exit() {
    wait "$VIEWER_PID"
    code=$?
}

# The colour at (x, y) of a picture, as "r,g,b".
colour_at() {  # colour_at PICTURE.png X Y
    convert "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

# The colour at (x, y) of the viewer's window, as "r,g,b"; the screenshot is
# kept as NAME.png.
pixel() {  # pixel X Y NAME
    import -window "$WINDOW" "$3.png" 2>/dev/null
    colour_at "$3.png" "$1" "$2"
}

# The colour at (x, y) as soon as it is near the one expected, or the last one
# seen after a minute.
pixel_near() {  # pixel_near X Y NAME "r,g,b"
    local seen
    for _ in $(seq 120); do
        seen=$(pixel "$1" "$2" "$3")
        near "$seen" "$4" && break
        sleep 0.5
    done
    echo "$seen"
}

# Waits up to a minute for a command to succeed; its status is the last try's.
within_a_minute() {  # within_a_minute COMMAND...
    for _ in $(seq 120); do
        "$@" && return 0
        sleep 0.5
    done
    "$@"
}

near() {  # near "r,g,b" "r,g,b": within 3 on every channel
    local IFS=,
    read -r a1 a2 a3 <<<"$1"
    read -r b1 b2 b3 <<<"$2"
    for d in $((a1 - b1)) $((a2 - b2)) $((a3 - b3)); do
        ((d >= -3 && d <= 3)) || return 1
    done
}

# The share of yellow ink (the hint line's colour) in a part of a picture.
yellow() {  # yellow PICTURE.png WxH+X+Y
    convert "$1" -crop "$2" +repage -fx '(r>0.6&&g>0.6&&b<0.4)' -format '%[fx:mean]' info:
}

# Sends a key to the viewer until it ends, up to a minute: a key that arrives
# before the window takes keys is lost.  Sent to the window and to the focus
# by turns: some windows ignore the first kind, and the focus may be elsewhere.
key_until_ended() {  # key_until_ended KEY
    local round
    for round in $(seq 30); do
        kill -0 "$VIEWER_PID" 2>/dev/null || break
        if ((round % 2)); then
            xdotool key --window "$WINDOW" "$1" 2>/dev/null || xdotool key "$1"
        else
            xdotool windowfocus "$WINDOW" 2>/dev/null; xdotool key "$1"
        fi
        for _ in 1 2 3 4; do kill -0 "$VIEWER_PID" 2>/dev/null || break; sleep 0.5; done
    done
}

# Opens a theater's folder, made by make_theater, in the viewer: its title
# names the theater and the level, the whole of it fills the picture (land
# in the middle and in both bottom corners, where the near edge ends; sky
# above the far edge and beside the sides, at most a third of the picture),
# and ESC ends with 0.  The screenshot is kept as theater.png.
check_theater_view() {  # check_theater_view FOLDER NAME
    if ! WINDOW_NAME="^Vistaro - $2 - level 0 \\(256 x 256 posts\\)\$" start_viewer "$1"; then
        return
    fi
    pass "theater window titled \"Vistaro - $2 - level 0 (256 x 256 posts)\""
    land_in_view() {
        import -window "$WINDOW" theater.png 2>/dev/null
        sky=$(colour_at theater.png 200 8)
        side=$(colour_at theater.png 6 150)
        land=$(colour_at theater.png 200 170)
        corners="$(colour_at theater.png 1 298) $(colour_at theater.png 398 298)"
        share=$(convert theater.png -fx '(abs(255*r-66)<4 && abs(255*g-77)<4 && abs(255*b-127)<4)' \
            -format '%[fx:mean]' info:)
        near "$sky" "66,77,127" && near "$side" "66,77,127" && ! near "$land" "66,77,127" &&
            ! near "${corners% *}" "66,77,127" && ! near "${corners#* }" "66,77,127" &&
            awk "BEGIN{exit !($share <= 1/3)}"
    }
    within_a_minute land_in_view &&
        pass "the theater fills the picture: sky $sky above, $side beside land $land," \
            "bottom corners $corners, sky share $share" ||
        fail "theater view: sky $sky, beside $side, middle $land, bottom corners $corners, sky share $share"
    key_until_ended Escape
    viewer_exit
    [[ $code == 0 ]] && pass "theater: ESC: 0" || fail "theater: ESC gave $code: $(cat viewer.log)"
}
