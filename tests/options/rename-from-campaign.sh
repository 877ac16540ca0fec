#!/bin/sh
# The player's name changed in ordinary play over a copy of the campaign's save: its ford battle
# set system flag 102, so the options' page 6 offers "Change name"
# (tests/e2e/rename-from-campaign.txt). The question names the typed name through the entry's
# text variable, the name is kept and the system data saved, and page 6 then drops the rename
# row. Frame 590: the name window's body opaque over the options, and the software keyboard's
# tray, the V key's cap and letter; frame 670: the question over it, its lit first answer
# lettered "Yes" (the confirm label table's, not the constant of the same row).
# usage: rename-from-campaign.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 campaign=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$campaign" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 1040 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 590,670 > "$work/log" 2>&1
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
options: page 6 shown with 2 rows
name entry: asks "Choose a name for the player."
name entry: typing ended with "Mira" (04/12)
name entry: asks "Use "Mira" as the player's name?"
name entry: "Mira" kept
name entry: closed
options: the player is now named "Mira"
options: window closed; the system data is to be saved
save/load: system data saved
options: page 6 shown with 1 rows
MARKS
check_frame 590 12 1000 330 9 11 34 255 960 620 80 80 80 255 960 870 112 112 112 255 960 900 240 240 240 255
check_frame 670 12 943 630 255 255 255 255 960 630 124 111 77 255
[ -n "$KEEP" ] || { [ $ok -eq 0 ] && rm -rf "$work"; }
exit $ok
