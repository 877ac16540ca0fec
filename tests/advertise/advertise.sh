#!/bin/sh
# The advertise pages before the first title, without the skip the other runs take: in the
# second language the logo pages 2-4 and the last page show, each faded in and out, then the
# title menu. Frame 30 shows the first logo, frame 180 the last page's panel. A second run in
# language 2 with an empty save directory ends the pages with the first-start notice, answered
# "Yes" (tests/e2e/advertise-notice.txt); the options window opens (frame 300: its first tab,
# "Sound", gold) and is closed with cancel; its help line is let go, then the pages end and the
# title menu follows.
# usage: advertise.sh kivo data input frame_pixel_check work-dir
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
ok=0
"$kivo" --step-per-frame --draw-captured-only --frames 240 --verbose --save "$work/save" \
    --data "$data" --screenshot "$work/shots" --screenshot-frames 30,180 > "$work/log" 2>&1 || { echo "kivo ended with $?"; ok=1; }
lines=$(grep -E "^advertise: " "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="advertise: page 2 shows for 30 frames|advertise: page 3 shows for 30 frames|advertise: page 4 shows for 30 frames|advertise: the last page shows for 40 frames|advertise: finished|"
[ "$lines" = "$want" ] || { echo "the advertise lines differ from: $want" | tr '|' '\n'; ok=1; }
grep -q "^title: top menu shown" "$work/log" || { echo "the title menu did not follow the pages"; ok=1; }
# Entering the title clears the notice window's slots (no notice of an earlier game shows) and
# the army's unit graphics references.
grep -q "^title: the notice window's 4 slots are cleared" "$work/log" || { echo "the title left the notice slots"; ok=1; }
grep -q "^title: the army's unit pictures and unit graphics hold no references" "$work/log" || { echo "the title kept the army's graphics references"; ok=1; }
# The first logo (orange) and the last page's panel (near white) around its line of text.
check_frame 30 10 960 540 178 60 36 255 300 500 5 5 13 255
check_frame 180 10 700 400 230 230 235 255 300 200 5 5 13 255

"$kivo" --step-per-frame --draw-captured-only --frames 400 --verbose --language fr \
    --save "$work/save-first" --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 300 \
    > "$work/log-first" 2>&1 || { echo "kivo ended with $?"; ok=1; }
lines=$(grep -E "^advertise: (the|no|finished)" "$work/log-first" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="advertise: the last page shows for 40 frames|advertise: the first-start notice opens (language 2)|advertise: the first-start notice closed with 0|advertise: the options window opens|advertise: the options window is done|advertise: the help window is let go|advertise: finished|"
[ "$lines" = "$want" ] || { echo "the first-start lines differ from: $want" | tr '|' '\n'; ok=1; }
grep -q "^title: top menu shown" "$work/log-first" || { echo "the title menu did not follow the notice"; ok=1; }
check_frame 300 12 409 161 240 200 90 255
exit $ok
