#!/bin/sh
# Plays a screen's script on the offscreen backend (the real fonts, the stand-ins' screens) at the
# three screen sizes the game is checked at, and asks `dump layout` for every visible label's place:
# the run fails, naming the labels, when one leaves its box or frame or overlaps what is not its own.
#   check_layout.sh ZARNAVO SCRIPT WORKDIR
# A line "# options: ..." in the script gives the program more options (`--test-ads no-fill`).
set -u
program=$1
script=$2
work=$3
name=$(basename "$script" .txt)
options=$(sed -n 's/^# options: //p' "$script")
mkdir -p "$work"
status=0
# A phone of the design's size, a common 1080p one and a tall one whose safe area leaves out a notch
# at the top (141 pixels) and the home bar at the bottom (102).
for screen in "640x1136" "1080x1920 dpi 420" "1170x2532 safe 0,102,1170,2289 dpi 460"; do
    size=${screen%% *}
    lines="$work/$name.$size.txt"
    { echo "screen $screen"; cat "$script"; echo "dump layout"; } > "$lines"
    # shellcheck disable=SC2086 # the options are words
    if ! "$program" --screenshot "$work/$name.$size.png" $options --script "$lines" > "$work/$name.$size.json"; then
        echo "$name at $size: labels out of place (the picture is $work/$name.$size.png):"
        grep -v '"faults":\[\]' "$work/$name.$size.json" | grep '"faults"'
        status=1
    fi
done
exit $status
