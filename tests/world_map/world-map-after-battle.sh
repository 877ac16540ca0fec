#!/bin/sh
# The world map after the sample battle (tests/e2e/world-map-after-battle.txt): once the battle
# result hands back, the scene kind becomes 2 and the manager goes 2 -> 4 -> 5 (the world pack
# loads, the objects are made) -> 21 -> 1 -> 10, the overview lists its six areas and shows its
# seven routes (open since the story's first step began) with the army on base point 17, the
# overview menu opens and names the army's point, the encyclopedia's two shared files are in
# before state 1 goes idle, and cue 7 starts on stream slot 0; the world pack's land model is made
# in model slot 0. Frame 1066 shows the overview: the sky, the land model, the base points, the
# routes, the army's figure (its red body) on its point and the cursor marker (white) beside it, the status parts (top left), the calendar
# with the progress record's date (top right, day 1 and "0 today"), the point's name and its help
# line, the funds window (bottom right), the notice of the battle's met challenge (right, under the
# calendar), and matches its expected image (made with `imgdiff --scale FRAME 160x90 OUT`). The pad
# moves the cursor to point 19, which is named (frame 1112: the help line shows), and the decide
# press starts the journey: frame 1137 shows the army on the lit route between the points; on
# arrival the lake's script names the story's event 19, step 19 (the first arrival after the first
# battle: it opens the title's gallery), whose kind 5 keeps the army on the map (outcome 0); frame 1187 the army on point 19 and the calendar one day on (day 2, "1 day"; its region matches the
# second expected image, made with `--region 1480 20 400 120` at 100x30). A decide press on the
# army's own point opens its base-point menu (frame 1217: its first row lit); cancel closes it and
# the point's help comes back (1236). Once the pointer is used the cursor window is in pointer
# mode, the cursor marker is gone, and the guide panel opens with its six overview entries, offering the zoom out (frame 1272
# shows its rows at the pointer). A click on that row zooms the camera out: frame 1357 shows the
# far icons and the army on the smaller map, the whole land with the sky round it, and the entry has become the zoom in. A click on the guide's system row
# opens the system menu (frame 1387); its save/load item opens the sub menu (1467, the save row
# lit) and its save item the save window (1617, the map's scene behind it), which saves into slot 1 (a field event request; its result 3, done,
# and GAME-00000001.SAV in the save directory). Back on the map the pointer comes in again and
# the guide reopens; the guide sits beside the map (it does not take the manager's focus) and
# only its list counts as interface, so a press on the army's point starts and ends a drag and
# its click opens the base-point menu, whose organize entry closes the map (state 16) and opens
# the organize top over the army (state 17; frame 1747 its command menu over its background); the
# cancel leaves it, and once it is torn down the map opens again (21 -> 1 -> 10, frame 1816). The X button
# opens the system menu again; its item entry opens the item window, empty without an
# obtained-item record (frame 1947), and A closes it: the map is idle again with the army on the
# lake (frame 2046). On the reopened map a click on point 17 sends the army there (a day
# passes; frame 2202 shows it on 17, point 19 bare) and a press dragged across the map switches
# the drag mode on and off, the guide reopening after it; a right click on the map opens the
# system menu at the pointer (frame 2246); a second right click closes it and a click on the
# guide's zoom row zooms the camera in (the guide's rows take the pointer after its reopenings).
# The WAV holds
# the world-map music (stream 7, a 349 Hz tone).
# usage: world-map-after-battle.sh kivo data input frame_pixel_check imgdiff tone_check expected work
kivo=$1 data=$2 input=$3 check=$4 imgdiff=$5 tone=$6 expected=$7 work=$8
. "$(dirname "$0")/../support/check-frame.sh"
calendar=$(dirname "$expected")/world-map-after-battle-calendar-frame820.png
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 2340 --verbose --save "$work/save" \
    --data "$data" --input "$input" --battle-end-driver --audio-out "$work/run.wav" --screenshot "$work/shots" \
    --screenshot-frames 1066,1112,1137,1187,1217,1236,1272,1357,1387,1467,1617,1747,1816,1947,2046,2202,2246 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (battle result over|world map: (state|the manager|world pack|overview|the overview menu|point|the base-point menu|cue|the guide|the camera|the army|a day|the organize|the system menu|the save window|pop menu|drag mode))" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: battle result over: handed back to the event flow|kivo: world map: state 2|kivo: world map: the manager opens (exit code 0, scene kind 2)|kivo: world map: state 4|kivo: world map: state 5|kivo: world map: world pack 800/0: 28 entries, 22 base points, 9 routes, camera record applied, sky ffe0a040 to fff0e0c8|kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 17|kivo: world map: the overview menu opens|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|kivo: world map: point 17 is \"Ashford\" (The army's camp, with a market by the walls.)|kivo: world map: point 19 is \"Lake Veil\" (A misty lake with a shrine on its island.)|kivo: world map: cue 7 starts on stream slot 0|kivo: world map: the army sets out from point 17 to point 19|kivo: world map: the army reaches point 19, the journey is over|kivo: world map: a day passes (day 2, month 1, day count 1)|kivo: world map: point 19's event 19 gives outcome 0|kivo: world map: the base-point menu of point 19 opens with 2 items|kivo: world map: the guide opens with 6 entries, zoom entry 484|kivo: world map: the guide decides command 484|kivo: world map: the camera zooms out|kivo: world map: state 14|kivo: world map: state 10|kivo: world map: the guide's zoom entry becomes 418|kivo: world map: the guide decides command 416|kivo: world map: state 15|kivo: world map: the system menu opens|kivo: world map: state 10|kivo: world map: pop menu item 36|kivo: world map: the save window opens|kivo: world map: the save window's field event is over|kivo: world map: the guide opens with 6 entries, zoom entry 418|kivo: world map: point 19 is \"Lake Veil\" (A misty lake with a shrine on its island.)|kivo: world map: drag mode on|kivo: world map: the guide opens with 6 entries, zoom entry 418|kivo: world map: drag mode off|kivo: world map: the base-point menu of point 19 opens with 2 items|kivo: world map: pop menu item 106|kivo: world map: state 16|kivo: world map: state 17|kivo: world map: the organize screens have closed: the map opens again|kivo: world map: the overview menu opens|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|kivo: world map: point 19 is \"Lake Veil\" (A misty lake with a shrine on its island.)|kivo: world map: state 15|kivo: world map: the system menu opens|kivo: world map: state 10|kivo: world map: pop menu item 33|kivo: world map: the guide opens with 6 entries, zoom entry 418|kivo: world map: point 17 is \"Ashford\" (The army's camp, with a market by the walls.)|kivo: world map: drag mode on|kivo: world map: the guide opens with 6 entries, zoom entry 418|kivo: world map: drag mode off|kivo: world map: the army sets out from point 19 to point 17|kivo: world map: the army reaches point 17, the journey is over|kivo: world map: a day passes (day 3, month 1, day count 2)|kivo: world map: the guide opens with 6 entries, zoom entry 418|kivo: world map: drag mode on|kivo: world map: the guide opens with 6 entries, zoom entry 418|kivo: world map: drag mode off|kivo: world map: state 15|kivo: world map: the system menu opens|kivo: world map: state 10|kivo: world map: the guide decides command 418|kivo: world map: the camera zooms in|kivo: world map: state 14|kivo: world map: state 10|kivo: world map: the guide's zoom entry becomes 484|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
# Leaving the battle takes its units' capsules out of the collision world, which the map outlives.
grep -q "^kivo: the battle's units are let go (3 pick bodies leave the collision world)" "$work/log" ||
    { echo "the battle's units kept their pick bodies"; ok=1; }
if [ "$lines" != "$want" ]; then echo "the log's lines are not the world map's path"; ok=1; fi
# The encyclopedia's shared data, both files in before state 1 lets the map go idle.
shared=$(grep -E "^(encyclopedia: shared data|kivo: world map: (state 1$|the shared encyclopedia))" "$work/log" | head -4 | tr '\n' '|')
echo "$shared" | tr '|' '\n'
if [ "$shared" != "encyclopedia: shared data 700/0 in: 2 characters, lists 6-8 of 3, 2, 1 entries|encyclopedia: shared data 700/1 in: 1 texts, lists 2 and 4 of 2 and 2 entries|kivo: world map: state 1|kivo: world map: the shared encyclopedia data is in; 2 characters met|" ]; then
    echo "the shared encyclopedia data is not in before the idle state"; ok=1
fi
grep -q "^kivo: world map: 800/0 entry 27: the land model in model slot 0$" "$work/log" || { echo "no land model"; ok=1; }
grep -q "^kivo: world map: event 19 is step 19, kind 5$" "$work/log" || { echo "the lake's event was not selected"; ok=1; }
# The funds window over the map (the sample army has no money yet), and the day's period counter.
grep -q "^kivo: funds window: 0 shown (priority 90)$" "$work/log" || { echo "no funds window"; ok=1; }
[ "$(grep -E '^kivo: world map: the item window (opens|is closed)$' "$work/log" | tr '\n' '|')" = "kivo: world map: the item window opens|kivo: world map: the item window is closed|" ] ||
    { echo "the item window did not open and close"; ok=1; }
grep -q "^kivo: world map: period counter 14 at 1$" "$work/log" || { echo "the day did not step period counter 14"; ok=1; }
# The carried items are checked when the map goes idle; the save window has the map's scene behind it.
grep -q "^kivo: world map: the carried items are checked (all backed)$" "$work/log" || { echo "no equipment check"; ok=1; }
grep -q "^kivo: world map: the map's scene is drawn behind the save windows$" "$work/log" || { echo "no scene behind the save window"; ok=1; }
check_frame 1066 12 960 528 200 40 40 255 1018 506 255 255 255 255 1000 510 233 188 88 255 1000 100 68 136 58 255 \
    1700 60 21 34 54 255 200 150 17 28 39 255 1000 1020 24 38 51 255 1800 810 25 38 60 255
"$imgdiff" "$expected" "$work/shots/frame-001066.png" --size 160x90 --tolerance 8 --share 0.99 || ok=1
# The battle's met challenge is announced on the map: its notice (icon and back) slides in at the
# right edge under the calendar.
grep -q '^kivo: notice {1, 2, 0} in slot 0: icon notice_icon_0011_00, "Challenge 2 met" for 180 frames; sound 62 plays$' "$work/log" ||
    { echo "no challenge notice"; ok=1; }
check_frame 1066 12 1700 180 16 24 48 255 1488 204 111 61 23 255
# The cursor on point 19 with its help line, the army still on 17; then the army on the lit route.
check_frame 1112 12 1000 1020 25 39 52 255 779 541 200 40 40 255
check_frame 1137 12 975 600 200 40 40 255 900 620 240 72 38 255
# Arrived: the army on point 19, the calendar a day on.
check_frame 1187 12 960 580 200 40 40 255 990 537 255 255 255 255
"$imgdiff" "$calendar" "$work/shots/frame-001187.png" --region 1480 20 400 120 --size 100x30 --tolerance 8 --share 0.99 || ok=1
# The base-point menu's lit first row and the row under it; then closed, with the help back.
check_frame 1217 12 1095 625 106 99 84 255 1095 690 97 102 129 255
check_frame 1236 12 1095 625 76 153 66 255 1000 1020 24 38 51 255
# Pointer mode: the guide's rows (opaque: the point's name label is clear of the guide's list),
# and where the cursor marker stood at 990,537 (frame 1187) the land shows.
check_frame 1272 12 1700 560 35 47 86 255 1700 380 39 54 100 255 990 537 65 131 55 255
# Zoomed out: a far icon, the army on the smaller map; the land, and the sky left of it and
# below its near coast.
check_frame 1357 12 604 357 140 140 150 255 1163 685 200 40 40 255 700 900 76 152 66 255 \
    200 600 137 192 229 255 960 960 183 214 235 255
# The system menu at the guide's system row; its sub menu with the save row lit; the save window.
check_frame 1387 12 1648 655 26 35 73 255
check_frame 1467 12 1341 657 106 99 84 255
check_frame 1617 12 800 270 30 40 83 255
check_frame 1947 12 1200 600 20 29 47 255
check_frame 2046 12 1200 600 71 144 61 255 1167 687 200 40 40 255
# The pointer's journey on the reopened map: the army on point 17, point 19's icon bare.
check_frame 2202 12 960 657 200 40 40 255 1167 700 140 140 150 255
# The system menu at the right click, over the land that frame 2202 shows there.
check_frame 2246 12 1100 849 26 35 73 255
check_frame 2202 12 1100 849 77 153 67 255
f=$(find "$work/save" -name GAME-00000001.SAV)
if [ -z "$f" ]; then echo "no game save in slot 1"; ok=1; fi
# The display settings written at the shutdown: the headless window on monitor 0, no sizes.
want_ini=$(printf 'ScreenMode=Window\nMonitor=1\nScreenWidth=0\nScreenHeight=0\nWindowPosX=0\nWindowPosY=0\nWindowWidth=0\nWindowHeight=0\n.')
have_ini=$(cat "$work/save/config.ini" 2>/dev/null; printf '.')
if [ "$have_ini" != "$want_ini" ]; then echo "config.ini is not the eight display lines:"; cat "$work/save/config.ini"; ok=1; fi
# The save directory is kept for the run that loads slot 1 from the title.
rm -rf "$work-save" && cp -r "$work/save" "$work-save" || ok=1
# The organize top over the army between the map's close and its reopening.
[ "$(grep -E '^kivo: organize: the top (opens|is torn down)' "$work/log" | tr '\n' '|')" = "kivo: organize: the top opens in mode 0 over 3 units|kivo: organize: the top is torn down (last unit kept)|" ] ||
    { echo "the organize top did not open and go"; ok=1; }
check_frame 1747 12 1500 450 26 33 73 255 960 540 18 25 51 255
# Reopened after the base-point menu's organize entry: the far map with the army, the calendar.
check_frame 1816 12 604 357 140 140 150 255 1167 687 200 40 40 255 1700 60 21 36 69 255
"$tone" "$work/run.wav" 48000 6 349:2:3360 || ok=1
[ -n "$KEEP" ] || rm -rf "$work"
exit $ok
