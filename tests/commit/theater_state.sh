# Sourced by the commit tests: the state of a theater, to tell old from new.
#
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
