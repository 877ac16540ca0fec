#!/bin/sh
# The world map from the campaign's kept save (tests/e2e/world-map-from-campaign.txt), over a
# copy of it: slot 1 loaded from the title, the guide's zoom out, the system menu, its save
# window and a drag of the map. Frame 890 shows the far map with the guide beside the pointer,
# the funds window above the system button, whose plate carries its "Menu" label (no blank box
# over the funds); frame 1010 the system menu with "Back to the army" whole; frame 1200 the save
# window over the map; frame 1480 the map again after the drag. The drag's press switches the
# drag mode on, which starts the shared pointer capture without a pane (value 0), and its
# release switches it off, which releases it. The overview's screens hold no battle light, further
# screen or shadow record, and the land draws in its own green.
# usage: world-map-from-campaign.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 1500 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 890,1010,1060-1067,1200,1480 \
    > "$work/out" 2> "$work/log"
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "the run ended with status $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" <<'MARKS' || ok=1
save/load window: slot 1 loaded
kivo: world map: screen 0's scene holds no battle light, no further screen draws and no shadow record is set
kivo: world map: state 10
kivo: world map: the guide decides command 484
kivo: world map: the camera zooms out
kivo: world map: the system menu opens
kivo: world map: pop menu item 36
kivo: world map: the save window opens
kivo: world map: the save window's field event is over
kivo: menu: the pointer capture starts (value 0, no pane)
kivo: world map: drag mode on
kivo: menu: the pointer capture is released
kivo: world map: drag mode off
MARKS
[ "$(grep -c '^kivo: menu: the pointer capture starts' "$work/log")" -eq 1 ] || { echo "the capture started more than once"; ok=1; }
# The funds label and the system button's label white on their plates, the button's plate.
check_frame 890 12 1495 830 255 255 255 255 1597 922 255 255 255 255 1570 905 43 55 94 255
# The last letter of "Back to the army" inside the menu.
check_frame 1010 12 1431 842 255 255 255 255 1381 842 255 255 255 255
# The land near the map's near edge and in its middle, after the drag.
check_frame 1480 12 1100 900 62 126 52 255 700 350 64 127 54 255
grep -q "reads back a picture last drawn on a frame that was not drawn" "$work/log" && { echo "a frame read back was not drawn"; ok=1; }
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
