#!/bin/sh
# The campaign from the title (tests/e2e/campaign.txt, over an empty save folder) into its first
# battle, to frame 3600 (Arlen's turn on the meadow). The battle's own screen lights the map: the
# log names the sun, shadow record 0 fitted to the map, the trodden ring's decal, the screen's
# geometry buffer with the lamp, the map's shadow pass drawing into the sun's map, and the lamp's
# light volume with its decal in view, in that order. The frame shows the sun-facing wall brighter
# than the one facing away, the banner's shadow darker than the grass beside it, a unit's shadow,
# the lamp's pool and flare, the ring, the target plate's word and a filled turn-order box, and
# matches tests/expected/battle-meadow.png.
# usage: meadow-lit.sh kivo data input frame_pixel_check imgdiff expected work
kivo=$1 data=$2 input=$3 check=$4 imgdiff=$5 expected=$6 work=$7
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 3601 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 3600 > "$work/out" 2> "$work/log"
rc=$?
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
grep 'battle map: ' "$work/log" | grep -v 'model banner at'
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" <<'MARKS' || ok=1
kivo: battle set up: stage 1 on a 12x10 map, 5 units deployed (entry 0)
battle map: the sun (light 0 of the battle screen's scene) towards -0.45 -0.80 0.40 in 0.90 0.72 0.56, the sky's ambient 0.35 0.35 0.42
battle map: shadow record 0 fitted to the map's box (12 x 2.86 x 10) in mode 2, its map 1024x1024
battle map: one decal, the trodden ring, on the ground of cell (6, 6)
battle map: the battle screen (1) draws the map through its geometry buffer: 13 targets, the sun, the sky's ambient light and the lamp
battle map: the lamp at 2.5 2.3 7.5, colour 1.00 0.70 0.35, reach 4.0, with its light volume and flare
battle map: the map's shadow pass drew 64 meshes into the sun's map
battle map: 1 light volume(s) with their flares, 1 decal(s) in view of 1
MARKS
# The walls facing the sun and facing away; the banner's shadow and the lit grass beside it; the
# imp's shadow on the grass; the lamp's pool, its flare and grass beyond its reach; the ring.
check_frame 3600 12 1620 650 118 92 56 255 700 660 88 66 41 255 1400 650 70 112 52 255 1440 660 106 161 69 255 \
    1175 712 32 55 23 255 900 590 140 202 75 255 860 560 255 255 123 255 1000 670 106 162 68 255 \
    1082 650 172 172 135 255
# The target plate's "T" and the first turn-order box's unit.
check_frame 3600 12 1021 438 240 226 170 255 797 200 50 150 70 255
"$imgdiff" "$expected" "$work/shots/frame-003600.png" --tolerance 12 --share 0.995 || ok=1
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
