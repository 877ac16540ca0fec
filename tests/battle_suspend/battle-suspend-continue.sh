#!/bin/sh
# A suspend save made in battle and Continue from the title, in two program runs over one save
# folder. The first (tests/e2e/battle-suspend.txt) saves from the battle's System list: its
# Options open the battle's suspend window (frame 1065, the question with "Yes" lit), a cancel
# closes it unsaved and gives the list back, Options open it again and a yes writes slot 101
# with the fortune ring's history (one moment, the current node 2) and the game goes to
# the title. The second (tests/e2e/battle-suspend-continue.txt) loads it: the battle resumes from
# the ring's latest moment (the hero's turn, as it was when saved: frame 400 shows him acting and
# the reinforcement that came after the battle's start waiting at the map's back edge) and
# the ring's tree opens on the moments from before the save, the same tree the battle showed
# (frame 590: the moment's cell with its kind icon and the placeholder under the cursor). The
# suspend data is gone once it is loaded.
# usage: battle-suspend-continue.sh kivo data save-input continue-input frame_pixel_check work
kivo=$1 data=$2 input1=$3 input2=$4 check=$5 work=$6
rm -rf "$work" && mkdir -p "$work/shots1" "$work/shots2" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 1400 --verbose \
    --save "$work/save" --data "$data" --input "$input1" --story-step 43 --screenshot "$work/shots1" \
    --screenshot-frames 1065 > "$work/log1" 2>&1
rc1=$?
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 600 --verbose --save "$work/save" \
    --data "$data" --input "$input2" --screenshot "$work/shots2" --screenshot-frames 400,590 > "$work/log2" 2>&1
rc2=$?
pattern="^(save/load: slot|battle menu: (command 44|the suspend-save)|fortune ring: (the history|the loaded|the tree opens|tree of)|scene: battle [0-9]+ resumes|kivo: the suspended battle|title: (menu shows|the loaded game))"
lines1=$(grep -E "$pattern" "$work/log1" | tr '\n' '|')
lines2=$(grep -E "$pattern" "$work/log2" | tr '\n' '|')
echo "$lines1" | tr '|' '\n'
echo "$lines2" | tr '|' '\n'
want1="title: menu shows new game, options, credits|battle menu: command 44 opens the battle's suspend-save window|battle menu: the suspend-save window closes (not saved)|battle menu: command 44 opens the battle's suspend-save window|fortune ring: the history is saved: 1 moments, current node 2|save/load: slot 101 saved (chapter 0, leader class 1 level 3, flag 1)|battle menu: the suspend-save window closes (saved)|"
want2="title: menu shows new game, continue, options, credits|title: the loaded game resumes in mode 1 (the battle)|fortune ring: the loaded game's history is read: 1 moments, current node 2|scene: battle 1 resumes from its suspend save (the ring's latest moment)|kivo: the suspended battle goes on from the ring's moment 2|fortune ring: the tree opens on node 2 (1 moments, rewound 0 times)|fortune ring: tree of 1 columns and 2 rows, cursor on (0, 1): (0,0 node 2 flags 0xB) (0,1 node 2 flags 0x16B)|"
ok=0
if [ $rc1 -ne 0 ] || [ $rc2 -ne 0 ]; then echo "a run ended with status $rc1 / $rc2"; ok=1; fi
if [ "$lines1" != "$want1" ]; then echo "the first run's lines are not the battle's suspend save"; ok=1; fi
if [ "$lines2" != "$want2" ]; then echo "the second run's lines are not the battle's resume"; ok=1; fi
# The resumed battle is the hero's turn, not the fresh battle's first (the second unit's).
first=$(sed -n '/the suspended battle goes on/,$p' "$work/log2" | grep -m1 '^hud: panel 0 shows unit')
if [ "$first" != "hud: panel 0 shows unit 0 at (3, 4) (mode 0, hit points 35 of 35)" ]; then
    echo "the resumed battle shows \"$first\" first"; ok=1
fi
if grep -q "command 42 is not available" "$work/log2"; then echo "the ring was refused after the resume"; ok=1; fi
"$check" "$work/shots1/frame-001065.png" 12 960 630 123 109 69 255 960 695 18 25 63 255 || ok=1
"$check" "$work/shots2/frame-000400.png" 12 960 535 60 90 201 255 1002 378 120 120 110 255 || ok=1
"$check" "$work/shots2/frame-000590.png" 12 420 390 90 160 255 255 480 580 185 181 164 255 || ok=1
if [ -n "$(find "$work/save" -name GAME-00000101.SAV)" ]; then echo "the suspend data was kept after its load"; ok=1; fi
rm -rf "$work"
exit $ok
