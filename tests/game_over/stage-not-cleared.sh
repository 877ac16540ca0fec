#!/bin/sh
# The sample battle lost in battle mode 1 through the debug driver (tests/e2e/battle-withdraw.txt):
# the battle ends through the victory sequence, the result opens for a stage not cleared and the
# result's banner plays its entry 5, a violet band with the "STAGE FAILED" picture. Frame 840
# shows both over the map.
# usage: stage-not-cleared.sh kivo data input frame_pixel_check work-dir
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 860 --verbose --save "$work/save" \
    --data "$data" --input "$input" --battle-withdraw-driver --screenshot "$work/shots" --screenshot-frames 840 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: battle end driver: |^kivo: battle over: |^kivo: battle result opened|^kivo: effect [0-9a-f]+: entry 5 " "$work/log" | sed -E 's/effect [0-9a-f]+:/effect H:/' | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: battle end driver: the battle goes on in battle mode 1|kivo: battle end driver: 3 player units defeated, end check requested|kivo: battle over: the battle end is handed to the story (option 1)|kivo: battle result opened (kind 1, stop music 1)|kivo: effect H: entry 5 plays sequence 2|"
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the lines differ from: $want" | tr '|' '\n'; ok=1; }
grep -qE "spawner 2 starts \(id 1, sub 2, element 5," "$work/log" || { echo "the banner's picture did not start"; ok=1; }
grep -q "game over: " "$work/log" && { echo "the game over opened"; ok=1; }
# A battle lost in this mode costs the army no unit: each keeps its level and experience.
[ "$(grep -cE "^kivo: battle result unit [0-9]+: experience 100 \(\+0\), level 3$" "$work/log")" = 3 ] ||
    { grep "^kivo: battle result unit" "$work/log"; echo "the units did not keep their levels"; ok=1; }
# The picture's pale letter, its dark rim, and the violet band to its left.
check_frame 840 12 400 500 201 209 226 255 450 500 45 29 69 255 200 400 81 69 110 255
exit $ok
