#!/bin/sh
# The third text language: a run in Korean (language 7) reads its text pack (4000/7) and its font
# package (600/27), whose Hangul outline font the layouts' sans face and the bitmap font fall back
# on. Frame 199 shows the title (its top menu's lit row) under the panes sample's window, whose
# caption is the pack's SAMPLE_PANES_CAPTION: the red "빨강" and the white "깃발" where the
# English caption's letters leave the window's ground. A second run plays a new game in Korean to
# the opening scene's first line (the presses of chapter-one.txt): frame 500 shows the hero's
# line and his name plate in Hangul (the line white, the name dark in its glow) where the English
# line and plate leave their ground.
# usage: korean-title.sh kivo data frame_pixel_check work chapter-one-input
kivo=$1 data=$2 check=$3 work=$4 input=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --language ko --frames 200 --step-per-frame --draw-captured-only --verbose \
    --save "$work/save" --data "$data" --screenshot "$work/shots" --screenshot-frames 199 --menu-sample panes \
    > "$work/log" 2>&1
rc=$?
grep -E "^kivo: (text language|read system text|font package|game data texture packs|menu sample: panes caption)" "$work/log"
ok=0
[ $rc -eq 0 ] || { echo "the run ended with status $rc"; ok=1; }
for line in "kivo: text language 7 (ko)" "kivo: read system text 4000/7" \
    "kivo: font package: slot 1 (sample_sans) falls back on slot 2 (sample_hangul)" \
    "kivo: menu sample: panes caption has 1 laid-out line(s)"; do
    grep -qxF "$line" "$work/log" || { echo "missing: $line"; ok=1; }
done
grep -qE "^kivo: font package 600/27 \([0-9]+ bytes\) read: 6 fonts in slots 0,1,2,3,4,5, 3 bitmap fonts$" "$work/log" ||
    { echo "the Korean font package was not read"; ok=1; }
grep -q "language 7's sheet in slot 26" "$work/log" || { echo "no Korean sheet"; ok=1; }
check_frame 199 12 120 470 101 114 133 255 1017 656 253 60 60 255 1089 644 255 255 255 255
"$kivo" --skip-advertise --language ko --skip-creation --frames 505 --step-per-frame --draw-captured-only --verbose \
    --save "$work/save-scene" --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 500 \
    > "$work/log-scene" 2>&1 || { echo "the scene run failed"; ok=1; }
grep -q "^event: speech channel 0 shows text 3 page 0 for actor 0" "$work/log-scene" || { echo "the hero's line did not show"; ok=1; }
check_frame 500 12 427 603 255 255 255 255 205 849 64 51 26 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
