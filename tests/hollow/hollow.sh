#!/bin/sh
# The hollow's battle in ordinary play (tests/e2e/hollow.txt), from the title over a copy of the
# campaign's save: slot 1 is loaded, the army walks to the camp and back to the lake, whose
# arrival (step 97) has the overview offer event 98, the imp warlord's battle. The sortie screen
# (stage 8, battle 8, its battle information naming the hollow) sends the hero to the hollow
# (map 7, entry file 8: the warlord, unit 12, and two imps; two reserve records no group fields). The stage's opening of kind 1 plays effect
# 2021 over the map once step 98's scene hands over: its title band across the screen with the
# hollow's name on it, the battle HUD put away until the opening ends (frame 1950: the band's
# navy where the sky stands later, the sky above it, a letter of the name, the sky where the cell
# and turn order panels stand later) closes after its time, and the hero's turn follows with the
# HUD back (frame 2400: the sky where the band was, the turn order panel, and the banner under the
# hollow's own lights: its dimmer sun and its ambient light, which the map file carries). Each
# imp's think names the warlord as the objective unit of victory kind 0 and the threat the hero
# makes. The hero's first turn ends on the hollow's door (cell (4, 2)), which opens: its flower
# blooms in the grass, as the cell panel's picture shows (frame 7883: the flower's yellow there,
# grass at frame 2400); the rest of the run comes 83 frames later for it. The hero fells both
# imps; the warlord, left alone, uses his tactic ability (ability 7: the call, action 20,
# effect kind 49 under the stage's summon limit 1) on the free cell beside him before he strikes,
# and one of his two reserve imps arrives there (frame 7963: the imp on cell (3, 3), grass there
# at frame 7883). The hero strikes the warlord down; his entry record
# gives him a last word: he falls as one lost for good and speaks his defeat line (one of battle
# message rows 59-61) in the message window before he fades (frame 9423: the line's first letter
# and the window's body where the sky stands once it closes). The called imp walks up and misses;
# the hero's eighth turn fells it. The result opens without the battle HUD (frame 12143: the
# experience window's header and the sky where the cell panel stood) and hands back to the world
# map at the lake (frame 12943: its funds and morale boxes, no turn order panel).
# Played twice with --digest: the same digest of the game state at the end.
# usage: hollow.sh kivo data campaign-save input frame_pixel_check work-dir
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" && cp -r "$keep" "$work/save2" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --digest --frames 13083 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1950,2400,7883,7963,9423,12143,12943 \
    > "$work/out" 2> "$work/log"
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
save/load window: slot 1 loaded
kivo: world map: event 97 is step 97, kind 5
kivo: world map: the overview event 98 is chosen
kivo: world map: event 98 starts on stage 98 (kind 0)
kivo: sortie: opening for stage 8, battle 8
kivo: objective card "The Hollow by the Lake" with 2 condition lines (mode 2)
kivo: sortie: committed (limit 2): 0=slot 0 order 1 cell (0,2)
bg: the map's own lights: area light 0.72 0.75 0.57, ambient light 0.22 0.27 0.33
kivo: battle set-up: sortie unit 0 (roster slot 0, order 1) on cell (1, 3)
kivo: entry record 1 made from its template: unit 12 class 4 level 3 side 2, hit points 31, name 12, equipment 1 0, voice sets 1 1
kivo: stage group 2 record 0: unit 12 at level 3 on (6, 3)
kivo: stage 8 opens with opening kind 1
kivo: battle set up: stage 8 on a 8x8 map, 4 units deployed (entry 8)
scene: chapter 1 scene 98 entered (map 8, battle 8)
event: step 98 runs its script (212 bytes)
kivo: the battle's opening effect 2021 is created (kind 1)
battle menus: the HUD is put away (a scene plays)
battle map: the sun (light 0 of the battle screen's scene) towards -0.45 -0.80 0.40 in 0.72 0.75 0.57, the sky's ambient 0.22 0.27 0.33
event: step 98 hands over to the map
kivo: the opening's title closes after 220 frames: entry 2 plays
kivo: the battle's opening ends
battle menus: the HUD is back
kivo: turn forecast at unit 0's turn:
kivo: unit 0 at (1, 3): move to (4, 2)
kivo: unit 0 strikes unit 2 by 15: hit points 17 -> 2
kivo: event door 0 opens (mode 0)
kivo: think of unit 1: objective unit 1 (victory kind 0), threat total 15, think mode 0
kivo: unit 1 strikes unit 0 by 15: hit points 70 -> 55
kivo: unit 2 at (5, 2) falls (defeat kind 2)
kivo: think of unit 3: objective unit 1 (victory kind 0), threat total 15, think mode 0
kivo: unit 3 at (5, 2) falls (defeat kind 2)
kivo: unit 0 strikes unit 1 by 15: hit points 31 -> 16
kivo: computer unit 1 at (4, 3): action 4:7 at (3, 3) action 2:1 at (4, 2) face 3
battle: action header "Call of the Hollow" with icon icon_skill_0007
kivo: reserve unit 4 (slot 2, level 1) arrives at (3, 3): force 2 has summoned 1
kivo: computer unit 1's action: unit 2 hit points 0 -> 13
kivo: unit 1 strikes unit 0 by 15: hit points 25 -> 10
kivo: unit 1 at (4, 3) falls (defeat kind 4, with its defeat line)
kivo: unit 1 speaks its defeat line (battle message row 61): "The hollow... was ours..."
kivo: think of unit 2: objective none, think mode 0 (sides 1 and 2 field 1 and 0, minimum 0 and 0)
kivo: unit 2 at (3, 2) falls (defeat kind 2)
battle menus: the HUD is put away (the result opens)
kivo: battle result committed: money 455, stage 8, 0 items, pool 310
kivo: battle results: roster 0 gains 200, level 8 -> 10
kivo: result skill window row 0 learned 3: "Steady Hand" Lv 1 (+1)
kivo: battle result over: handed back to the event flow
kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 19
MARKS
check_frame 1950 12 1700 450 58 82 133 255 1700 200 120 158 214 255 520 490 240 215 144 255 40 140 121 159 215 255 \
    702 118 122 159 215 255
check_frame 2400 12 1700 450 119 159 217 255 702 118 40 59 98 255 1477 560 123 12 7 255 362 178 58 120 41 255
check_frame 7883 12 868 541 70 137 44 255 362 178 240 208 64 255
check_frame 7963 12 868 541 120 120 110 255
check_frame 9423 12 373 716 255 255 255 255 1600 700 55 59 111 255 1600 900 26 27 55 255
check_frame 12143 12 700 100 18 54 43 255 900 370 30 39 83 255 40 140 121 159 215 255
check_frame 12943 12 1700 840 35 43 72 255 40 140 28 31 52 255 702 118 68 134 58 255
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --digest --frames 13083 --save "$work/save2" \
    --data "$data" --input "$input" > "$work/out2" 2> /dev/null || { echo "the second play failed"; ok=1; }
cat "$work/out" "$work/out2"
grep -qE '^kivo: game state digest [0-9a-f]{32}$' "$work/out" && cmp "$work/out" "$work/out2" || ok=1
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
