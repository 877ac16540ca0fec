#!/bin/sh
# A load from the world map's system menu (tests/e2e/world-map-load.txt) over a copy of the
# campaign's kept save: the load window opens over the map's scene, loads slot 1 (the greeting
# plays) and the manager leaves with the loaded game's exit code: the scene stack is reset and the
# world map opens again (scene kind 2) and goes idle with the army on the saved point; the story's
# pending step does not take over (no event state follows the load). Frame 1499 shows the army's
# marker on the lake. The system data's notice bit 102 is on (the story set it at the ford's
# clear, and the campaign's map after it gave the world-map notice {5, 0, 0}): the system record
# keeps the notice given, so neither opening adds it again.
# usage (title-load.txt beside the input): world-map-load.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 save=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$save" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 1500 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1499 > "$work/log" 2>&1
rc=$?
# From the map's own load on.
sed -n '/^kivo: world map: pop menu item 36$/,$p' "$work/log" > "$work/after"
lines=$(grep -E "^(kivo: world map: (state|the manager|the load|overview with)|save/load window: (slot|the greeting)|event: event state)" "$work/after" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: the load window opens|save/load window: slot 1 loaded|save/load window: the greeting plays voice group 1|"
want="${want}kivo: world map: the load window ends with 3 (done)|kivo: world map: state 16|kivo: world map: state 20|"
want="${want}kivo: world map: state 19|kivo: world map: state 2|kivo: world map: the manager opens (exit code 0, scene kind 2)|"
want="${want}kivo: world map: state 4|kivo: world map: state 5|"
want="${want}kivo: world map: overview with 7 areas and 8 routes (flag scripts ready), army on base point 19|"
want="${want}kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the map's load path"; ok=1; fi
grep -q "^kivo: world map: the map's scene is drawn behind the save windows$" "$work/after" || { echo "no scene behind the load window"; ok=1; }
! grep -q '^kivo: world map: the world-map notice is added$' "$work/log" || { echo "the world-map notice was added again"; ok=1; }
check_frame 1499 12 960 580 200 40 40 255
# A world pack that cannot be read: the same slot loaded from the title over a copy of the
# content whose file 800/0 is cut to 100 bytes; the map names the file once and goes back to the
# title (exit code 11 through states 16, 20 and 19), whose menu shows again.
cp -r "$data" "$work/data" && head -c 100 "$data/800/0.bin" > "$work/data/800/0.bin" || ok=1
rm -rf "$work/save" && cp -r "$save" "$work/save" || ok=1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 900 --verbose --save "$work/save" \
    --data "$work/data" --input "$(dirname "$input")/title-load.txt" > "$work/cut-log" 2>&1 || { echo "the cut-pack run ended with status $?"; ok=1; }
lines=$(grep -E "^(kivo: world map: (state|file 800|the manager)|title: (controller created|menu shows|closing))" "$work/cut-log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="title: controller created in state 16|title: menu shows new game, load, options, credits, gallery|title: closing with exit mode 3|"
want="${want}kivo: world map: state 2|kivo: world map: the manager opens (exit code 0, scene kind 2)|kivo: world map: state 4|"
want="${want}kivo: world map: state 5|kivo: world map: file 800/0 could not be read; nothing of it is used|"
want="${want}kivo: world map: state 16|kivo: world map: state 20|kivo: world map: state 19|"
want="${want}title: controller created in state 1|title: menu shows new game, load, options, credits, gallery|"
if [ "$lines" != "$want" ]; then echo "a cut world pack did not lead back to the title"; ok=1; fi
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
