#!/bin/sh
# Branch stops on the overview (tests/e2e/world-map-branch.txt), over a copy of the campaign's
# kept save, slot 1 loaded from the title: the army stands on Lake Veil with the routes open. A
# journey to Port Elmar has three paths of equal cost; they part at the start, so the army waits
# there with one arrow per next point (two: up to Fort Calder, left to Ashford, the current
# path's lit). The pad turns the choice up and back left and the decide goes on; at Ashford the
# two paths left part again (up to Greywood, left to Thornfield), the pad chooses Greywood and
# the army goes on through it to the port. There the help button opens the select help over the
# map: the overlay mode runs until the help closes and gives the screen back to the scene mode
# (3). Frame 920 shows the two arrows on the lake (left lit), 1340 the two on Ashford (up lit
# after the choice), 1999 the army on the port, 2040 the help's text box over the map.
# usage: world-map-branch.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 2100 --verbose \
    --save "$work/save" --data "$data" --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 920,1340,1999,2040 > "$work/log" 2>&1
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
# The lit arrow is yellow, the other white.
check_frame 920 12 903 543 255 230 80 255 981 464 240 240 240 255
check_frame 1340 12 960 411 255 230 80 255 881 490 240 240 240 255
check_frame 1999 12 960 503 200 40 40 255
check_frame 2040 12 82 890 242 217 115 255 400 960 26 32 55 255 960 503 200 40 40 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
