#!/usr/bin/env bash
# The real programs on inputs that are not what they should be: folders,
# named pipes and /dev/zero in place of files, a texture whose header claims
# 46341 x 46341 pixels, and no display at all.  Each run must end on its own
# with its exit code and a message that names the file; a hang shows as the
# timeout's code 124 (after minutes, so that a loaded machine never gets
# there), a crash as 128 + the signal.
#   bad_input_end_to_end.sh VISTARO MAKE_HEIGHT_GRID WORK_FOLDER
set -uo pipefail

VISTARO=$1
MAKE_HEIGHT_GRID=$2
WORK=$3
rm -rf "$WORK"
mkdir -p "$WORK" && cd "$WORK" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# expect CODE TEXT NAME COMMAND...: runs COMMAND (bounded), checks its exit
# code and that TEXT is on its standard error.
expect() {
    local want=$1 text=$2 name=$3
    shift 3
    timeout -k 5 300 "$@" >out.log 2>err.log </dev/null
    local code=$?
    if [[ $code == "$want" ]] && grep -qF -- "$text" err.log; then
        pass "$name: $code"
    else
        fail "$name: exit $code (want $want), stderr: $(head -c 400 err.log)"
    fi
}

# A 2 x 2 height grid, spacing 1, and a 2 x 2 24-bit BMP.
printf '\x04\x00\x00\x00\x00\x00\x80\x3f\x01\x00\x02\x00\x03\x00\x04\x00' >grid.hgt
printf 'BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00' >texture.bmp
printf '\x01\x00\x18\x00\x00\x00\x00\x00\x10\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00' >>texture.bmp
printf '\x00\x00\x00\x00\x00\x00\x00\x00' >>texture.bmp
printf '\x32\x64\xc8\x32\x64\xc8\x00\x00\xff\xff\xff\x00\x00\x00\x00\x00' >>texture.bmp
# An 8-bit colour-mapped TGA of 17 KB whose header claims 46341 x 46341.
{
    printf '\x00\x01\x01\x00\x00\x00\x01\x18\x00\x00\x00\x00\x05\xb5\x05\xb5\x08\x00'
    head -c $((17 * 1024 - 18)) /dev/zero
} >huge.tga
mkdir folder
mkfifo pipe

export VISTARO_NO_DIALOGS=1
for input in folder pipe /dev/zero; do
    expect 2 "cannot read $input: " "make_height_grid on $input" "$MAKE_HEIGHT_GRID" "$input" 0 out.hgt
    expect 10 "The Terrain file ($input) is not valid." "viewer with $input as grid" \
        env SDL_VIDEODRIVER=offscreen "$VISTARO" "$input" texture.bmp
done
for input in folder pipe /dev/zero huge.tga; do
    expect 11 "The Texture file ($input) is not valid." "viewer with $input as texture" \
        env SDL_VIDEODRIVER=offscreen "$VISTARO" grid.hgt "$input"
done
[[ -e out.hgt || -e out.hgt.partial ]] && fail "make_height_grid left output behind"

# No display: SDL would otherwise draw off screen, unseen, until killed.  With
# boxes allowed too, since none can be shown.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER)
expect 13 "No display is available" "viewer without a display" "${headless[@]}" "$VISTARO" grid.hgt texture.bmp
expect 13 "No display is available" "viewer without a display, boxes allowed" \
    "${headless[@]}" -u VISTARO_NO_DIALOGS "$VISTARO" grid.hgt texture.bmp
expect 13 "No display is available" "viewer asked for X11 without a display" \
    "${headless[@]}" SDL_VIDEODRIVER=x11 "$VISTARO" grid.hgt texture.bmp

echo "$failures failure(s)"
((failures == 0))
