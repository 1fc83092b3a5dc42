#!/usr/bin/env bash
# The packaging's check for which programs a build has, asked many times in
# a row on a real build folder, gives the same answer every time: a check
# that depends on how a pipe's two ends race gave a wrong one about one time
# in two.
#   build_lacks_is_steady.sh SOURCE_FOLDER BUILD_FOLDER
set -uo pipefail
source_folder=$1
build=$2
command -v ninja >/dev/null || { echo "SKIP: ninja is not installed"; exit 77; }
[[ -f "$build/build.ninja" ]] || { echo "SKIP: $build is no Ninja build"; exit 77; }

# The first target listed is asked for too: a search that stops there leaves
# the most of the list unread.
targets=$(ninja -C "$build" -t targets all)
first=${targets%%:*}

failures=0
for round in $(seq 200); do
  answer=$("$source_folder/scripts/build-lacks" "$build" "$first" landtweak no_such_program landsmith)
  code=$?
  if [[ $code != 1 || $answer != no_such_program ]]; then
    echo "FAIL: round $round: status $code, lacking '$answer' (expected 1 and no_such_program)"
    failures=$((failures + 1))
  fi
  if ! "$source_folder/scripts/build-lacks" "$build" "$first" landtweak landsmith >/dev/null; then
    echo "FAIL: round $round: a build with both programs was said to lack one"
    failures=$((failures + 1))
  fi
done
"$source_folder/scripts/build-lacks" "$source_folder" landtweak >/dev/null 2>&1
[[ $? == 2 ]] || { echo "FAIL: a folder that is no build was not refused with 2"; failures=$((failures + 1)); }
echo "$failures failure(s) in 200 rounds"
((failures == 0))
