#!/bin/sh
# The sample campaign played from the title (tests/e2e/campaign.txt, over an empty save folder):
# character creation, chapter one's opening scene and its battle won, the result, the world map,
# the camp's shop (a short sword bought, the oak bow sold), organize (the sword put into the
# hero's main hand, Mira changed to a Squire with the scout crest), the journey to the lake (its first arrival after the first battle opens the gallery and its information panel says so) and
# its event through the sortie screen into the ford's battle (its own map; its scene lowers the
# bridge by the map's switch, the imp leaves a chest the hero opens), won, its result, the world
# map again and the save into slot 1 there. The log marks each stretch in this order; frames 575
# (the first tarot card's face: its gold diamond on the blue ground), 3080 (the hero's line under
# channel 0's window), 7250 (the first clear banner: the units whole under its band), 7990 (the army's red figure on the camp after the battle), 8420 (the short
# sword's picture in the shop's buy list, the item-icon overlay over it), 10390 (the class
# change's question, "Yes" lit under its title bar), 11860 (the ford's bridge scene with the
# battle's panels put away), 12300 (the ford's cool blue-green grass),
# 13850 (the chest's herb in the result's item window) and 14800 (the army's figure at the lake
# after the second battle) show them. The WAV holds each stretch's music: the title's piece
# (392 Hz), the chapter's theme under the scene (220 Hz), the first battle's field music
# (311 Hz), the result's (523 Hz), the world map's (349 Hz), the sortie screen's (370 Hz), the
# ford's field music (247 Hz), the result's and the world map's again. The save prints the
# digest of what it saved; a second run loads slot 1 from the title's load entry and reaches the
# world map in that state: its digest, taken in the same second of the stepped clock as the
# save's (the save is written at 12:04:15, the load run of 690 frames starts at 12:04:04), equals
# the saved one, and two such runs print the same digest.
# Each time the world map's overview opens after a battle, the screens read back hold no battle
# light, no further screen and no shadow record.
# The saved slot's thumbnail is the world map the save window opened over (its grass and the
# lake) above the banner's gold band, though the frames it was taken on are not captured.
# When every check holds, the save folder is kept in KEEP for the runs that start from it.
# usage: campaign.sh kivo data input load-input frame_pixel_check peak_check work keep save-thumbnail
kivo=$1 data=$2 input=$3 load=$4 check=$5 peak=$6 work=$7 keep=$8 thumbnail=$9
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" "$keep" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --digest --frames 15400 --verbose --save "$work/save" \
    --data "$data" --input "$input" --audio-out "$work/run.wav" --screenshot "$work/shots" \
    --screenshot-frames 575,3080,7250,7990,8420,10390,11860,12300,13850,14800 > "$work/out" 2> "$work/log"
rc=$?
ok=0
if [ $rc -ne 0 ]; then echo "the campaign run ended with status $rc"; ok=1; fi
cat "$work/out"
# Each stretch's mark, each after the one before it.
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" <<'MARKS' || ok=1
new game: answer 0 to tarot card 5
title: new game queued with hero unit 1 name text 1 class 1 level 1
event: step 1 runs its script (1056 bytes)
event: step 8 hands over to the map
kivo: battle over: the battle end is handed to the story (option 0)
kivo: battle result over: handed back to the event flow
event: transition 6 applied
kivo: world map: screen 0's scene holds no battle light, no further screen draws and no shadow record is set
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
kivo: world map: the army reaches point 19, the journey is over
kivo: information panel: "The gallery has opened on the title screen."
kivo: world map: pop menu item 109
kivo: world map: the overview event 72 is chosen
kivo: world map: event 72 starts on stage 72 (kind 0)
kivo: sortie: opening for stage 7, battle 2
kivo: sortie: the screen opens for battle 2 with 7 units, limit 2, level mode 0
kivo: sortie: the list names Arlen, Mira, Tobb, Lio, Nela, Kesh, Brannoc
kivo: sortie: committed (limit 2): 0=slot 0 order 1 cell (0,2)
kivo: sortie: the screen is gone with exit code 1
bg: map "map/ford.map" built: 12x10 cells, 3 kinds, 1 meshes, 120 panels, 3 mesh textures, 2 parts, 1 colour animations
kivo: battle set-up: sortie unit 0 (roster slot 0, order 1) on cell (3, 4)
scene: chapter 1 scene 72 entered (map 7, battle 1)
kivo: sound: stream 0 plays file 400/14
event: the map's switch 1 is written on (variable 2202)
battle: switch 1 of map 6 is on: animation index 1 starts
event: map animation 1 plays forwards (state 2)
event: step 72 advances: its condition (type 2) holds
kivo: unit 1 at (4, 4) drops a chest (drop item 0, 1 items)
kivo: unit 1 at (4, 4) falls (defeat kind 2)
kivo: unit 0 at (3, 4): move to (4, 4)
kivo: the drop item window opens with 1 items on 1 pages (waiting for a button)
kivo: unit 0 opens the item list at (4, 4)
kivo: battle over: the battle end is handed to the story (option 0)
kivo: battle result item 4 x1 (the army holds 2)
kivo: battle result over: handed back to the event flow
event: transition 6 applied
kivo: world map: screen 0's scene holds no battle light, no further screen draws and no shadow record is set
kivo: world map: state 10
kivo: world map: the save window opens
save/load: slot 1 saved (chapter 1, leader class 1 level 8, flag 0)
kivo: world map: the save window's field event is over
MARKS
# The battle's engine effects play in ordinary play: the meadow's crate (map-object row 1, far
# corner) stands under its crystal for as long as the battle lasts.
grep 'kivo: engine effect' "$work/log"
grep -qF 'kivo: engine effect "object_1" starts at (11.5, 1.2, 9.5)' "$work/log" || { echo "the crate's engine effect did not start"; ok=1; }
if grep -q "event pause: the pause menu opens" "$work/log"; then echo "a pause press outside a scene paused the game"; ok=1; fi
check_frame 575 12 960 297 224 176 64 255 880 150 32 48 128 255
check_frame 3080 12 731 361 73 104 210 255 200 732 32 41 80 255 335 600 239 240 243 255
# The first clear banner (frame 7250): the imp at the map's top corner stands whole in the sky,
# the sky in its sprite's clear corners as beside it; in the band, the clear texels beside Mira's
# head and the hero's take the band over the grass like the cells round them (the hero's over the
# trodden ring's decal), and their coats
# keep their colours.
check_frame 7250 6 900 226 119 159 215 255 880 226 119 159 215 255 905 250 120 120 110 255
check_frame 7250 12 856 390 33 59 74 255 830 390 33 58 74 255 880 405 60 90 201 255 940 515 78 89 106 255 960 540 171 60 50 255
check_frame 7990 12 960 530 200 40 40 255
# No battle window is left on the world map after either result: grass where the battle's unit
# panel and turn-order list stood.
check_frame 7990 12 300 800 67 132 59 255 960 900 72 146 62 255
# The buy list under the quantity window: the short sword's picture on its first row, the
# item-icon overlay's plate along its foot and the filled row's mark in its corner.
check_frame 8420 12 150 364 115 115 120 255 154 382 116 88 24 255 140 355 56 116 56 255
check_frame 10390 12 960 630 122 106 69 255 960 370 51 61 128 255
# The equipment dialog's name plates went with it: Mira's item list shows where the oak bow's
# plate stood.
check_frame 10390 12 1050 328 14 19 36 255
# The bridge scene plays with the HUD put away: the sky where the unit panel, the turn-order
# list, the help line, the Strongest window and the terrain panel stand in the battle.
check_frame 11860 12 300 800 144 183 226 255 960 900 153 191 229 255 600 1020 164 200 233 255 \
    1560 90 123 159 214 255 250 220 119 157 215 255
check_frame 12300 12 1300 700 67 140 95 255
# The ford's turn-order list shows the hero's sprite on its first bed: his blue shirt, not the
# bed's blue. (The sprite steps with the drawn frames, so its face moves with the captures.)
check_frame 12300 12 734 932 60 90 200 255 738 936 60 90 200 255
check_frame 13850 12 636 376 90 200 90 255 1100 376 29 39 83 255
# Behind the result's windows the battle's HUD is gone: the sky where the unit panel, the
# turn-order list, the help line and the Strongest window stood.
check_frame 13850 12 300 800 144 183 226 255 960 940 157 194 230 255 600 1020 164 200 233 255 1560 90 123 159 214 255
check_frame 14800 12 960 590 200 40 40 255 300 800 66 132 58 255 960 900 73 147 63 255
# The music of each stretch (seconds are frames / 60): the title, the scene, the battle, the result, the
# world map after the battle, the sortie screen, the ford's battle, its result, the world map after it.
for s in "1 2.4 392" "54 55 220" "57 62 311" "124 126 523" "133 135 349" "188 191 370" "200 204 247" "216 220 247" \
         "230 234 523" "247 251 349"; do
    set -- $s
    "$peak" "$work/run.wav" $1 $2 150 1000 3 $3 || ok=1
done
slot=$(find "$work/save" -name GAME-00000001.SAV | head -n 1)
if [ -n "$slot" ] && "$thumbnail" "$slot" "$work/thumbnail.png" >/dev/null; then
    "$check" "$work/thumbnail.png" 16 150 20 75 122 70 255 350 60 89 156 201 255 200 190 230 179 61 255 ||
        { echo "the saved thumbnail is not the world map under the banner"; ok=1; }
else
    echo "the saved slot has no thumbnail to read"; ok=1
fi
saved=$(sed -n 's/^kivo: game state digest \([0-9a-f]\{32\}\) (saved into slot 1)$/\1/p' "$work/out")
[ -n "$saved" ] || { echo "the save printed no digest"; ok=1; }
# The load: slot 1 from the title's load entry, twice, each run to the world map's idle state, its
# clock set so that its last frame falls in the save's second (the save header's time is hashed).
for r in 1 2; do
    rm -rf "$work/load$r" && cp -r "$work/save" "$work/load$r" || exit 1
    "$kivo" --skip-advertise --step-per-frame --draw-captured-only --digest --clock 2024-06-01T12:04:04 --frames 690 --verbose --save "$work/load$r" \
        --data "$data" --input "$load" > "$work/load$r.out" 2> "$work/load$r.log" || { echo "load run $r failed"; ok=1; }
    grep -q "save/load window: slot 1 loaded" "$work/load$r.log" && grep -q "title: the loaded game resumes in mode 2 (the world map)" "$work/load$r.log" &&
        grep -q "kivo: world map: state 10" "$work/load$r.log" || { echo "load run $r did not reach the world map"; ok=1; }
    cat "$work/load$r.out"
done
# Only the digest lines are compared: the sound engine's own lines on the output come as its
# threads' timing falls.
digests() { grep -E '^kivo: game state digest ' "$1"; }
grep -qE '^kivo: game state digest [0-9a-f]{32}$' "$work/load1.out" &&
    [ "$(digests "$work/load1.out")" = "$(digests "$work/load2.out")" ] ||
    { echo "the two load runs print different digests"; ok=1; }
loaded=$(sed -n 's/^kivo: game state digest \([0-9a-f]\{32\}\)$/\1/p' "$work/load1.out")
[ -n "$saved" ] && [ "$loaded" = "$saved" ] || { echo "the loaded state ($loaded) is not the saved one ($saved)"; ok=1; }
if [ $ok -eq 0 ]; then
    cp -r "$work/save" "$keep" || ok=1
    rm -rf "$work"
fi
exit $ok
