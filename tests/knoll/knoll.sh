#!/bin/sh
# The knoll's event in ordinary play (tests/e2e/knoll.txt), from the title over a copy of the
# campaign's save: slot 1 is loaded, and at the lake the overview offers event 30 now that the
# ford's bridge is down. The sortie screen (stage 3, battle 3) sends the hero to the knoll (entry
# file 6), where step 33 plays at dusk and goes on into step 30: the second spark flies from the
# hero at the imp, the knoll's spark plays at the imp's cell and the field's staged clear takes
# the two imps; step 30's advance runs keyed entry 4, and step 31 changes the map to the meadow
# inside the scene, where an imp of the entry file's stage-change group joins. The scene hands
# the battle back and the hero's turn ends there. Frame 1450 shows the meadow under step 31's
# scene with no battle HUD over it (sky where the cell panel and the help line stand in the battle),
# frame 1990 the battle's HUD on the meadow after the hero's turn.
# usage: knoll.sh kivo data campaign-save input frame_pixel_check work-dir
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 2000 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1450,1990 > "$work/log" 2>&1
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
save/load window: slot 1 loaded
kivo: world map: the overview event 30 is chosen
kivo: world map: event 30 starts on stage 33 (kind 0)
kivo: sortie: opening for stage 3, battle 3
kivo: sortie: committed (limit 3): 0=slot 0 order 1 cell (0,2)
kivo: battle set-up: sortie unit 0 (roster slot 0, order 1) on cell (3, 4)
scene: chapter 1 scene 33 entered (map 3, battle 3)
event: step 33 runs its script (224 bytes)
event: story goes on to step 30
scene: chapter 1 scene 30 entered (map 3, battle 3)
event: step 30 runs its script (384 bytes)
event: the effect of slot 2 plays from actor handle 0 on 1 target(s)
event: the effect of slot 1 plays at cell (8, 6)
event: the scene clear starts (mode 2, 2 to clear, 60 frames apart)
kivo: unit 1 at (8, 6) falls (defeat kind 7)
kivo: unit 2 at (6, 4) falls (defeat kind 7)
event: flag script sets unit 1's tag to 2 (its member, its battle unit)
event: the advance entry 4 of step 30 answers 1
event: story goes on to step 31
scene: chapter 1 scene 31 entered (map 3, battle 3)
event: step 31 runs its script (288 bytes)
event: stage change state 3 (map 1)
event: entry unit 4 (side 2, level 7) joins at (6, 3) facing 2 as number 4
event: step 31 hands over to the map
kivo: unit 0's turn ends at (0, 0) facing 0 (battle turn 1)
MARKS
check_frame 1450 12 100 250 118 158 214 255 600 1020 164 200 233 255 1000 700 105 160 69 255
check_frame 1990 12 100 250 49 65 43 255 600 1020 39 50 78 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
