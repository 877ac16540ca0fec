#!/bin/sh
# The encyclopedia from the world map (tests/e2e/encyclopedia-from-world-map.txt): after the
# sample battle the base-point menu's report entry (108) closes the map with exit code 9; the
# encyclopedia opens over scene kind 4 once its shared files are in, is built, runs its intro
# (states 2, 3, 6), pushes the top page and goes idle (11). Frame 1600 shows it: the frame, the
# front overlay's header plate and its front picture (once its file is in), the top page's panel
# and completion rows, and the command list. Right gives the top page the focus: the achievement
# overlay opens on the first completion row, Down moves to the second and the overlay switches
# to the item collection (frame 1670: its picture and a row icon); Left gives the command list
# the focus back and the overlay closes. The cancel in the
# command list leaves (states 5, 7), the controller goes and the world map opens again (exit
# code 9 back, its states to idle 10); frame 1999 shows the map. The WAV has the world map's
# music (349 Hz) and then the encyclopedia's (cue 23, 466 Hz at its level for half a second at least:
# how long it plays before the cancel depends on when its stream starts).
# usage: encyclopedia-from-world-map.sh kivo data input frame_pixel_check tone_check work
kivo=$1 data=$2 input=$3 check=$4 tone=$5 work=$6
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-creation --step-per-frame --draw-captured-only --frames 2130 --verbose --save "$work/save" \
    --data "$data" --input "$input" --battle-end-driver --audio-out "$work/run.wav" --screenshot "$work/shots" \
    --screenshot-frames 1730,1800,2129 > "$work/log" 2>&1
rc=$?
lines=$(sed -n '/world map: pop menu item 108/,$p' "$work/log" | grep -E "^kivo: (encyclopedia: (opens|built|state|page|leaving|closed|the command list|the top page|the achievement|the front picture|command 3[456])|world map: (pop menu item|state|the manager opens))" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: pop menu item 108|kivo: world map: state 16|kivo: world map: state 20|kivo: world map: state 19|kivo: encyclopedia: opens (shared files in: 0)|kivo: encyclopedia: the top page is set up (completion rows 3, counter 15 0)|kivo: encyclopedia: built: 10 pages, 7 commands|kivo: encyclopedia: state 2|kivo: encyclopedia: state 3|kivo: encyclopedia: state 6|kivo: encyclopedia: state 6: the top page opens|kivo: encyclopedia: page 1 pushed (depth 1)|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the front picture is in (64 x 16)|kivo: encyclopedia: command 34 (0)|kivo: encyclopedia: the achievement overlay shows mode 0 (Battle records)|kivo: encyclopedia: the top page is active on completion row 0|kivo: encyclopedia: command 36 (0)|kivo: encyclopedia: the achievement overlay shows mode 0 (Battle records)|kivo: encyclopedia: the top page's cursor is on completion row 1|kivo: encyclopedia: command 36 (1)|kivo: encyclopedia: the achievement overlay shows mode 1 (Item collection)|kivo: encyclopedia: command 35 (0)|kivo: encyclopedia: the command list is cancelled|kivo: encyclopedia: leaving|kivo: encyclopedia: state 5|kivo: encyclopedia: state 7|kivo: encyclopedia: state 7: the controller goes|kivo: encyclopedia: state 0|kivo: encyclopedia: closed|kivo: world map: state 2|kivo: world map: the manager opens (exit code 9, scene kind 2)|kivo: world map: state 4|kivo: world map: state 5|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the encyclopedia's way from and back to the world map"; ok=1; fi
# The top page's panel, the header plate, the command list's row, the front picture (a blue
# square of its checks) and the first completion row.
"$check" "$work/shots/frame-001730.png" 12 600 660 39 48 82 255 960 90 85 63 32 255 1500 335 25 34 72 255 \
    1495 175 60 120 200 255 590 615 63 78 119 255 || ok=1
# The achievement overlay in its item mode: the mode's (green) picture, a row icon, its panel.
"$check" "$work/shots/frame-001800.png" 12 700 620 60 180 80 255 684 693 250 230 90 255 1300 950 72 34 49 255 || ok=1
# The world map again: its land.
"$check" "$work/shots/frame-002129.png" 12 960 300 68 136 59 255 || ok=1
"$tone" "$work/run.wav" 48000 6 349:2:3000 466:0.5:3325 || ok=1
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
