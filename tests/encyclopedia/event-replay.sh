#!/bin/sh
# The encyclopedia's event article replays its scene and comes back (tests/e2e/encyclopedia-event-replay.txt),
# over a copy of the campaign's kept save, slot 1 loaded from the title: the article's action
# sends commands 31 and 14, the event player fades to black and arms chapter 1's step 8 as a
# replay, command 19 takes the controller through state 15 out of the menu and the step's scene
# runs; its record is passed over in a replay, so the story waits and ends the replay, which runs
# the way back: the encyclopedia resumes through state 8, pops the event player and shows the
# article again. Closing the encyclopedia then returns to the world map.
# Frame 1380 shows the article, 1470 the scene (the menu's blue gone, the signpost step 8 places
# shows; the sample's map is not loaded for a scene without a battle), 1600 the article again,
# 1830 the world map. Then the encyclopedia opens again with the public list's section
# (opened by the first article's script): 2490 and 2780 show the public list. Last, the legends
# list: 2960 with its unread row's mark, 3110 after the row was read.
# usage: event-replay.sh kivo data campaign-save input frame_pixel_check work-dir
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 3120 --verbose \
    --save "$work/save" --data "$data" --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1380,1470,1600,1830,2490,2780,2960,3110 > "$work/full.log" 2>&1
rc=$?
# The replay and the public list are checked on the log up to the public list's second opening
# (its second "shows 1 entries" line); the legends list follows.
awk '{ print } /the entry list of kind 2 shows 1 entries/ && ++n == 2 { exit }' "$work/full.log" > "$work/log"
lines=$(grep -E "^kivo: encyclopedia: (command (12|14|17|19|31)|the event player|state (8|15)|resumes|back to page|text page|page 10 pushed|the command list is cancelled|closed)|^event: (the replay|step 8 runs|event state 5)|^scene: chapter 1 scene 8 |^kivo: world map: the manager opens" "$work/log" |
    tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: the manager opens (exit code 0, scene kind 2)|kivo: encyclopedia: command 12 (8193)|"
want="${want}kivo: encyclopedia: text page 7 pushed for entry 0x2001 (depth 3)|kivo: encyclopedia: command 31 (1)|"
want="${want}kivo: encyclopedia: command 14 (event 1 8 0)|kivo: encyclopedia: page 10 pushed (depth 4)|"
want="${want}kivo: encyclopedia: the event player starts the replay (1, 8, 0)|"
want="${want}event: the replay of chapter 1 step 8 (0) is armed; back to scene kind 4 after it|"
want="${want}kivo: encyclopedia: command 19 (0)|kivo: encyclopedia: state 15|"
want="${want}scene: chapter 1 scene 8 entered (map 1, battle 0)|event: step 8 runs its script (224 bytes)|event: event state 5|"
want="${want}event: the replay has ended; chapter 1 step 72 is pending again|kivo: encyclopedia: resumes|kivo: encyclopedia: state 8|"
want="${want}kivo: encyclopedia: back to page 7 (depth 3)|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 3 (depth 2)|"
want="${want}kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: the command list is cancelled|"
want="${want}kivo: encyclopedia: closed|kivo: world map: the manager opens (exit code 9, scene kind 2)|"
want="${want}kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|"
# The third opening: the public list's section opened by the first article's script, its notice,
# the list with its one available entry, the entry shown, and at the list's next opening the entry
# last shown (kept in the progress record) in the detail pane at once.
public=$(sed -n '/world map: the manager opens (exit code 9/,$p' "$work/log" |
    grep -E "^kivo: encyclopedia: (built|notice|the command list decides|the entry list|the public list)" | tr '\n' '|')
echo "$public" | tr '|' '\n'
wantPublic="kivo: encyclopedia: built: 10 pages, 10 commands|kivo: encyclopedia: notice 109: A new list of legends is now open.|"
wantPublic="${wantPublic}kivo: encyclopedia: the command list decides kind 6|kivo: encyclopedia: the entry list of kind 2 shows 1 entries (text kind -1)|"
wantPublic="${wantPublic}kivo: encyclopedia: the public list shows entry 0 (position 0)|kivo: encyclopedia: the command list decides kind 6|"
wantPublic="${wantPublic}kivo: encyclopedia: the public list shows entry 0 (position 0)|kivo: encyclopedia: the entry list of kind 2 shows 1 entries (text kind -1)|"
# The legends list (list kind 1, text kind 4): its two rows, the first decided and read.
legends=$(sed -n '/the command list decides kind 3/,$p' "$work/full.log" |
    grep -E "^kivo: encyclopedia: (the command list decides|the entry list|the article page|text page|back to page)" | tr '\n' '|')
echo "$legends" | tr '|' '\n'
wantLegends="kivo: encyclopedia: the command list decides kind 3|kivo: encyclopedia: the entry list of kind 1 shows 2 entries (text kind 4)|"
wantLegends="${wantLegends}kivo: encyclopedia: the entry list decides row 0 (entry 1 of kind 4)|kivo: encyclopedia: the article page shows entry 1 of kind 4 (position 0, picture 0, play 0)|"
wantLegends="${wantLegends}kivo: encyclopedia: text page 7 pushed for entry 0x4001 (depth 3)|kivo: encyclopedia: back to page 3 (depth 2)|kivo: encyclopedia: the entry list of kind 1 shows 2 entries (text kind 4)|"
ok=0
[ "$legends" = "$wantLegends" ] || { echo "the legends list lines differ from:"; echo "$wantLegends" | tr '|' '\n'; ok=1; }
[ "$public" = "$wantPublic" ] || { echo "the public list lines differ from:"; echo "$wantPublic" | tr '|' '\n'; ok=1; }
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the replay lines differ from:"; echo "$want" | tr '|' '\n'; ok=1; }
# The event player is pushed once and popped by the resume; the scene's spawned signpost shows.
[ "$(grep -c "^kivo: encyclopedia: the event player starts the replay" "$work/log")" -eq 1 ] || { echo "the replay started more than once"; ok=1; }
# The article: its body panel and the picture's light band; the scene: black where the menu was,
# the signpost's board (seen through the scene's camera: the world map's went with the map); the
# article again; the world map's grass.
check_frame 1380 6 960 540 39 48 82 255 1450 410 220 220 240 255
check_frame 1470 6 960 540 0 0 0 255 400 300 0 0 0 255 870 594 236 221 171 255
check_frame 1600 6 960 540 39 48 82 255 1450 410 220 220 240 255
# The public list (frame 2490): its title's first letter at 165,205, its row's new mark, no detail
# pane; opened again (frame 2780): the row read (no mark) and the detail pane with the entry last
# shown, its text's first letter at 1040,308.
check_frame 2490 12 165 205 255 255 255 255 873 292 147 133 92 255 1400 600 18 21 41 255
check_frame 2780 12 873 292 39 49 83 255 1400 600 39 48 82 255 1040 308 255 255 255 255
check_frame 1830 12 400 300 72 142 62 255
# The legends list: the first row's new mark while unread (frame 2960), gone once it is read
# (frame 3110: a read row whose flag reads as set shows no mark). The public entry's text goes
# with its hidden pane: only the background where its first letter stood.
check_frame 2960 12 873 292 147 133 92 255 1040 308 23 27 51 255
check_frame 3110 12 873 292 39 49 83 255 1040 308 23 27 51 255
exit $ok
