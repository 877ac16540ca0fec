#!/bin/sh
# The area map suspended, over a copy of the campaign's kept save
# (tests/e2e/worldmap-area-suspend.txt: slot 1 loaded from the title, the army sent from the lake
# to Thornfield, whose arrival takes it into area 0): the guide's system entry opens the system
# menu, its suspend row (command 17) opens the suspend-save window, whose yes answer writes the
# suspend save (GAME-00000101.SAV) and closes the map towards the title (exit code 11, state 16
# on). Frame 1322 shows the suspend question over the suspend row's help line.
# A second run from the title over that save directory (tests/e2e/worldmap-area-continue.txt)
# continues it: area 0's map opens again (states 7, 8 and 9, the minimap pack 850/101) with the
# army on the gate; the pad moves the cursor to the market and the decide press starts the
# journey: frame 655 shows the army on the route, frame 799 on the market, and the log shows the
# journey's start, the point reached and its arrival script (no result: outcome 0). The run
# writes config.ini with its eight keys.
# usage: worldmap-area-suspend.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --frames 1372 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1322 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: world map: (state 1[06]$|the guide decides|the system menu|pop menu|the suspend)" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: state 10|kivo: world map: state 10|kivo: world map: the guide decides command 416|kivo: world map: the system menu opens|kivo: world map: state 10|kivo: world map: pop menu item 273|kivo: world map: the suspend-save window opens|kivo: world map: the suspend save is written: to the title|kivo: world map: state 16|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the suspend path"; ok=1; fi
[ -n "$(find "$work/save" -name GAME-00000101.SAV)" ] || { echo "no suspend save"; ok=1; }
# The question's yes row; the help bar behind it keeps the suspend row's help, dimmed.
check_frame 1322 12 960 630 122 107 69 255 124 1018 128 128 128 255
# The suspend save continued from the title, and a journey in the area.
"$kivo" --skip-advertise --frames 800 --step-per-frame --draw-captured-only --verbose --save "$work/save" --data "$data" \
    --input "$(dirname "$input")/worldmap-area-continue.txt" --screenshot "$work/shots" --screenshot-frames 655,799 \
    > "$work/continue-log" 2>&1 || { echo "the continue run ended with status $?"; ok=1; }
lines=$(grep -E "^(title: the loaded game|kivo: world map: (state [789]$|area pack|area 0|the army|the arrival script))" "$work/continue-log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="title: the loaded game resumes in mode 2 (the world map)|kivo: world map: state 7|kivo: world map: state 8|kivo: world map: area pack 850/101: 11 entries, 9 minimap routes|kivo: world map: state 9|kivo: world map: area 0 (variant 1): 8 base points shown, 16 variant rows, army on 1|kivo: world map: the army sets out from point 1 to point 2|kivo: world map: the army reaches point 2, the journey is over|kivo: world map: the arrival script of point 2 gives 0 results|"
if [ "$lines" != "$want" ]; then echo "the continued area map is not the journey's path"; ok=1; fi
check_frame 655 12 952 489 200 40 40 255
check_frame 799 12 963 459 200 40 40 255 900 500 18 30 50 255
[ "$(grep -c '=' "$work/save/config.ini" 2>/dev/null)" = 8 ] || { echo "config.ini does not hold its eight keys"; ok=1; }
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
