#!/bin/sh
# The encyclopedia from the world map (tests/e2e/encyclopedia-from-world-map.txt): after the
# sample battle the base-point menu's report entry (108) closes the map with exit code 9; the
# encyclopedia opens over scene kind 4 once its shared files are in, is built, runs its intro
# (states 2, 3, 6), pushes the top page and goes idle (11). Frame 1600 shows it: the frame, the
# front overlay's header plate, the top page's panel and the command list. The cancel in the
# command list leaves (states 5, 7), the controller goes and the world map opens again (exit
# code 9 back, its states to idle 10); frame 1999 shows the map. The WAV has the world map's
# music (349 Hz) and then the encyclopedia's (cue 23, 466 Hz at its level for half a second at least:
# how long it plays before the cancel depends on when its stream starts).
# usage: encyclopedia-from-world-map.sh kivo data input frame_pixel_check tone_check work
kivo=$1 data=$2 input=$3 check=$4 tone=$5 work=$6
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-creation --step-per-frame --draw-captured-only --frames 2000 --verbose --save "$work/save" \
    --data "$data" --input "$input" --battle-end-driver --audio-out "$work/run.wav" --screenshot "$work/shots" \
    --screenshot-frames 1600,1999 > "$work/log" 2>&1
rc=$?
lines=$(sed -n '/world map: pop menu item 108/,$p' "$work/log" | grep -E "^kivo: (encyclopedia: (opens|built|state|page|leaving|closed|the command list)|world map: (pop menu item|state|the manager opens))" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: pop menu item 108|kivo: world map: state 16|kivo: world map: state 20|kivo: world map: state 19|kivo: encyclopedia: opens (shared files in: 0)|kivo: encyclopedia: built: 10 pages, 7 commands|kivo: encyclopedia: state 2|kivo: encyclopedia: state 3|kivo: encyclopedia: state 6|kivo: encyclopedia: state 6: the top page opens|kivo: encyclopedia: page 1 pushed (depth 1)|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the command list is cancelled|kivo: encyclopedia: leaving|kivo: encyclopedia: state 5|kivo: encyclopedia: state 7|kivo: encyclopedia: state 7: the controller goes|kivo: encyclopedia: state 0|kivo: encyclopedia: closed|kivo: world map: state 2|kivo: world map: the manager opens (exit code 9, scene kind 2)|kivo: world map: state 4|kivo: world map: state 5|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the encyclopedia's way from and back to the world map"; ok=1; fi
# The top page's panel, the header plate and the command list's row.
"$check" "$work/shots/frame-001600.png" 12 300 600 39 48 82 255 960 90 85 63 32 255 1500 335 25 34 72 255 || ok=1
# The world map again: its land.
"$check" "$work/shots/frame-001999.png" 12 960 300 68 136 59 255 || ok=1
"$tone" "$work/run.wav" 48000 6 349:2:3000 466:0.5:3325 || ok=1
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
