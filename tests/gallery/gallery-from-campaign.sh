#!/bin/sh
# The gallery in ordinary play over a copy of the campaign's save: the lake's first arrival after
# the first battle opened it (system flag 101, kept in the system data), so the title lists
# "Gallery" without any start option (tests/e2e/gallery-from-campaign.txt). Frame 380: the
# gallery's list, its first row lit; frame 440: the first entry's picture, its first (red), fifth
# (teal) and last (white) bands across the screen.
# usage: gallery-from-campaign.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 campaign=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$campaign" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 600 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 380,440 > "$work/log" 2>&1
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
title: menu shows new game, load, options, credits, gallery
gallery: 4 entries
gallery: entry 0 shows picture 0
gallery: back to the list
gallery: closed
title: menu shows new game, load, options, credits, gallery
MARKS
check_frame 380 12 960 300 138 122 79 255 960 390 21 25 56 255
check_frame 440 12 100 540 200 40 40 255 1000 540 40 160 190 255 1800 540 230 230 230 255
[ -n "$KEEP" ] || { [ $ok -eq 0 ] && rm -rf "$work"; }
exit $ok
