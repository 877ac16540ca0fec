#!/bin/sh
# The world map after the sample battle (tests/e2e/world-map-after-battle.txt): once the battle
# result hands back, the scene kind becomes 2 and the manager goes 2 -> 4 -> 5 (the world pack
# loads, the objects are made) -> 21 -> 1 -> 10, the overview lists its six areas and shows its
# seven routes (open since the story's first step began) with the army on base point 17, the
# overview menu opens and names the army's point, and cue 7 starts on stream slot 0. Frame 699
# shows the overview: the sky, the base points, the routes, the army's figure (its red body) on
# its point and the cursor marker (white) beside it, the status parts (top left), the calendar
# with the progress record's date (top right), the point's name and its help line, and matches its
# expected image (made with `imgdiff --scale FRAME 160x90 OUT`). The decide press opens the
# base-point menu of point 17 (frame 730: its first row lit under the army); cancel closes it.
# Once the pointer is used (frame 759) the cursor window is in pointer mode, the marker and the
# help line are gone, and the guide panel opens with its six overview entries, offering the zoom
# out (frame 799 shows its rows at the pointer). A click on that row zooms the camera out; 30
# frames later (864) the far icons show, the army in the middle, and the entry has become the
# zoom in. The WAV holds the world-map music (stream 7, a 349 Hz tone).
# usage: world-map-after-battle.sh kivo data input frame_pixel_check imgdiff tone_check expected work
kivo=$1 data=$2 input=$3 check=$4 imgdiff=$5 tone=$6 expected=$7 work=$8
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-creation --step-per-frame --draw-captured-only --frames 1000 --verbose --save "$work/save" \
    --data "$data" --input "$input" --battle-end-driver --audio-out "$work/run.wav" --screenshot "$work/shots" \
    --screenshot-frames 699,730,759,799,864 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (battle result over|world map: (state|the manager|world pack|overview|the overview menu|point|the base-point menu|cue|the guide|the camera))" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: battle result over: handed back to the event flow|kivo: world map: state 2|kivo: world map: the manager opens (exit code 0, scene kind 2)|kivo: world map: state 4|kivo: world map: state 5|kivo: world map: world pack 800/0: 27 entries, 21 base points, 8 routes, camera record applied, sky ffe0a040 to fff0e0c8|kivo: world map: overview with 6 areas and 7 routes (flag scripts ready), army on base point 17|kivo: world map: the overview menu opens|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|kivo: world map: point 17 is \"Ashford\" (The army's camp, with a market by the walls.)|kivo: world map: the base-point menu of point 17 opens with 3 items|kivo: world map: cue 7 starts on stream slot 0|kivo: world map: the guide opens with 6 entries, zoom entry 484|kivo: world map: the camera zooms out|kivo: world map: state 14|kivo: world map: state 10|kivo: world map: the guide's zoom entry becomes 418|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the world map's path"; ok=1; fi
"$check" "$work/shots/frame-000699.png" 12 960 528 200 40 40 255 1018 506 255 255 255 255 1000 510 233 188 88 255 1000 100 76 162 219 255 \
    1700 60 22 36 69 255 200 150 19 30 57 255 1000 1020 41 50 76 255 || ok=1
"$imgdiff" "$expected" "$work/shots/frame-000699.png" --size 160x90 --tolerance 8 --share 0.99 || ok=1
# The base-point menu's lit first row, and the row under it.
"$check" "$work/shots/frame-000730.png" 12 1060 560 107 101 87 255 1060 640 26 34 72 255 || ok=1
# Pointer mode: where the marker was the sky shows, the menu and the help line are gone.
"$check" "$work/shots/frame-000759.png" 12 1018 506 128 190 232 255 960 528 200 40 40 255 1060 560 233 188 88 255 \
    1000 1020 175 200 219 255 || ok=1
"$check" "$work/shots/frame-000799.png" 12 1700 560 35 47 86 255 1700 380 39 54 100 255 || ok=1
# Zoomed out: a far icon, the army in the middle of the smaller map.
"$check" "$work/shots/frame-000864.png" 12 604 357 140 140 150 255 960 655 200 40 40 255 || ok=1
"$tone" "$work/run.wav" 48000 6 349:2:3360 || ok=1
rm -rf "$work"
exit $ok
