#!/bin/sh
# The equipment dialog's list scrolls in ordinary play, over a copy of the campaign's save
# (tests/e2e/organize-list-scroll.txt): the gravel chief's battle start hands the army ten swords,
# and the sortie's organize opens the hero's main-hand dialog on thirteen candidates.
#   Frame 1740 (rows 3-12 of 14): rows hidden at both ends, so both ends shaded; the type-2
#   bar's thumb in the middle of its track; the equipped panel's sword.
#   Frame 1880 (rows 5-14): the thumb at the track's end.
#   Frame 2000 (rows 1-10): only the bottom end fades, the thumb at the top.
# usage: organize-list-scroll.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 campaign=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$campaign" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 2010 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1740,1880,2000 > "$work/log" 2>&1
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
save/load window: slot 1 loaded
event: flag script gives item 20 (1 held)
event: flag script gives item 29 (1 held)
kivo: world map: event 96 starts on stage 96 (kind 0)
kivo: sortie: opening for stage 19, battle 19
kivo: equipment select: opens for kind 0 slot 0 with 4 tabs and 13 candidates (3 20 21 22 23 24 25 26 27 28 29 1 2)
kivo: equipment select: cursor on row 11 (id 1)
kivo: equipment select: the scroll bar shows rows 3-12 of 14
kivo: equipment select: cursor on row 13 (id 0)
kivo: equipment select: the scroll bar shows rows 5-14 of 14
kivo: equipment select: cursor on row 0 (id 3)
kivo: equipment select: the scroll bar shows rows 1-10 of 14
kivo: equipment select: cursor on row 1 (id 20)
MARKS
# Frame 1740: the top row's ground under both shades (the end's sprite and the fade of the rows
# hidden above), a middle row's ground, the thumb and the track above it, the equipped panel's
# sword picture and name. Frame 2000: the top row under the end's sprite only (lighter), the
# bottom row under both, the thumb at the top.
check_frame 1740 2 1180 160 28 37 80 255 1180 300 36 46 97 255 1296 300 242 204 89 255 1296 160 24 30 74 255
check_frame 1740 12 892 818 230 230 240 255 904 806 30 40 70 255 922 812 255 255 255 255
check_frame 1880 3 1296 300 24 30 74 255 1296 600 242 204 89 255
check_frame 2000 2 1180 160 32 42 89 255 1180 700 24 32 68 255 1296 160 242 204 89 255 1296 600 24 29 72 255
[ -n "$KEEP" ] || { [ $ok -eq 0 ] && rm -rf "$work"; }
exit $ok
