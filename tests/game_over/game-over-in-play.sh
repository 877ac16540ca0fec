#!/bin/sh
# The gravel chief's battle lost in ordinary play, over a copy of the campaign's save: Load from
# the title, the ridge beyond the lake, its event through the sortie, the hero waiting until the
# chief's maul fells him (the stage's rule: the hero must survive).
#   title (tests/e2e/game-over-in-play.txt): the game over opens with the game-over music (file
#   400/6), plays its banner (entry 9), shows its choices and takes "Return to the title" (kind 3);
#   the banner's end (entry 10) lets the title come back. Frame 3950: the "GAME OVER" picture's
#   pale letter over its dark band, a white label of the choices, and the map where the turn bar
#   stood (the battle's end puts the HUD away).
#   retry (tests/e2e/game-over-retry.txt): "Retry the stage" (kind 2) is confirmed and the stage
#   is set up again.
# usage: game-over-in-play.sh kivo data campaign-save title|retry input frame_pixel_check work
kivo=$1 data=$2 campaign=$3 mode=$4 input=$5 check=$6 work=$7
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$campaign" "$work/save" || exit 1
frames=5200
shots="--screenshot $work/shots --screenshot-frames 3950"
# The retry checks only the log: no frame is captured, so none is drawn.
[ "$mode" = retry ] && frames=4800 shots=
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames $frames --verbose --save "$work/save" \
    --data "$data" --input "$input" $shots > "$work/log" 2>&1
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
if [ "$mode" = retry ]; then
    sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
kivo: world map: event 96 starts on stage 96 (kind 0)
kivo: stage 19: the battle is lost if the hero falls
kivo: battle lost: the game over is asked of the story
game over: choice 0 (kind 2)
game over: kind 2 confirmed
game over: finished with kind 2 (entry 0)
kivo: stage 19: the battle is lost if the hero falls
kivo: battle set up: stage 19 on a 12x10 map, 2 units deployed (entry 19)
MARKS
    exit $ok
fi
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
kivo: world map: the army reaches point 21, the journey is over
kivo: world map: event 96 starts on stage 96 (kind 0)
kivo: sortie: opening for stage 19, battle 19
kivo: stage 19: the battle is lost if the hero falls
kivo: computer unit 1 at (9, 7): move to (7, 7) action 2:19 at (6, 7) face 2
kivo: computer unit 1's action: unit 0 hit points 70 -> 6
kivo: unit 0 at (6, 7) falls (defeat kind 1)
kivo: battle lost: the game over is asked of the story
game over: the window opens with 3 choices
kivo: sound: stream 0 plays file 400/6
entry 9 plays sequence 3
game over: waiting for a button
game over: the choices show
game over: choice 2 (kind 3)
entry 10 plays sequence 4
game over: finished with kind 3 (entry 2)
title: top menu in
MARKS
# The banner's letter and its dark edge, a choice's white label stroke, and the map below the
# choices' frame where the battle's turn bar stood.
check_frame 3950 16 548 520 255 208 177 255 600 470 90 10 16 255 829 668 255 255 255 255
check_frame 3950 24 960 950 158 195 231 255
exit $ok
