#!/bin/sh
# The story into an area map, over a copy of the campaign's kept save (slot 1 loaded from the
# title, the army on Lake Veil; tests/e2e/world-map-area-campaign.txt): the army travels past
# Ashford to Thornfield, whose arrival names step 49 (kind 2): its advance sets area 0's variable
# to its variant 1, the army's base point to the gate and the leave-area switch (row 1173), and
# the map changes to the area in place: states 6, 7, 8 and 9, the area pack 850/101 and the area
# set-up with the army on point 1. Frame 1071 shows the army's marker on the gate and matches the
# area's expected image (made with `imgdiff --scale FRAME 160x90 OUT --region ...`; regenerate it
# deliberately when the scene's drawing changes). Two journeys follow (the second passes point
# 3), each point's passing and arrival scripts run, and no day passes inside the area. The system
# menu saves the game into a new slot (2: a field event request: the save menu, its close, the
# fade back) and loads it back: the map leaves with the loaded game's exit code and opens on the
# area again, its set-up finding the area initialised (the army on the harbour, point 6) and
# running the arrival event check (script 13, no event). A click sends the army along the sea
# route to the chapel (point 7): the marker shows the ship's texture on the way and its own after
# arrival. A second click sends it on to the ruins (point 8), whose arrival script names event 10
# (step 51, kind 2): outcome 1 becomes command 5, the area changes (state 6) and its map is set
# up again (7, 8, 9) around the ruins. The ruins' base-point menu, opened by the pointer, takes a
# pointer click on its leave-area row (103, chosen, not closed); its question answered yes leaves
# with exit code 12 and the map opens again on the overview, where the army's fast journey takes
# it back along its road to Ashford (marker 17; a day passes) and the autosave runs with the
# map's scene behind its window: slot 0 is written with chapter 1. Frame 1252 shows the army's
# marker on the route to the market, 1332 on the market with the route behind it, 2932 the ship
# on the sea route, 3022 the army on the chapel, 4400 on Ashford on the overview.
# usage (title-load-autosave.txt beside the input):
#   world-map-area-story.sh kivo data campaign-save input frame_pixel_check imgdiff expected work
kivo=$1 data=$2 keep=$3 input=$4 check=$5 imgdiff=$6 expected=$7 work=$8
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 4420 --verbose \
    --save "$work/save" --data "$data" --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1071,1252,1332,2932,3022,4400 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: world map: (state|the manager|area|the area|the army|the passing|the arrival|the base-point|pop menu|the leave|the overview menu|a day|the autosave|the save|the load|arrival script|arrival outcome|point (8|12)'s event)|^save/load( window)?: slot" "$work/log")
echo "$lines"
want=$(cat <<'EOF'
save/load window: slot 1 loaded
kivo: world map: state 2
kivo: world map: the manager opens (exit code 0, scene kind 2)
kivo: world map: state 4
kivo: world map: state 5
kivo: world map: the overview menu opens
kivo: world map: state 21
kivo: world map: state 1
kivo: world map: state 10
kivo: world map: the army sets out from point 19 to point 12
kivo: world map: the passing script of point 19 gives 0 results
kivo: world map: the army passes point 17
kivo: world map: a day passes (day 10, month 2, day count 33)
kivo: world map: the arrival script of point 17 gives 0 results
kivo: world map: the passing script of point 17 gives 0 results
kivo: world map: the army reaches point 12, the journey is over
kivo: world map: a day passes (day 11, month 2, day count 34)
kivo: world map: the arrival script of point 12 gives 1 results
kivo: world map: point 12's event 49 gives outcome 1
kivo: world map: arrival outcome 1 becomes command 5
kivo: world map: state 6
kivo: world map: state 7
kivo: world map: state 8
kivo: world map: area pack 850/101: 11 entries, 9 minimap routes
kivo: world map: state 9
kivo: world map: area 0 (variant 1): 8 base points shown, 16 variant rows, army on 1
kivo: world map: the area map menu opens
kivo: world map: state 21
kivo: world map: state 1
kivo: world map: state 10
kivo: world map: the army sets out from point 1 to point 2
kivo: world map: the passing script of point 1 gives 0 results
kivo: world map: the army reaches point 2, the journey is over
kivo: world map: the arrival script of point 2 gives 0 results
kivo: world map: the army sets out from point 2 to point 6
kivo: world map: the passing script of point 2 gives 0 results
kivo: world map: the army passes point 3
kivo: world map: the arrival script of point 3 gives 0 results
kivo: world map: the passing script of point 3 gives 0 results
kivo: world map: the army reaches point 6, the journey is over
kivo: world map: the arrival script of point 6 gives 0 results
kivo: world map: state 15
kivo: world map: state 10
kivo: world map: pop menu item 36
kivo: world map: the save window opens
save/load: slot 2 saved (chapter 1, leader class 1 level 8, flag 0)
kivo: world map: the save window's field event is over
kivo: world map: state 15
kivo: world map: state 10
kivo: world map: pop menu item 36
kivo: world map: the load window opens
save/load window: slot 2 loaded
kivo: world map: the load window ends with 3 (done)
kivo: world map: state 16
kivo: world map: state 20
kivo: world map: state 19
kivo: world map: state 2
kivo: world map: the manager opens (exit code 0, scene kind 2)
kivo: world map: state 4
kivo: world map: state 5
kivo: world map: state 7
kivo: world map: state 8
kivo: world map: area pack 850/101: 11 entries, 9 minimap routes
kivo: world map: state 9
kivo: world map: area 0 (variant 1): 8 base points shown, 16 variant rows, army on 6
kivo: world map: arrival script 13 yields no event
kivo: world map: the area map menu opens
kivo: world map: state 21
kivo: world map: state 1
kivo: world map: state 10
kivo: world map: the army sets out from point 6 to point 7
kivo: world map: the passing script of point 6 gives 0 results
kivo: world map: the army reaches point 7, the journey is over
kivo: world map: the arrival script of point 7 gives 0 results
kivo: world map: the army sets out from point 7 to point 8
kivo: world map: the passing script of point 7 gives 0 results
kivo: world map: the army passes point 6
kivo: world map: the arrival script of point 6 gives 0 results
kivo: world map: the passing script of point 6 gives 0 results
kivo: world map: the army reaches point 8, the journey is over
kivo: world map: the arrival script of point 8 gives 1 results
kivo: world map: point 8's event 10 gives outcome 1
kivo: world map: arrival outcome 1 becomes command 5
kivo: world map: state 6
kivo: world map: state 7
kivo: world map: state 8
kivo: world map: area pack 850/101: 11 entries, 9 minimap routes
kivo: world map: state 9
kivo: world map: area 0 (variant 1): 8 base points shown, 16 variant rows, army on 8
kivo: world map: arrival script 13 yields no event
kivo: world map: the area map menu opens
kivo: world map: state 21
kivo: world map: state 1
kivo: world map: state 10
kivo: world map: the base-point menu of point 8 opens with 4 items
kivo: world map: pop menu item 103
kivo: world map: state 13
kivo: world map: the leave-area question ends with 0
kivo: world map: state 11
kivo: world map: state 16
kivo: world map: state 20
kivo: world map: state 19
kivo: world map: state 2
kivo: world map: the manager opens (exit code 0, scene kind 2)
kivo: world map: state 4
kivo: world map: state 5
kivo: world map: the overview menu opens
kivo: world map: state 21
kivo: world map: the army reaches point 17, the journey is over
kivo: world map: a day passes (day 12, month 2, day count 35)
kivo: world map: the save pictures' loader starts with type 3 (state 1)
kivo: world map: the autosave is prepared
kivo: world map: the autosave window opens
kivo: world map: state 22
save/load: slot 0 saved (chapter 1, leader class 1 level 8, flag 0)
kivo: world map: the autosave window is done
kivo: world map: state 1
kivo: world map: state 10
EOF
)
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the area's story path"; ok=1; fi
grep -q "^kivo: world map: event 49 is step 49, kind 2$" "$work/log" || { echo "Thornfield's arrival did not name step 49"; ok=1; }
grep -qE "^kivo: world map: world pack 800/0: 28 entries, 22 base points, 9 routes, camera record applied" "$work/log" ||
    { echo "the world pack's load is not logged"; ok=1; }
events=$(grep -E "^kivo: field event:" "$work/log" | tr '\n' '|')
[ "$events" = "kivo: field event: the save menu opens (argument 0)|kivo: field event: the save menu ends with 3|kivo: field event: kind 6 is over|" ] ||
    { echo "the save ran no field event request: $events"; ok=1; }
grep -q "^kivo: world map: the map's scene is drawn behind the save windows$" "$work/log" || { echo "no scene behind the autosave window"; ok=1; }
[ -n "$(find "$work/save" -name GAME-00000000.SAV)" ] || { echo "no autosave in slot 0"; ok=1; }
check_frame 1071 12 893 490 200 40 40 255
"$imgdiff" "$expected" "$work/shots/frame-001071.png" --region 0 0 1920 1080 --size 160x90 --tolerance 20 --share 0.98 ||
    { echo "the area's frame does not match its expected image"; ok=1; }
check_frame 1252 12 964 481 200 40 40 255
check_frame 1332 12 963 459 200 40 40 255 964 481 195 139 53 255
check_frame 2932 12 964 556 40 90 200 255
check_frame 3022 12 961 563 200 40 40 255
check_frame 4400 12 960 528 200 40 40 255
# The autosave read back from the title (title-load-autosave.txt): its row is the load window's
# first (frame 500: its mark) and the game resumes on the overview with the army on Ashford.
"$kivo" --skip-advertise --frames 940 --step-per-frame --draw-captured-only --verbose --save "$work/save" --data "$data" \
    --input "$(dirname "$input")/title-load-autosave.txt" --screenshot "$work/shots" --screenshot-frames 500 > "$work/load-log" 2>&1 \
    || { echo "the load run ended with status $?"; ok=1; }
lines=$(grep -E "^(save/load window: slot [0-9]+ loaded|title: the loaded game|kivo: world map: (overview with|state 10$))" "$work/load-log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="save/load window: slot 0 loaded|title: the loaded game resumes in mode 2 (the world map)|kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 17|kivo: world map: state 10|"
if [ "$lines" != "$want" ]; then echo "the autosave was not loaded back onto the world map"; ok=1; fi
check_frame 500 12 574 224 255 217 102 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
