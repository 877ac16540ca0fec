#!/bin/sh
# The sample campaign played from the title (tests/e2e/campaign.txt, over an empty save folder):
# character creation, chapter one's opening scene and its battle won, the result, the world map,
# the camp's shop (a short sword bought, the oak bow sold), organize (the sword put into the
# hero's main hand, Mira changed to a Squire with the scout crest), the save into slot 1 on the
# world map, the journey to the lake and its event through the sortie screen into step 16's
# battle. The log marks each stretch in this order; frames 575 (the first tarot card's face: its
# gold diamond on the blue ground), 3080 (the hero's line under channel 0's window), 7990 (the
# army's red figure on the camp after the battle) and 10390 (the class change's question, "Yes"
# lit under its title bar) show them. The WAV holds each stretch's music: the title's piece
# (392 Hz), the chapter's theme under the scene (220 Hz), the battle's field music (311 Hz),
# the result's (523 Hz), the world map's
# (349 Hz) and the sortie screen's (370 Hz). The save prints the digest of what it saved; a
# second run loads slot 1 from the title's load entry and reaches the world map, and two such
# runs print the same digest.
# usage: campaign.sh kivo data input load-input frame_pixel_check peak_check work
kivo=$1 data=$2 input=$3 load=$4 check=$5 peak=$6 work=$7
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
KIVO_SKIP_ADVERTISE=1 "$kivo" --step-per-frame --draw-captured-only --digest --frames 12900 --verbose --save "$work/save" \
    --data "$data" --input "$input" --audio-out "$work/run.wav" --screenshot "$work/shots" \
    --screenshot-frames 575,3080,7990,10390 > "$work/out" 2> "$work/log"
rc=$?
ok=0
if [ $rc -ne 0 ]; then echo "the campaign run ended with status $rc"; ok=1; fi
cat "$work/out"
# Each stretch's mark, each after the one before it.
last=0
while IFS= read -r mark; do
    at=$(grep -nF -- "$mark" "$work/log" | awk -F: -v after=$last '$1 > after { print $1; exit }')
    if [ -z "$at" ]; then echo "missing after line $last: $mark"; ok=1; continue; fi
    last=$at
done <<'MARKS'
new game: answer 0 to tarot card 5
title: new game queued with hero unit 1 name text 1 class 1 level 1
event: step 1 runs its script (1056 bytes)
event: step 8 hands over to the map
kivo: battle over: the battle end is handed to the story (option 0)
kivo: battle result over: handed back to the event flow
event: transition 6 applied
kivo: world map: state 10
kivo: world map: shop 1 (value 5) opens
kivo: shop: bought 1 of id 1: funds 500 -> 380, 6 in stock
kivo: shop: sold 1 of id 2: funds 380 -> 455, 1 in stock
kivo: world map: the shop has closed: the map opens again
kivo: organize: the top opens in mode 0 over 7 units
kivo: organize: the unit panel shows roster slot 0 (hit points 34 of 43)
kivo: equipment select: puts 1 into slot 0 (result 0x80)
kivo: unit detail: command 8 for "Mira"
kivo: class change: "Mira" is now class 1 ("Squire") at level 4; item 6: 0 left
kivo: world map: the organize screens have closed: the map opens again
kivo: world map: the save window opens
save/load: slot 1 saved (chapter 1, leader class 1 level 2, flag 0)
kivo: world map: the save window's field event is over
kivo: world map: the army reaches point 19, the journey is over
kivo: world map: pop menu item 109
kivo: world map: event 16 starts on stage 16 (kind 0)
kivo: sortie: the screen opens for battle 1 with 7 units, limit 3, level mode 0
kivo: sortie: committed (limit 3): 0=slot 0 order 1 cell (0,2)
kivo: sortie: the screen is gone with exit code 1
kivo: battle set-up: sortie unit 0 (roster slot 0, order 1) on cell (3, 4)
scene: chapter 1 scene 16 entered (map 4, battle 1)
MARKS
if grep -q "event pause: the pause menu opens" "$work/log"; then echo "a pause press outside a scene paused the game"; ok=1; fi
"$check" "$work/shots/frame-000575.png" 12 960 297 224 176 64 255 880 150 32 48 128 255 || ok=1
"$check" "$work/shots/frame-003080.png" 12 731 361 73 104 210 255 200 732 32 41 80 255 335 600 239 240 243 255 || ok=1
"$check" "$work/shots/frame-007990.png" 12 960 530 200 40 40 255 || ok=1
"$check" "$work/shots/frame-010390.png" 12 960 630 122 106 69 255 960 370 51 61 128 255 || ok=1
# The equipment dialog's name plates went with it: Mira's item list shows where the oak bow's
# plate stood.
"$check" "$work/shots/frame-010390.png" 12 1050 328 14 19 36 255 || ok=1
# The music of each stretch (seconds are frames / 60): the title, the scene, the battle, the result, the
# world map after the battle, the sortie screen.
for s in "1 2.4 392" "54 55 220" "57 62 311" "124 126 523" "133 135 349" "205 207 370"; do
    set -- $s
    "$peak" "$work/run.wav" $1 $2 150 1000 3 $3 || ok=1
done
saved=$(sed -n 's/^kivo: game state digest \([0-9a-f]\{32\}\) (saved into slot 1)$/\1/p' "$work/out")
[ -n "$saved" ] || { echo "the save printed no digest"; ok=1; }
# The load: slot 1 from the title's load entry, twice, each run to the world map's idle state.
for r in 1 2; do
    rm -rf "$work/load$r" && cp -r "$work/save" "$work/load$r" || exit 1
    KIVO_SKIP_ADVERTISE=1 "$kivo" --step-per-frame --draw-captured-only --digest --frames 700 --verbose --save "$work/load$r" \
        --data "$data" --input "$load" > "$work/load$r.out" 2> "$work/load$r.log" || { echo "load run $r failed"; ok=1; }
    grep -q "save/load window: slot 1 loaded" "$work/load$r.log" && grep -q "title: the loaded game resumes in mode 2 (the world map)" "$work/load$r.log" &&
        grep -q "kivo: world map: state 10" "$work/load$r.log" || { echo "load run $r did not reach the world map"; ok=1; }
    cat "$work/load$r.out"
done
grep -qE '^kivo: game state digest [0-9a-f]{32}$' "$work/load1.out" && cmp "$work/load1.out" "$work/load2.out" ||
    { echo "the two load runs differ"; ok=1; }
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
