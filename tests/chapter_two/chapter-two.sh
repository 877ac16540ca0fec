#!/bin/sh
# The second chapter's battle through the sortie (tests/e2e/chapter-two.txt, --story-step 70): the
# world map after chapter one offers the ford's battle, whose sortie screen commits the recruit;
# the battle starts on the ford (its own map), whose scene lowers the bridge (its switch's part
# plays and its flag holds the step's condition), the imp before the recruit falls to the sword
# and leaves a chest, the recruit moves onto it and opens it, the battle is won, its result holds
# the chest's herb and the story goes back to the world map, in this order. Frame 1900 shows the
# ford's cool blue-green grass (the meadow's is warmer: more red than blue), frame 3450 the
# result's item window with the herb and frame 4290 the army's marker on the map again. The WAV
# holds each stretch's music: the world map's (349 Hz), the sortie screen's (370 Hz), the ford's
# own field music (247 Hz, started by the battle's scene) and the result's (523 Hz).
# usage: chapter-two.sh kivo data input frame_pixel_check peak_check work-dir
kivo=$1 data=$2 input=$3 check=$4 peak=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --story-step 70 --step-per-frame --draw-captured-only --frames 4300 --verbose \
    --save "$work/save" --data "$data" --input "$input" --audio-out "$work/run.wav" --screenshot "$work/shots" --screenshot-frames 1900,3450,4290 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "kivo: world map: (the overview event|event [0-9]+ starts)|kivo: sortie: (opening for|the screen (opens|is gone)|committed|battle [0-9]+.s entry data)|^bg: map \"map/ford.map\" built|^scene: chapter 1 scene 72 |^event: (map animation 1 plays|step 72 (advances|hands)|transition 6)|kivo: unit [0-9]+ (strikes|at \([0-9, ]*\):? (drops a chest|falls|move to)|opens the item list)|kivo: the drop item window opens|kivo: battle (over|result (item|over))|kivo: world map: (the manager opens|state 10$)" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="event: transition 6 applied|kivo: world map: the manager opens (exit code 0, scene kind 2)|kivo: world map: state 10|"
want="${want}kivo: world map: the overview event 72 is chosen|kivo: world map: event 72 starts on stage 72 (kind 0)|"
want="${want}kivo: sortie: opening for stage 7, battle 2|kivo: sortie: the screen opens for battle 2 with 1 units, limit 2, level mode 0|"
want="${want}kivo: sortie: committed (limit 2): 0=slot 0 order 1 cell (0,2)|kivo: sortie: battle 2's entry data 1001/5 is read ahead|kivo: sortie: the screen is gone with exit code 1|"
want="${want}bg: map \"map/ford.map\" built: 12x10 cells, 3 kinds, 1 meshes, 120 panels, 3 mesh textures, 2 parts, 1 colour animations|"
want="${want}scene: chapter 1 scene 72 entered (map 7, battle 1)|event: map animation 1 plays forwards (state 2)|event: step 72 advances: its condition (type 2) holds|event: step 72 hands over to the map|"
want="${want}kivo: unit 1 at (4, 4) drops a chest (drop item 0, 1 items)|kivo: unit 1 at (4, 4) falls (defeat kind 2)|kivo: unit 0 strikes unit 1 by 12: hit points 12 -> 0|"
want="${want}kivo: unit 0 at (3, 4): move to (4, 4)|kivo: the drop item window opens with 1 items on 1 pages (waiting for a button)|kivo: unit 0 opens the item list at (4, 4)|"
want="${want}kivo: battle over: the battle end is handed to the story (option 0)|kivo: battle result item 4 x1 (the army holds 1)|kivo: battle result over: handed back to the event flow|"
want="${want}event: transition 6 applied|kivo: world map: the manager opens (exit code 0, scene kind 2)|kivo: world map: state 10|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the second chapter's path"; ok=1; fi
# The world map it goes back to holds its six areas and the seven routes between them.
[ "$(grep -c "kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 19" "$work/log")" = 2 ] ||
    { echo "the world map did not open twice with its areas and routes"; ok=1; }
# The sortie's unit fights.
grep -q "kivo: battle set-up: sortie unit 0 (roster slot 0, order 1) on cell (3, 4)" "$work/log" || { echo "the sortie's unit did not join the battle"; ok=1; }
check_frame 1900 12 1300 700 67 140 95 255
check_frame 3450 12 636 376 90 200 90 255 1100 376 29 39 83 255
check_frame 4290 12 960 590 200 40 40 255
grep -q "kivo: sound: stream 0 plays file 400/14" "$work/log" || { echo "the ford's battle started no music of its own"; ok=1; }
# The music of each stretch (seconds are frames / 60): the world map, the sortie screen, the
# battle (twice: at its start and at the chest), the result.
for s in "5 8 349" "15 19 370" "26 30 247" "40 46 247" "53 57 523"; do
    set -- $s
    "$peak" "$work/run.wav" $1 $2 150 1000 3 $3 || ok=1
done
rm -rf "$work"
exit $ok
