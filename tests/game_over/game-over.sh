#!/bin/sh
# The sample battle lost through the debug driver (tests/e2e/battle-lose.txt): the game over
# opens with its two choices, waits for a press, shows them, takes the last one (kind 3) and the
# story goes back to the title. Frame 1220 shows the "GAME OVER" banner and the choices' frame
# with both rows, the help line naming the cursor's choice; the battle's command panel has gone.
# usage: game-over.sh kivo data input frame_pixel_check work-dir
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 1480 --verbose --save "$work/save" \
    --data "$data" --input "$input" --battle-lose-driver --screenshot "$work/shots" --screenshot-frames 1220 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^game over: |^event: (a game over|the game over)|player units defeated|^event: activity request 3" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: battle end driver: 3 player units defeated, end check requested|event: a game over is asked for; the game-over window opens|game over: the window opens with 2 choices|game over: waiting for a button|game over: the choices show|game over: choice 1 (kind 3)|game over: finished with kind 3 (entry 1)|event: the game over ends with choice 3|event: activity request 3 queued (game state 3)|"
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the game over lines differ from: $want" | tr '|' '\n'; ok=1; }
grep -q "kivo: sound: stream 0 plays file 400/6" "$work/log" || { echo "the game-over music did not start"; ok=1; }
grep -q "title: top menu in" "$work/log" || { echo "the title did not come back"; ok=1; }
# The banner's pale letter, the first row's white label, the choices' dark frame where the
# command panel stood, and the cursor's gold row.
check_frame 1220 12 548 520 255 208 177 255 829 668 255 255 255 255 830 600 18 11 25 255 700 620 18 11 25 255 \
    960 760 124 109 58 255
exit $ok
