#!/bin/sh
# A suspend save from the world map and Continue from the title (tests/e2e/world-map-suspend.txt):
# after the sample battle the system menu's Suspend opens the suspend window, whose question
# (frame 1466, "Yes" lit) is answered yes; slot 101 is written with the story's chapter (1, from
# the first step's story stage) and the caller flag, and the game returns to the title. The title
# now lists Continue with its cursor on it (frame 1856); its notice (1916) and decide load slot
# 101, whose world-map part resumes the world map (mode 2) with the army on the point it was
# suspended on (frame 2365), and the suspend data is gone from the save directory.
# usage: world-map-suspend.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 2467 --verbose --save "$work/save" \
    --data "$data" --input "$input" --battle-end-driver --screenshot "$work/shots" \
    --screenshot-frames 1567,1957,2017,2466 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^(save/load: slot|kivo: world map: (the suspend|overview)|title: (menu shows|top menu sends|closing|the loaded game))" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="title: menu shows new game, options, credits|title: top menu sends command 5|title: top menu sends command 6|title: closing with exit mode 1|kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 17|kivo: world map: the suspend-save window opens|save/load: slot 101 saved (chapter 1, leader class 1 level 4, flag 1)|kivo: world map: the suspend save is written: to the title|title: menu shows new game, continue, options, credits, gallery|title: top menu sends command 9|title: closing with exit mode 3|title: the loaded game resumes in mode 2 (the world map)|kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 19|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the suspend and continue path"; ok=1; fi
check_frame 1567 12 960 630 124 108 69 255 960 447 34 41 83 255
check_frame 1957 12 132 534 141 128 91 255 132 470 27 39 81 255
check_frame 2017 12 960 450 255 255 255 255
check_frame 2466 12 960 580 200 40 40 255
if [ -n "$(find "$work/save" -name GAME-00000101.SAV)" ]; then echo "the suspend data was kept after its load"; ok=1; fi
rm -rf "$work"
exit $ok
