#!/bin/sh
# The area map left for a stage, over a copy of the campaign's kept save
# (tests/e2e/worldmap-area-stage.txt: slot 1 loaded from the title, the army sent from the lake to
# Thornfield, whose arrival takes it into area 0): the army travels from the gate to the old well
# (point 5), whose arrival script names the story's step 80.
# Its kind (0) names no event, so the map is ready for the stage (outcome 3, command 4): the
# event scene's map preview is stopped, the map closes, and state 16 waits for the stop's end
# before it lets go of its objects (states 16, 20, 19). The manager's exit then starts the stage
# (scene kind 1, chapter 1, stage 80); the event flow takes the picked step (80) as its next
# step and enters it (its scene has no script of its own), and the story goes on to step 81,
# whose transition opens the world map again.
# usage: worldmap-area-stage.sh kivo data campaign-save input work
kivo=$1 data=$2 keep=$3 input=$4 work=$5
rm -rf "$work" && mkdir -p "$work" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --frames 1500 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --input "$input" > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (world map: (state (1[0-9]?|2[0-2]?)$|the army (sets out|reaches)|the arrival script|point [0-9]+'s event|arrival outcome|the map preview)|event: the map preview|scene: the stage starts)" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
# The campaign's map and the journey into the area (states 6-9 are not listed).
want="kivo: world map: state 2|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|"
want="${want}kivo: world map: the army sets out from point 19 to point 12|kivo: world map: the arrival script of point 17 gives 0 results|"
want="${want}kivo: world map: the army reaches point 12, the journey is over|kivo: world map: the arrival script of point 12 gives 1 results|"
want="${want}kivo: world map: point 12's event 49 gives outcome 1|kivo: world map: arrival outcome 1 becomes command 5|"
want="${want}kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|"
want="${want}kivo: world map: the army sets out from point 1 to point 5|kivo: world map: the army reaches point 5, the journey is over|"
want="${want}kivo: world map: the arrival script of point 5 gives 1 results|kivo: world map: point 5's event 80 gives outcome 3|"
want="${want}kivo: world map: arrival outcome 3 becomes command 4|kivo: event: the map preview is stopped (mode 0)|"
want="${want}kivo: world map: state 16|kivo: world map: the map preview's stop is over|"
want="${want}kivo: world map: state 20|kivo: world map: state 19|kivo: scene: the stage starts (chapter 1, stage 80)|"
# The story goes on from the picked step, and back to the world map.
want="${want}kivo: world map: state 2|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the way to the stage"; ok=1; fi
# The stage start hands the pick to the event flow, which enters step 80.
steps=$(grep -E "^(event: the stage start takes|scene: chapter [0-9]+ scene [0-9]+ entered|event: step [0-9]+ starts)" "$work/log" | tr '\n' '|')
echo "$steps" | tr '|' '\n'
wsteps="event: the stage start takes step 80 (chapter 1)|scene: chapter 1 scene 80 entered (map 2, battle 0)|"
wsteps="${wsteps}event: step 80 starts without a script|scene: chapter 1 scene 81 entered (map 2, battle 0)|"
wsteps="${wsteps}event: step 81 starts without a script (fading in)|"
if [ "$steps" != "$wsteps" ]; then echo "the picked step was not the one entered"; ok=1; fi
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
