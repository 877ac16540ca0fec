#!/bin/sh
# Branch stops on the overview (tests/e2e/world-map-branch.txt): step 52's advance puts the army
# on Lake Veil with the routes open. A journey to Port Elmar has three paths of equal cost; they
# part at the start, so the army waits there with one arrow per next point (two: up to Fort
# Calder, left to Ashford, the current path's lit). The pad turns the choice up and back left
# and the decide goes on; at Ashford the two paths left part again (up to Greywood, left to
# Thornfield), the pad chooses Greywood and the army goes on through it to the port. There the
# help button opens the select help over the map: the overlay mode runs until the help closes
# and gives the screen back to the scene mode (3). Frame 720 shows the two arrows on the lake
# (left lit), 1140 the two on Ashford (up lit after the choice), 1799 the army on the port,
# 1840 the help's text box over the map.
# usage: world-map-branch.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 1900 --verbose \
    --save "$work/save" --data "$data" --input "$input" --story-step 52 --screenshot "$work/shots" \
    --screenshot-frames 720,1140,1799,1840 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: world map: (overview with|a branch|the army|the branch)|^menu: select help: (opened|closed)|^kivo: game mode:" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 19|"
want="${want}kivo: world map: a branch at point 19 on 3 paths: arrows up to 9, left to 17; the lit arrow is left|"
want="${want}kivo: world map: the army sets out from point 19 to point 2|"
want="${want}kivo: world map: the branch choice turns up, towards point 9|"
want="${want}kivo: world map: the branch choice turns left, towards point 17|"
want="${want}kivo: world map: the army goes on from the branch at point 19 towards point 17|"
want="${want}kivo: world map: a branch at point 17 on 2 paths: arrows up to 5, left to 12; the lit arrow is left|"
want="${want}kivo: world map: the branch choice turns up, towards point 5|"
want="${want}kivo: world map: the army goes on from the branch at point 17 towards point 5|"
want="${want}kivo: world map: the army passes point 5|kivo: world map: the army reaches point 2, the journey is over|"
want="${want}menu: select help: opened|menu: select help: closed|kivo: game mode: the overlay gives the screen back to mode 3|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the branch stops"; ok=1; fi
grep -q "^event: the advance entry 6 of step 52 answers 0$" "$work/log" || { echo "step 52's advance did not run"; ok=1; }
# The lit arrow is yellow, the other white.
check_frame 720 12 903 543 255 230 80 255 981 464 240 240 240 255
check_frame 1140 12 960 411 255 230 80 255 881 490 240 240 240 255
check_frame 1799 12 960 503 200 40 40 255
check_frame 1840 12 82 890 242 217 115 255 400 960 26 32 55 255 960 503 200 40 40 255
rm -rf "$work"
exit $ok
