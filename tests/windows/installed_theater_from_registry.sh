#!/usr/bin/env bash
# landtweak.exe without a terrain folder finds the installed theater through
# the simulator's registry key, in the 64-bit view and in the 32-bit one
# alone, written with Wine's own "reg add" into the test prefix.  The
# installation sits under a folder whose name has a space and a letter
# outside ASCII, so the wide-character paths are proven on the way.
#
#   installed_theater_from_registry.sh WINDOWS_BIN_DIR WORK_DIR
# Runs inside a Wine session (WINEPREFIX set); the key is removed again on
# every way out.
set -uo pipefail

bin=$1
work=$2
export LC_ALL=C.UTF-8  # arguments and paths reach Wine as UTF-8
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
wine_run() { timeout -k 5 300 wine "$@" </dev/null; }

key='HKLM\Software\Aerovane\Kestrel\4.0'
remove_keys() {
    local view
    for view in 32 64; do
        wine reg delete 'HKLM\Software\Aerovane' "/reg:$view" /f </dev/null >/dev/null 2>&1
    done
}
add_key() {  # VIEW BASE_DIR THEATER
    wine reg add "$key" /v baseDir /t REG_SZ /d "$2" "/reg:$1" /f </dev/null >/dev/null &&
        wine reg add "$key" /v curTheater /t REG_SZ /d "$3" "/reg:$1" /f </dev/null >/dev/null
}
trap remove_keys EXIT
remove_keys

# The installation: theater list, definition file and a one-segment theater.
base="$work/Games Zoë/Kestrel"
terrain="$base/terrdata/alpine/terrain"
mkdir -p "$base/terrdata/alpine"
printf '# Theaters of this installation\nterrdata/alpine.tdf\n' >"$base/theater.lst"
printf '; Theater definition\nname Alpine\nterraindir terrdata/alpine\n' >"$base/terrdata/alpine.tdf"
# The generator is a test tool with narrow paths: it writes under an ASCII
# name, and the theater is moved into place.
wine_run "$bin/make_theater.exe" "$work/generated" 1 >/dev/null || { echo "make_theater.exe failed"; exit 1; }
mv "$work/generated" "$terrain"
[[ -s $terrain/Theater.L0 ]] || { echo "make_theater.exe wrote no theater"; exit 1; }
windows_base="Z:${base//\//\\}"

# The reference: the same export with the terrain folder given.
mkdir -p "$work/given"
wine_run "$bin/landtweak.exe" -t '#2' "%$terrain" "*$work/given" >"$work/given.log" 2>&1 ||
    fail "the export with the terrain folder given failed: $(tail -n 3 "$work/given.log")"
[[ -s $work/given/TheaterL2.tga ]] || fail "the export with the terrain folder given wrote nothing"

# No key: the stated error.
wine_run "$bin/landtweak.exe" -t '#2' "*$work" >"$work/none.log" 2>&1
status=$?
[[ $status == 1 ]] || fail "without an installation the exit status is $status, not 1"
grep -q "TERRAINDIR was not specified and Kestrel doesn't seem to be installed." "$work/none.log" ||
    fail "without an installation: $(tail -n 3 "$work/none.log")"

for view in 64 32; do
    remove_keys
    add_key "$view" "$windows_base" Alpine || { fail "reg add failed in the $view-bit view"; continue; }
    out="$work/view-$view"
    mkdir -p "$out"
    wine_run "$bin/landtweak.exe" -t '#2' "*$out" >"$out.log" 2>&1
    status=$?
    [[ $status == 0 ]] || { fail "$view-bit view: exit status $status: $(tail -n 3 "$out.log")"; continue; }
    grep -q 'TERRAINDIR: ".*Games Zoë\\Kestrel\\terrdata\\alpine\\terrain"' "$out.log" ||
        fail "$view-bit view: the terrain folder printed is not the installed one: $(grep TERRAINDIR "$out.log")"
    cmp -s "$work/given/TheaterL2.tga" "$out/TheaterL2.tga" ||
        fail "$view-bit view: the export differs from the one with the terrain folder given"
done

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "the installed theater is found through the registry in both views, under a non-ASCII path"
