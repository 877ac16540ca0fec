#!/bin/sh
# The first battle played from the title over an empty save folder (tests/e2e/first-battle-from-the-title.txt):
# character creation, chapter one's opening scene, the battle won, its result and the world map.
# The log marks each stretch in this order, and the turn-order list opens once at each turn's
# start and once more when the first imp falls (12 times), never again within a turn. Frames
# 4368 (free mode, the cursor on the first imp: a sprite on each of the list's five beds, the
# hero's red coat, Mira's green, Tobb's face and the two imps), 4918 (the action header names
# "Short Sword" whole, its end part after the name's last letter), 6000 (the second imp's turn:
# the help line's band holds no player text), 7700 and 7777 (the clear banner and the result's
# item window: the sky where the turn-order list, the unit panel, the help line and the Strongest
# window stood) and 8250 (the world map: grass where the battle's unit panel and turn-order list
# stood) show them. Two plays print the same digest.
# usage: first-battle.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
ok=0
for r in 1 2; do
    rm -rf "$work/save$r" && mkdir -p "$work/save$r" || exit 1
    shots=""
    [ $r -eq 1 ] && shots="--screenshot $work/shots --screenshot-frames 4368,4918,6000,7700,7777,8250"
    # shellcheck disable=SC2086
    "$kivo" --skip-advertise --step-per-frame --draw-captured-only --digest --frames 8300 --verbose \
        --save "$work/save$r" --data "$data" --input "$input" $shots > "$work/out$r" 2> "$work/log$r" ||
        { echo "play $r ended with status $?"; ok=1; }
done
cat "$work/out1"
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log1" <<'MARKS' || ok=1
title: new game queued with hero unit 1 name text 1 class 1 level 1
event: step 1 runs its script (1056 bytes)
hud: turn-order list of 5 units, unit 1 first, cursor on unit 1
battle menu: action header "Short Sword" (icon item_icon_0001_00, item icon 1)
kivo: unit 2's turn ends at (7, 6) facing 3 (battle turn 4)
battle menus: the HUD is put away (the result opens)
kivo: battle result over: handed back to the event flow
kivo: world map: the location table puts the party on the overview
kivo: world map: state 10
MARKS
opens=$(grep -c '^menu: unit list opens ' "$work/log1")
[ "$opens" -eq 12 ] || { echo "the turn-order list opened $opens times, not 12"; ok=1; }
check_frame 4368 12 744 197 170 60 50 255 792 200 50 150 70 255 858 195 240 200 160 255 926 194 60 20 20 255 \
    990 194 60 20 20 255 720 146 73 98 154 255
# The name's last letter ("d": its stem, and the gap before it) and the end part after it.
check_frame 4918 12 870 58 255 255 255 255 862 66 34 42 88 255 900 66 242 204 89 255
# Where the player's "End this unit's turn and face a way." stood in the help line, the band.
check_frame 6000 12 125 1022 40 49 77 255 181 1015 41 51 81 255 300 1030 39 47 72 255
for f in 7700 7777; do
    check_frame $f 12 734 200 120 158 214 255 960 180 120 158 214 255 300 800 144 183 226 255 \
        600 1020 164 200 233 255 1560 90 123 159 214 255
done
check_frame 8250 12 300 800 67 132 59 255 830 220 69 137 58 255
digests() { grep -E '^kivo: game state digest ' "$1"; }
grep -qE '^kivo: game state digest [0-9a-f]{32}$' "$work/out1" && [ "$(digests "$work/out1")" = "$(digests "$work/out2")" ] ||
    { echo "the two plays print different digests"; ok=1; }
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
