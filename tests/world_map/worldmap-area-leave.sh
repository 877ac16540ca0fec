#!/bin/sh
# The area map left for the overview, over a copy of the campaign's kept save
# (tests/e2e/worldmap-area-leave.txt: slot 1 loaded from the title, the army sent from the lake to
# Thornfield, whose arrival takes it into area 0): the base-point menu's leave entry asks the
# question (state 13; frame 1152 shows its text over the leave row's help line), the yes answer clears the area's variable and
# closes the map with exit code 12 (the music kept), the overview opens with the army's fast
# journey back to Ashford (point 17), and once it has arrived the autosave runs (states 21 and
# 22: the save pictures' loader starts with type 3 and the autosave window writes slot 0) before
# the map goes idle, with the carried items checked against the stock (frame 1500 shows the army
# on Ashford). Ashford's base-point menu offers its shop (frame 1617: the shop row lit); choosing
# it closes the map and opens the camp's shop (kind 1, the campaign's market value 5) over it
# (state 17), whose shopkeeper greets the army; once the shop has been left and has closed the
# map opens again (states 21, 1 and 10; frame 2021 shows the army on Ashford).
# The autosave is then read back: a second run from the title over that save directory
# (tests/e2e/worldmap-autosave-event.txt, the title's load as title-load-autosave.txt has it)
# finds the auto-save row first in the load window (frame 500: its mark), loads slot 0 and resumes
# on the world map with the army on Ashford (frame 1000), where the story's overview event script
# names event 8 (the council at the camp), so the guide offers its event row: the pointer clicks
# it, the event's record sets story stage 21 and the map leaves for the event through the leave
# effect (the picture effect behind the menus starts, state 12). The manager's exit then opens
# scene kind 5, the sortie screen for the picked step's stage (2, not in the stage list: battle 0,
# limit 0) over the loaded army; the stage (kind 1) stays queued under it while it is up, so
# nothing starts, and the right click only puts its battle information away.
# usage: worldmap-area-leave.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --frames 2022 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1152,1500,1617,2021 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: world map: (state (1[0-9]?|2[0-2]?)$|pop menu|the leave-area|the manager opens|the army reaches|the autosave|the carried|shop|the shop has closed)" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
# The campaign's map, the journey to Thornfield and the area opened in place (states 6-9 are not
# listed), then the leave-area path.
want="kivo: world map: state 2|kivo: world map: the manager opens (exit code 0, scene kind 2)|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: the carried items are checked (all backed)|kivo: world map: state 10|"
want="${want}kivo: world map: the army reaches point 12, the journey is over|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: the carried items are checked (all backed)|kivo: world map: state 10|"
want="${want}kivo: world map: pop menu item 103|kivo: world map: state 13|kivo: world map: the leave-area question ends with 0|kivo: world map: state 11|kivo: world map: state 16|kivo: world map: state 20|kivo: world map: state 19|kivo: world map: state 2|kivo: world map: the manager opens (exit code 0, scene kind 2)|kivo: world map: state 21|kivo: world map: the army reaches point 17, the journey is over|kivo: world map: the autosave is prepared|kivo: world map: the autosave window opens|kivo: world map: state 22|kivo: world map: the autosave window is done|kivo: world map: state 1|kivo: world map: the carried items are checked (all backed)|kivo: world map: state 10|"
want="${want}kivo: world map: pop menu item 104|kivo: world map: state 16|kivo: world map: shop 1 (value 5) opens|kivo: world map: state 17|kivo: world map: the shop has closed: the map opens again|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: the carried items are checked (all backed)|kivo: world map: state 10|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the leave-area path"; ok=1; fi
grep -q "^kivo: world map: event 49 is step 49, kind 2$" "$work/log" || { echo "Thornfield's arrival did not name step 49"; ok=1; }
# The music was kept across the reopen: cue 7 started once.
[ "$(grep -c 'world map: cue 7 starts' "$work/log")" = 1 ] || { echo "the music restarted"; ok=1; }
[ -n "$(find "$work/save" -name GAME-00000000.SAV)" ] || { echo "no autosave in slot 0"; ok=1; }
grep -q "^save/load: slot 0 saved" "$work/log" || { echo "the save service saved no slot 0"; ok=1; }
grep -q "^kivo: world map: the save pictures' loader starts with type 3" "$work/log" || { echo "the autosave started no picture"; ok=1; }
# The question's yes row over the leave row's help line (dimmed); the army on Ashford.
check_frame 1152 12 960 630 122 104 69 255 124 1018 128 128 128 255
check_frame 1500 12 960 528 200 40 40 255
grep -q '^kivo: shop: kind 1 (value 5, variant 0) opens' "$work/log" || { echo "the camp's shop did not open"; ok=1; }
check_frame 1617 12 1150 700 106 99 84 255 1150 637 26 35 73 255
check_frame 2021 12 960 528 200 40 40 255
# The autosave read back from the title.
"$kivo" --skip-advertise --frames 1430 --step-per-frame --draw-captured-only --verbose --save "$work/save" --data "$data" \
    --input "$(dirname "$input")/worldmap-autosave-event.txt" --screenshot "$work/shots" --screenshot-frames 500,1000 > "$work/load-log" 2>&1 \
    || { echo "the load run ended with status $?"; ok=1; }
lines=$(grep -E "^(save/load window: slot [0-9]+ loaded|title: the loaded game|kivo: world map: (overview with|state 10$))" "$work/load-log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="save/load window: slot 0 loaded|title: the loaded game resumes in mode 2 (the world map)|kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 17|kivo: world map: state 10|"
if [ "$lines" != "$want" ]; then echo "the autosave was not loaded back onto the world map"; ok=1; fi
check_frame 500 12 574 224 255 217 102 255
check_frame 1000 12 960 528 200 40 40 255
lines=$(grep -E "^kivo: world map: (the guide decides|the overview event|event 8|no story record|the leave picture|state 12$)" "$work/load-log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: the guide decides command 109|kivo: world map: the overview event 8 is chosen|kivo: world map: event 8 starts on stage 21 (kind 0)|kivo: world map: the leave picture effect starts|kivo: world map: state 12|"
if [ "$lines" != "$want" ]; then echo "the guide's event row did not start the camp's event"; ok=1; fi
# The event exit queued the stage under the sortie screen: the screen opens and the stage waits
# for its close.
lines=$(grep -E "^(kivo: scene: |kivo: sortie: (opening for|the screen (opens|is gone)|the battle information is closed)|scene: chapter [0-9]+ scene [0-9]+ entered)" "$work/load-log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: sortie: opening for stage 2, battle 0|kivo: sortie: the screen opens for battle 0 with 7 units, limit 0, level mode 0|kivo: sortie: the battle information is closed; the panel takes the input|"
if [ "$lines" != "$want" ]; then echo "the event exit's scene kind 5 did not open the sortie screen over the queued stage"; ok=1; fi
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
