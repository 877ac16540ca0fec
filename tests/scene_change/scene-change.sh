#!/bin/sh
# A scene that changes its map without leaving the event (tests/e2e/scene-change.txt): a new game
# started at chapter 1's step 30 opens on the knoll (map 2) with the first battle's units. A second
# thread aims a spark at the imp and plays it from the hero; an effect slot plays the common spark
# at the imp's cell, the imp's stone lands on the hero and its binding holds him, and the field's
# staged clear starts; the
# scene is skipped during the clear, which then ends at once; step 30's advance runs the chapter's
# keyed flag entry 4 (tags, groups, stat 11, a battle item, a day). The skip carries into step 31,
# whose record names the meadow: its effect slot 4 stays quiet while skipping, its clear runs at
# once and its map change goes through the stage change's states to the meadow, activated with
# its event extras; the battle takes the meadow's terrain and its units stand on its heights. The
# knoll's story scene binds its texture pack. Frame 420 shows the knoll (its raised near-left rows, sky where the meadow
# has its far-right rise), frame 500 the meadow after the scene (its far-right rise where the
# knoll shows sky; the near-left corner is sky on both). The knoll's story activation starts its
# map effect (the game constants name the spark; the meadow has none); on the meadow the imp of
# the entry data's stage-change group
# joins, the meadow lays its item and the battle is refreshed; the camera looks at the hero's cell
# and is zoomed in; it is given back to the battle when the scene ends, its record marked changed
# and the zoom blended back.
# usage: scene-change.sh kivo data input frame_pixel_check work-dir
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 860 --verbose \
    --save "$work/save" --data "$data" --input "$input" --story-step 30 --screenshot "$work/shots" \
    --screenshot-frames 420,630 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^event: (story starts|step 3[01] runs|story goes on|the scene projectile is in state 4|map [12] activated|map texture pack|effect|the effect|every effect|flag script|the advance entry [0-9]+ of step 30|the battle takes|the scene (clear starts|is cleared|is skipped)|stage change|the map effect|the camera focuses|camera hand-over state 6|input state flag|the camera's record [0-9]+ is marked changed|unit link|entry unit|no entry record|the new map lays|the deployment formation)|^kivo: (battle refreshed|the map lays|the scene's link)|^scene: chapter 1 scene 3[01] |^event scene: the sounds " "$work/log" |
    sed -E 's/\(handle [0-9a-f]+\)/(handle)/' | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="event: story starts at chapter 1, step 30|event: the map effect 0 starts at the decal (8.0, 6.0)|event: map texture pack 1 loaded into the layer's dynamic texture 1 (1 texture(s))|"
want="${want}event: map 2 activated on layer 0 (event scene): decal state 2 at (8.0, 6.0), 0 animation groups, 0 map-object rows, 2 light records|"
want="${want}scene: chapter 1 scene 30 entered (map 3, battle 1)|event: step 30 runs its script (432 bytes)|"
# The second spark (thread 1) is made, aimed at the imp and played from the hero at once; the first
# is made and played at the imp's cell once the screen is in.
want="${want}event: effect 0 (variant 0) created in slot 2 (handle)|event: effect slot 2 aims at actor handle 3 (1 target(s))|"
want="${want}event: the effect of slot 2 plays from actor handle 0 on 1 target(s)|"
want="${want}event: effect 0 (variant 0) created in slot 1 (handle)|event: the effect of slot 1 plays at cell (8, 6)|"
want="${want}event: the effect of slot 2 is done|event: the effect of slot 2 is let go|"
# The imp's stone lands on the hero and its binding holds him before the field's clear starts.
want="${want}event: the scene projectile is in state 4 at frame 16 of 16|event: the scene clear starts (mode 2, 2 to clear, 60 frames apart)|"
want="${want}event: the scene is cleared at once (mode 2, 2 enemy units)|event: the scene is skipped|"
# The skip has let the effect slots go at its start, so the scene's end finds none held.
want="${want}event: the effect of slot 1 is done|event: every effect slot is let go (0 held an effect)|"
# Step 30's advance runs the chapter's keyed entry 4: the hero is tagged and put in group 2,
# the group's stat 11 rises, his script byte is set, a battle item is used up, a day passes and
# entry 5 opens.
want="${want}event: flag script sets unit 1's tag to 2 (its member, its battle unit)|event: flag script sets unit 1's group to 2 (its member, its battle unit)|"
want="${want}event: flag script adds 2 to stat 11 of group 2: 1 battle unit(s), 1 member(s)|event: flag script adds 1 to stat 11 of group 2: 1 battle unit(s), 0 member(s)|"
want="${want}event: flag script adds 1 to stat 11 of group 2's 1 member(s)|event: flag script adds 1 to stat 11 of the 1 member(s) of tag 2|"
want="${want}event: flag script sets unit 1's script byte to 3|"
want="${want}event: flag script uses up item 3 of the battle's army (0 left)|event: flag script lets 1 day(s) pass (day count 1, elapsed days 1)|"
want="${want}event: flag script posts notice {4, 6, 0}|event: flag script opens entry 5|"
# Its comparisons (the hero stands, the new game's counters are 0, the empty sortie team is no
# solo or trio team) all hold.
want="${want}event: flag script finds the sortie team of set 0 holding 0 unit(s): solo 0|event: flag script finds the sortie team of set 0 holding 0 unit(s): trio 0|"
want="${want}event: the advance entry 4 of step 30 answers 1|"
want="${want}event: story goes on to step 31|scene: chapter 1 scene 31 entered (map 3, battle 1)|"
want="${want}event: the scene is skipped|event: step 31 runs its script (304 bytes)|event: effect slot 4 is set to stay quiet while skipping|"
want="${want}event: effect slot 4 is quiet while skipping: the command does nothing|event: the scene is cleared at once (mode 1, 0 enemy units)|"
want="${want}event: the scene clear starts (mode 1, 0 to clear, 0 frames apart)|event: stage change state 1 (to step 31); the squads start again|event: stage change state 2|event: stage change state 3 (map 1)|"
want="${want}event: map 1 activated on layer 0 (event scene): decal state 2 at (8.0, 6.0), 2 animation groups, 0 map-object rows, 2 light records|event: the battle takes the new map's terrain; 3 units stand on its heights|"
# The imp of the entry data's stage-change group joins, the meadow lays its item, the formation
# (empty in a new game) moves nobody, and the battle is refreshed with the four units.
want="${want}event: entry unit 4 (side 2, level 2) joins at (9, 2) facing 2 as number 6|kivo: the map lays item 4 x1 on cell (6, 2)|event: the new map lays 1 item(s) on its cells|"
want="${want}event: the deployment formation: 0 of 12 positions hold a unit, 0 moved|kivo: battle refreshed on the new map: 4 units, 1 map objects, 1 drop items|event: stage change state 0: the new map is on layer 0|"
# Then the camera looks at the hero's cell from the standard distance, and the script reads the
# input state's held flag (nothing is held) and queues a kind-1 link from the hero to the second
# unit.
want="${want}event: the camera focuses on (3.50, 1.22, 4.50) from 50 over 1 frames|event: input state flag 0 is 0|event: unit link {1, 2, kind 1, value 1} in record 0|"
# The event's end gives the camera back, its restored record marked changed; the zoom the scene
# left blends back (hand-over state 6), which marks the record again.
want="${want}event: the camera's record 0 is marked changed|event: the camera's record 0 is marked changed|event: camera hand-over state 6|"
# The scene closes as the step hands the battle back, and the skip ends: each stops the sounds of
# categories 2-6 at once.
want="${want}event scene: the sounds of categories 0x7C fade out over 0 ms|event scene: the sounds of categories 0x7C fade out over 0 ms|"
# At the next unit's turn the hero's kind-1 link sets the second unit's trigger bit.
want="${want}kivo: the scene's link from unit 1 sets unit 2's trigger bit to 1|"
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the scene lines differ from:"; echo "$want" | tr '|' '\n'; ok=1; }
# Both sparks ran in the effect library and were let go.
[ "$(grep -c "kivo: effect [0-9a-f]*: released after" "$work/log")" -ge 2 ] || { echo "the sparks were not released"; ok=1; }
check_frame 420 30 522 470 111 167 73 255 1500 640 129 170 221 255
# The skip empties the scene's effect slots at once (the knoll's spark goes with them): the grass at
# 1500,640 is the darker since.
check_frame 630 30 300 1000 163 199 232 255 1500 640 77 130 55 255
exit $ok
