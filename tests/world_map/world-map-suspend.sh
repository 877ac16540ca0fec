#!/bin/sh
# A suspend save from the world map and Continue from the title (tests/e2e/world-map-suspend.txt),
# over a copy of the campaign's kept save, slot 1 loaded from the title: the system menu's Suspend
# opens the suspend window, whose question (frame 980, "Yes" lit) is answered yes; slot 101 is
# written with the story's chapter and the caller flag, and the game returns to the title. The
# title now lists Continue, below Load, with its cursor on it (frame 1370); its notice (1430) and
# decide load slot 101, whose world-map part resumes the world map (mode 2) with the army on the
# point it was suspended on (frame 1880), and the suspend data is gone from the save directory.
# usage: world-map-suspend.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 1881 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 980,1370,1430,1880 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^(save/load: slot|kivo: world map: (the suspend|overview)|title: (menu shows|top menu sends|closing|the loaded game))" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="title: menu shows new game, load, options, credits, gallery|title: top menu sends command 14|title: top menu sends command 9|title: closing with exit mode 3|"
want="${want}title: the loaded game resumes in mode 2 (the world map)|kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 19|"
want="${want}kivo: world map: the suspend-save window opens|save/load: slot 101 saved (chapter 1, leader class 1 level 8, flag 1)|kivo: world map: the suspend save is written: to the title|"
want="${want}title: menu shows new game, load, continue, options, credits, gallery|title: top menu sends command 9|title: closing with exit mode 3|"
want="${want}title: the loaded game resumes in mode 2 (the world map)|kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 19|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the suspend and continue path"; ok=1; fi
check_frame 980 12 960 630 124 108 69 255 960 447 34 41 83 255
check_frame 1370 12 132 598 141 128 91 255 132 534 27 38 81 255
check_frame 1430 12 960 450 255 255 255 255
check_frame 1880 12 960 580 200 40 40 255
if [ -n "$(find "$work/save" -name GAME-00000101.SAV)" ]; then echo "the suspend data was kept after its load"; ok=1; fi
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
