#!/bin/sh
# The area map suspended (tests/e2e/worldmap-area-suspend.txt over --menu-sample worldmap-area):
# the guide's system entry opens the system menu, its suspend row (command 17) opens the
# suspend-save window, whose yes answer writes the suspend save (GAME-00000101.SAV) and closes
# the map towards the title (exit code 11, state 16 on). Frame 400 shows the suspend question.
# usage: worldmap-area-suspend.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --frames 450 --step-per-frame --draw-captured-only --verbose --save "$work/save" --data "$data" \
    --menu-sample worldmap-area --input "$input" --screenshot "$work/shots" --screenshot-frames 400 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: world map: (state 1[06]$|the guide decides|the system menu|pop menu|the suspend)" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: state 10|kivo: world map: the guide decides command 416|kivo: world map: the system menu opens|kivo: world map: state 10|kivo: world map: pop menu item 273|kivo: world map: the suspend-save window opens|kivo: world map: the suspend save is written: to the title|kivo: world map: state 16|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the suspend path"; ok=1; fi
[ -n "$(find "$work/save" -name GAME-00000101.SAV)" ] || { echo "no suspend save"; ok=1; }
# The question's yes row.
"$check" "$work/shots/frame-000400.png" 12 960 630 122 107 69 255 || ok=1
rm -rf "$work"
exit $ok
