#!/bin/sh
# The knoll's event in ordinary play (tests/e2e/knoll.txt), from the title over a copy of the
# campaign's save: slot 1 is loaded, and at the lake the overview offers event 30 now that the
# ford's bridge is down; starting it hands the army a throwing knife (keyed entry 33). The sortie
# screen (stage 3, battle 3) opens the organize screens on the hero, where the knife goes into his
# off hand, and sends him to the knoll (entry file 6), where step 33 turns the knoll to dusk: the
# ambience's change blends the map's environment into the dusk record over 60 frames while the
# map overlay pulses (frames 2100, 2130 and 2165: the sky blends, the overlay brightens the grass
# at the pulse's top and is gone at its ends, and the marker's gold ring on the ground stays as it
# is). Step 33 goes on into step 30: the second spark flies from the hero at the imp, the knoll's
# spark plays at the imp's cell, the imp's stone lands on the hero and its binding (status 5)
# holds him; once the spark is let go the map's background blend rises and falls over 20 frames
# each (frame 2346: the dusk sky duller at the blend's top), and the field's staged clear takes
# the two imps; step 30's advance runs keyed entry
# 4, and step 31 changes the map to the meadow inside the scene, where the meadow's set-up
# collects its map entries, an imp of the entry file's stage-change group joins, and the world
# map's music is named (cue 7). The scene hands the battle back. At the hero's turn his actions
# offer the sword and the knife; the knife's aim draws its arc of 129 points (frame 2970: the arc
# white over the dusk sky and over the grass, beside them sky and grass); the aim cancelled, the
# sub panel comes back on the knife, and from the command panel his turn ends with the wait. He waits
# while the imp strikes him; his own turn end at 25 of 70 hit points enters step 41, whose imp
# speaks (the actors then take their stances again) and, as no replay, ends the battle as a
# retreat through the result, and its transition opens the world
# map at the lake. Frame 2230 shows the knoll at dusk under step 33's scene with no battle HUD
# over it (sky where the cell panel and the help line stand in the battle), frame 2430 the meadow
# under step 31's scene, still at dusk, with no HUD, frame 3370 the battle's HUD on the meadow
# after the hero's turn, frame 5450 the imp's balloon with its whole name plate and the dusk sky
# where the panel and the help line stood, frame 5680 the result's banner with no HUD, frame 6130
# the world map with grass where the battle's cell panel stood. On the world map the notice of
# the public entry that entry 4 opened names it. The knoll's scene over (entry 4 marks it), the
# overview names the meadow's battle (event 40, story step 40) instead: through the sortie
# screen (stage 4, battle 1) the hero goes to the meadow, where step 40 readies the battle; his
# first turn's end names step 41 by the stage's case 9, whose imp speaks and ends the battle as a
# retreat, and the world map opens at the lake again (frames 7000: the battle's HUD, 7250: the
# imp's balloon with its name plate and no HUD, 7450: the result's banner with no HUD, 8350: the
# world map).
# usage: knoll.sh kivo data campaign-save input frame_pixel_check work-dir
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 8400 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 2100,2130,2165,2230,2346,2430,2970,3370,5450,5680,6130,7000,7250,7450,8350 > "$work/log" 2>&1
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
save/load window: slot 1 loaded
kivo: world map: the overview event 30 is chosen
event: flag script gives item 7 (1 held)
kivo: world map: event 30 starts on stage 33 (kind 0)
kivo: sortie: opening for stage 3, battle 3
kivo: equipment select: opens for kind 0 slot 1 with 5 tabs and 4 candidates (3 7 1 2)
kivo: equipment select: puts 7 into slot 1 (result 0x80)
kivo: sortie: the organize screen has closed: the screen opens again
kivo: sortie: committed (limit 3): 0=slot 0 order 1 cell (0,2)
kivo: battle set-up: sortie unit 0 (roster slot 0, order 1) on cell (3, 4)
scene: chapter 1 scene 33 entered (map 3, battle 3)
event: step 33 runs its script (240 bytes)
event: the map-object layer (type 0) goes to variant 1 over 60 frames
bg: layer 0's environment blends from record 1 to record 3 (ambience level 1) over 60 frames, the overlay pulsing
bg: map overlay over 288 cells at alpha 255 (frame 30 of the transition)
bg: layer 0's environment reaches record 3 after 60 frames
event: story goes on to step 30
scene: chapter 1 scene 30 entered (map 3, battle 3)
event: step 30 runs its script (432 bytes)
event: the effect of slot 2 plays from actor handle 0 on 1 target(s)
event: the effect of slot 1 plays at cell (8, 6)
event: actor 1 throws at actor 0 on (3, 4)
event: the scene projectile is in state 4
battle: the scene has unit 1 perform action 4 towards (3, 4), sure to hit
event: the map background's blend goes up over 20 frames
kivo: unit slot 0 shows status 5
event: the map background's blend goes down over 20 frames
event: the scene clear starts (mode 2, 2 to clear, 60 frames apart)
kivo: unit 1 at (8, 6) falls (defeat kind 7)
kivo: unit 2 at (6, 4) falls (defeat kind 7)
event: flag script sets unit 1's tag to 2 (its member, its battle unit)
event: flag script sets unit 1's script byte to 3
event: the advance entry 4 of step 30 answers 1
event: story goes on to step 31
scene: chapter 1 scene 31 entered (map 3, battle 3)
event: step 31 runs its script (304 bytes)
event: stage change state 3 (map 1)
bg: map 1's entries: 2 collected, at index 0 3
event: entry unit 4 (side 2, level 7) joins at (6, 3) facing 2 as number 4
event: the world map's music is cue 7
event: step 31 hands over to the map
battle menu: category 23 rows: "Short Sword" (kind 10, id 1, icon 21, cost 0/0, flags 0x4), "Throwing Knife" (kind 10, id 7, icon 21, cost 0/0, flags 0x4)
battle menu: decided command 23 (value 7, param 0)
battle: the aim's arc to (4, 4) is drawn: 129 points, 128 segments, the last with its marker
battle: the path preview to (4, 4) is cleared
menu: command panel cell 1 of category 0 chosen (result 2)
menu: command panel name balloon "Throwing Knife" at (1052, 526)
menu: command panel help for cell 3 of category 0: "End this unit's turn and face a way."
kivo: unit 0's turn ends at (0, 0) facing 0 (battle turn 1)
kivo: unit 1 strikes unit 0 by 15: hit points 40 -> 25
kivo: unit 0's turn ends at (0, 0) facing 0 (battle turn 14)
scene: script step 5 names scene 41 (case 41)
scene: chapter 1 scene 41 entered
event: step 41 runs its script
event: thread 0 calls command 205 (EnableEventSkip)
name plate 1 (Gravel Imp)
event: thread 0 calls command 78 (RefreshAllStances)
event: thread 0 calls command 88 (IsEventReplay)
event: the world map's music is cue 7
event: thread 0 calls command 269 (EndBattle)
event: the scene ends the battle (retreat 1)
kivo: battle result opened
event: step 41's battle ended (option 0); the result opens
kivo: battle result over: handed back to the event flow
event: transition 6 applied
kivo: world map: the manager opens
kivo: notice {4, 6, 0} in slot 0: icon notice_icon_0006_00, "New record: The knoll" for 150 frames
kivo: world map: point 19 is "Lake Veil"
kivo: world map: the overview event 40 is chosen
kivo: world map: event 40 starts on stage 40 (kind 0)
kivo: sortie: opening for stage 4, battle 1
kivo: sortie: committed (limit 3): 0=slot 0 order 1 cell (0,2)
scene: chapter 1 scene 40 entered (map 4, battle 1)
event: step 40 runs its script
event: the advance entry 40 of step 40 answers 0
event: step 40 hands over to the map
kivo: unit 0's turn ends at (3, 4) facing 0 (battle turn 1)
scene: script step 5 names scene 41 (case 9)
scene: chapter 1 scene 41 entered (map 4, battle 1)
name plate 1 (Gravel Imp)
event: thread 0 calls command 269 (EndBattle)
kivo: battle result opened
event: step 41's battle ended (option 0); the result opens
kivo: battle result over: handed back to the event flow
event: transition 6 applied
kivo: world map: the manager opens
kivo: world map: point 19 is "Lake Veil"
MARKS
check_frame 2100 8 100 250 118 156 212 255 700 600 55 83 36 255 772 646 241 202 66 255
check_frame 2130 12 100 250 133 127 160 255 700 600 100 103 49 255 772 646 241 202 66 255
check_frame 2165 8 100 250 148 98 108 255 700 600 55 83 36 255 772 646 241 202 66 255 1760 640 167 107 103 255
check_frame 2230 12 100 250 148 98 108 255 600 1020 218 134 93 255 1000 700 91 145 62 255
# The battle's help line is carried onto neither world map (from each battle's end to the next
# sortie).
awk '/event: transition 6 applied/ { on = 1 } /kivo: sortie: opening/ { on = 0 } on' "$work/log" |
    grep -F "menu: command panel help" && { echo "a battle help line after the battle"; ok=1; }
# The blend at its top: the dusk sky duller than at 2230, at both ends.
check_frame 2346 8 100 250 121 79 103 255 1700 100 124 82 104 255
check_frame 2430 12 100 250 148 98 108 255 600 1020 218 134 93 255 1000 700 103 156 67 255
check_frame 2970 12 1004 360 255 255 255 255 1000 360 200 72 31 255 1004 400 255 255 255 255 1010 400 55 84 37 255
check_frame 3370 12 100 250 49 65 43 255 600 1020 52 35 45 255
# The plate is probed past the name, which glows.
check_frame 5450 12 500 862 51 61 128 255 560 862 51 61 128 255 250 250 201 77 33 255 600 1020 249 104 14 255
check_frame 5680 12 250 250 201 77 33 255 600 1020 249 104 14 255
check_frame 6130 12 250 250 65 129 59 255 960 900 73 147 63 255
# The meadow's battle after the knoll: its HUD (the cell panel and the help line) at the hero's
# turn, the imp's balloon with its name plate (past the glowing name) and sky where the panel and
# the help line stood, the result's banner with no HUD, and the world map again.
check_frame 7000 12 250 250 49 65 43 255 600 1020 39 50 78 255
check_frame 7250 12 680 1048 51 61 128 255 250 250 118 158 214 255 1800 1020 164 200 233 255
check_frame 7450 12 250 250 118 158 214 255 600 1020 164 200 233 255
check_frame 8350 12 250 250 65 129 59 255 960 900 73 147 63 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
