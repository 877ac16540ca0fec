#!/bin/sh
# Organize in ordinary play over a copy of the campaign's save (tests/e2e/organize-from-campaign.txt):
# the loaded world map's lake menu opens the organize top over the seven units, the hero's detail
# and the equipment dialog of his main hand, whose equipped panel names the short sword the
# campaign put there. Frame 1110: the panel's sword picture (its blade and ground) and the first
# stroke of its name.
# usage: organize-from-campaign.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 campaign=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$campaign" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 1120 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1110 > "$work/log" 2>&1
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
save/load window: slot 1 loaded
kivo: world map: pop menu item 106
kivo: organize: the top opens in mode 0 over 7 units
kivo: unit detail: shows "Arlen" (roster slot 0, entry 0 of 7)
kivo: equipment select: opens for kind 0 slot 0 with 4 tabs and 3 candidates (3 1 2)
kivo: equipment select: the equipped panel shows id 1 (row 1)
MARKS
check_frame 1110 12 892 818 230 230 240 255 904 806 30 40 70 255 922 812 255 255 255 255
[ -n "$KEEP" ] || { [ $ok -eq 0 ] && rm -rf "$work"; }
exit $ok
