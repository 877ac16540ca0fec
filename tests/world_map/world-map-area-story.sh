#!/bin/sh
# The story into an area map (tests/e2e/world-map-area-story.txt): step 50's advance sets area 0's
# variable to its variant 1, the army's base point to the gate and the leave-area switch (row
# 1173); the world map opens on the area: states 7, 8 and 9, the area pack 850/101 and the area
# set-up with the army on point 1. Two journeys follow (the second passes point 3), each point's
# passing and arrival scripts run, and no day passes inside the area. The system menu saves the
# game into slot 1 (a field event request: the save menu, its close, the fade back) and loads it
# back: the map leaves with the loaded game's exit code and opens
# on the area again, its set-up finding the area initialised (the army on the harbour, point 6)
# and running the arrival event check (script 13, no event). A click sends the army along the
# sea route to the chapel (point 7): the marker shows the ship's texture on the way and its own
# after arrival. A second click sends it on to the ruins (point 8), whose arrival script names
# event 10 (step 51, kind 2): outcome 1 becomes command 5, the area changes (state 6) and its map
# is set up again (7, 8, 9) around the ruins. The ruins' base-point menu, opened by the pointer,
# takes a pointer click on its leave-area row (103, chosen, not closed); its question answered yes leaves with exit code 12 and
# the map opens again on the overview, where the army's fast journey takes it back to the lake
# (marker 19; a day passes) and the autosave runs with the map's scene behind its window: slot 0
# is written with chapter 1. Frame 499 shows the army's marker on the gate, 680 on the route to
# the market, 760 on the market with the route behind it, 2360 the ship on the sea route, 2450
# the army on the chapel, 3690 on the lake on the overview.
# usage (title-load-autosave.txt beside the input): world-map-area-story.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 3800 --verbose \
    --save "$work/save" --data "$data" --input "$input" --story-step 50 --screenshot "$work/shots" \
    --screenshot-frames 499,680,760,2360,2450,3690 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: world map: (state|the manager|area|the area|the army|the passing|the arrival|the base-point|pop menu|the leave|the overview menu|a day|the autosave|the save|the load|arrival script|arrival outcome|point 8's event)|^save/load( window)?: slot" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: state 2|kivo: world map: the manager opens (exit code 0, scene kind 2)|"
want="${want}kivo: world map: state 4|kivo: world map: state 5|kivo: world map: state 7|kivo: world map: state 8|"
want="${want}kivo: world map: area pack 850/101: 11 entries, 9 minimap routes|kivo: world map: state 9|"
want="${want}kivo: world map: area 0 (variant 1): 8 base points shown, 16 variant rows, army on 1|"
want="${want}kivo: world map: the area map menu opens|kivo: world map: state 21|kivo: world map: state 1|"
want="${want}kivo: world map: state 10|kivo: world map: the army sets out from point 1 to point 2|"
want="${want}kivo: world map: the passing script of point 1 gives 0 results|kivo: world map: the army reaches point 2, the journey is over|"
want="${want}kivo: world map: the arrival script of point 2 gives 0 results|kivo: world map: the army sets out from point 2 to point 6|"
want="${want}kivo: world map: the passing script of point 2 gives 0 results|kivo: world map: the army passes point 3|"
want="${want}kivo: world map: the arrival script of point 3 gives 0 results|kivo: world map: the passing script of point 3 gives 0 results|"
want="${want}kivo: world map: the army reaches point 6, the journey is over|kivo: world map: the arrival script of point 6 gives 0 results|"
want="${want}kivo: world map: state 15|kivo: world map: state 10|kivo: world map: pop menu item 36|"
want="${want}kivo: world map: the save window opens|save/load: slot 1 saved (chapter 1, leader class 0 level 0, flag 0)|"
want="${want}kivo: world map: the save window's field event is over|kivo: world map: state 15|kivo: world map: state 10|"
want="${want}kivo: world map: pop menu item 36|kivo: world map: the load window opens|save/load window: slot 1 loaded|"
want="${want}kivo: world map: the load window ends with 3 (done)|kivo: world map: state 16|kivo: world map: state 20|"
want="${want}kivo: world map: state 19|kivo: world map: state 2|kivo: world map: the manager opens (exit code 0, scene kind 2)|"
want="${want}kivo: world map: state 4|kivo: world map: state 5|kivo: world map: state 7|kivo: world map: state 8|"
want="${want}kivo: world map: area pack 850/101: 11 entries, 9 minimap routes|kivo: world map: state 9|"
want="${want}kivo: world map: area 0 (variant 1): 8 base points shown, 16 variant rows, army on 6|"
want="${want}kivo: world map: arrival script 13 yields no event|kivo: world map: the area map menu opens|"
want="${want}kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|kivo: world map: the army sets out from point 6 to point 7|"
want="${want}kivo: world map: the passing script of point 6 gives 0 results|kivo: world map: the army reaches point 7, the journey is over|"
want="${want}kivo: world map: the arrival script of point 7 gives 0 results|kivo: world map: the army sets out from point 7 to point 8|"
want="${want}kivo: world map: the passing script of point 7 gives 0 results|kivo: world map: the army passes point 6|"
want="${want}kivo: world map: the arrival script of point 6 gives 0 results|kivo: world map: the passing script of point 6 gives 0 results|"
want="${want}kivo: world map: the army reaches point 8, the journey is over|kivo: world map: the arrival script of point 8 gives 1 results|"
want="${want}kivo: world map: point 8's event 10 gives outcome 1|kivo: world map: arrival outcome 1 becomes command 5|"
want="${want}kivo: world map: state 6|kivo: world map: state 7|kivo: world map: state 8|kivo: world map: area pack 850/101: 11 entries, 9 minimap routes|"
want="${want}kivo: world map: state 9|kivo: world map: area 0 (variant 1): 8 base points shown, 16 variant rows, army on 8|"
want="${want}kivo: world map: arrival script 13 yields no event|kivo: world map: the area map menu opens|"
want="${want}kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|kivo: world map: the base-point menu of point 8 opens with 3 items|"
want="${want}kivo: world map: pop menu item 103|kivo: world map: state 13|kivo: world map: the leave-area question ends with 0|"
want="${want}kivo: world map: state 11|kivo: world map: state 16|kivo: world map: state 20|kivo: world map: state 19|"
want="${want}kivo: world map: state 2|kivo: world map: the manager opens (exit code 0, scene kind 2)|"
want="${want}kivo: world map: state 4|kivo: world map: state 5|kivo: world map: the overview menu opens|"
want="${want}kivo: world map: state 21|kivo: world map: the army reaches point 19, the journey is over|"
want="${want}kivo: world map: a day passes (day 2, month 1, day count 1)|kivo: world map: the save pictures' loader starts with type 3 (state 1)|"
want="${want}kivo: world map: the autosave is prepared|kivo: world map: the autosave window opens|"
want="${want}kivo: world map: state 22|save/load: slot 0 saved (chapter 1, leader class 0 level 0, flag 0)|"
want="${want}kivo: world map: the autosave window is done|kivo: world map: state 1|kivo: world map: state 10|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the area's story path"; ok=1; fi
grep -q "^event: the advance entry 5 of step 50 answers 0$" "$work/log" || { echo "step 50's advance did not run"; ok=1; }
events=$(grep -E "^kivo: field event:" "$work/log" | tr '\n' '|')
[ "$events" = "kivo: field event: the save menu opens (argument 0)|kivo: field event: the save menu ends with 3|kivo: field event: kind 6 is over|" ] ||
    { echo "the save ran no field event request: $events"; ok=1; }
grep -q "^kivo: world map: the map's scene is drawn behind the save windows$" "$work/log" || { echo "no scene behind the autosave window"; ok=1; }
[ -n "$(find "$work/save" -name GAME-00000000.SAV)" ] || { echo "no autosave in slot 0"; ok=1; }
check_frame 499 12 893 490 200 40 40 255
check_frame 680 12 964 481 200 40 40 255
check_frame 760 12 963 459 200 40 40 255 964 481 195 139 53 255
check_frame 2360 12 964 556 40 90 200 255
check_frame 2450 12 961 563 200 40 40 255
check_frame 3690 12 960 580 200 40 40 255
# The autosave read back from the title (title-load-autosave.txt): its row is the load window's
# first (frame 500: its mark; the cursor starts on slot 1, the last one used, and Up takes it
# there) and the game resumes on the overview with the army on the lake.
"$kivo" --skip-advertise --frames 940 --step-per-frame --draw-captured-only --verbose --save "$work/save" --data "$data" \
    --input "$(dirname "$input")/title-load-autosave.txt" --screenshot "$work/shots" --screenshot-frames 500 > "$work/load-log" 2>&1 \
    || { echo "the load run ended with status $?"; ok=1; }
lines=$(grep -E "^(save/load window: slot [0-9]+ loaded|title: the loaded game|kivo: world map: (overview with|state 10$))" "$work/load-log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="save/load window: slot 0 loaded|title: the loaded game resumes in mode 2 (the world map)|kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 19|kivo: world map: state 10|"
if [ "$lines" != "$want" ]; then echo "the autosave was not loaded back onto the world map"; ok=1; fi
check_frame 500 12 574 224 255 217 102 255
rm -rf "$work"
exit $ok
