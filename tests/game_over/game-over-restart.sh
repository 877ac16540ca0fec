#!/bin/sh
# The first battle lost with the fortune ring offered (tests/e2e/battle-lose-restart.txt): step 43
# sets game flag 1172 and readies the battle; the driver waits for the ring's second moment (the
# next unit's turn) before it defeats the player side. The game over then offers three choices,
# the restart among them; taking it rewinds the battle to the ring's latest moment, and the turn
# the loss came in is played again and ends, and the next unit's turn starts, under the step's
# field music again. Frame 960 shows the three choices with the restart's help line; frame 1200
# the battle again: the unit's hit points full and its command menu up where the game over was.
# usage: game-over-restart.sh kivo data input frame_pixel_check work-dir
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 1460 --verbose \
    --save "$work/save" --data "$data" --input "$input" --story-step 43 --battle-lose-ring-driver \
    --screenshot "$work/shots" --screenshot-frames 960,1200 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^game over: |^event: (story starts|the advance entry|a game over|the game over)|player units defeated|^event: activity request|^kivo: (the lost battle|unit [0-9]+'s turn ends)|^battle: the battle's menus are" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="event: story starts at chapter 1, step 43|event: the advance entry 7 of step 43 answers 0|"
want="${want}kivo: unit 1's turn ends at (2, 5) facing 0 (battle turn 1)|"
want="${want}kivo: battle end driver: 3 player units defeated, end check requested|battle: the battle's menus are held|"
want="${want}event: a game over is asked for; the game-over window opens|game over: the window opens with 3 choices|"
want="${want}game over: waiting for a button|game over: the choices show|game over: choice 1 (kind 0)|"
want="${want}game over: finished with kind 0 (entry 1)|event: the game over ends with choice 0|"
want="${want}kivo: the lost battle goes on from the ring's moment 2|battle: the battle's menus are free|"
want="${want}kivo: unit 0's turn ends at (3, 4) facing 0 (battle turn 1)|"
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the lines differ from:"; echo "$want" | tr '|' '\n'; ok=1; }
grep -q "kivo: turn forecast at unit 1's turn" "$work/log" || { echo "the next turn did not start"; ok=1; }
# Step 43's script gives the map-object layer type 2, which the meadow's kind 0 has no effect of.
grep -q "^event: the map-object layer takes type 2 on a map of kind 0: effect 0 (handle 0)$" "$work/log" ||
    { echo "the map-object layer's effect line is missing"; ok=1; }
# The game over's music (file 400/6) gives way to the step's field music (the first battle's,
# file 400/13) once the battle goes on.
music=$(grep -E "^kivo: sound: stream 0 plays file|^kivo: the lost battle goes on|^event: the battle taken up again has music" "$work/log" | tail -n 4 | tr '\n' '|')
want_music="kivo: sound: stream 0 plays file 400/6|kivo: the lost battle goes on from the ring's moment 2|"
want_music="${want_music}kivo: sound: stream 0 plays file 400/13|event: the battle taken up again has music cue 13|"
[ "$music" = "$want_music" ] || { echo "the music lines differ: $music"; ok=1; }
[ "$(grep -c 'title: top menu in' "$work/log")" -eq 1 ] || { echo "the title came back"; ok=1; }
# The banner's pale letter, the three rows' dark frame with the first row's white label and the
# third's below the two of a game over without the restart, and the sky where the battle's
# turn-order list stood (put away with the battle's end).
check_frame 960 12 548 520 255 208 177 255 700 620 18 11 25 255 829 668 255 255 255 255 960 835 246 246 246 255 \
    960 950 158 195 231 255
# The battle again: the unit panel's full hit-point bar, the command panel (a cell's plate and
# the lit wait cell's rim under its cursor), the grass left of the panel opened again (no frame
# beside its cells; the lamp's pool lights it), the map where the game over's rows were (the trodden
# ring's decal lies there).
check_frame 1200 12 450 740 255 255 255 255 800 640 41 51 107 255 1056 605 127 118 105 255 740 600 138 201 73 255 960 660 179 178 137 255
exit $ok
