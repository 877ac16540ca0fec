#!/bin/sh
# A new game's first chapter from the title to the world map (tests/e2e/chapter-one.txt): the
# opening scene's script runs command by command, the step hands over to the battle, the battle
# is won, its result is shown and the story goes back to the world map, in this order. Frame 500
# shows the hero's unit on the cell it walked to (its figure stands above the map's far edge,
# where frame 401, before the walk, shows the sky) under channel 0's window with the hero's line,
# on the side its facing gives, lit warmer by that cell's own colour (the map's one lit cell); frame 712 shows the hero dimmed to half alpha as it walks back
# (over the ground shadow under its feet, so darker than the hero alone).
# The step's condition entry pays the army 500 and gives it item 3; its action readies the battle,
# and four more steps each join a unit (types 2, 3, 1 and 13) before the last hands over. The
# music steps back under the scene and returns before it ends; the villager calls after the hero
# and the step's own music takes over.
# Each place has its own music, read from the WAV: the title's (392 Hz), the battle's field music
# (311 Hz, low under the battle's sounds; step 8's scene starts it) and the world map's (349 Hz).
# Then the world map's report opens the encyclopedia, which shows the entries the chapter's steps
# unlocked (see the end).
# usage: chapter-one.sh kivo data input frame_pixel_check work-dir tone_check
kivo=$1 data=$2 input=$3 check=$4 work=$5 tone=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 6700 --verbose --save "$work/save" --audio-out "$work/run.wav" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 401,500,540,625,635,712,730,6520,6690 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^event: (chapter 1 event data|stage event data|step [0-9]+ (runs|advances|hands|begins|starts|action)|step [0-9]+'s (action|battle)|thread 0 calls|activity request|transition)|^scene: chapter 1 scene 1 |kivo: battle over|kivo: battle result (stage|over)|battle turn 1\)$" "$work/log" |
    awk '/battle turn 1\)$/ { if (turn++) next; print "the first turn"; next } { print }' | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="event: chapter 1 event data loaded (4 blocks)|event: stage event data 901/1 loaded|scene: chapter 1 scene 1 entered (map 1, battle 1)|event: step 1 runs its script (1056 bytes)|"
for c in "124 (SpawnPlacedActor)" "124 (SpawnPlacedActor)" "50 (TurnActorToCell)" "73 (PlayActorIdle)" "2 (FadeInScreen)" "6 (WaitScreenFade)" "311 (SetMusicVolume)" "319 (SetBus4Volume)" "125 (BindActor)" "112 (WalkAlongX)" "119 (WaitWalk)" "288 (ActorSpeakInt)" \
         "155 (HalfFadeActor)" "161 (WaitActorAlphaFade)" "289 (ActorSpeak2Int)" "53 (TurnAllToActor)" "48 (SetActorFacing)" "48 (SetActorFacing)" \
         "81 (GetActorCell)" "87 (IsUnitInArmy)" "194 (LinkActorUnitValue)" "235 (PlaceMapMarker)" "156 (UnfadeActor)" "160 (FadeAlpha)" "268 (AskQuestion)" "313 (PlayVoiceBySetting)" "300 (PlayMusicFromList)" \
         "203 (OpenLetterbox)" "112 (WalkAlongX)" "119 (WaitWalk)" "204 (CloseLetterbox)" "159 (FadeActorAlpha)" "43 (CloseAllSpeech)" "309 (WaitSpeechClosed)" "236 (ClearMapMarkers)" "191 (StopBankSounds)" "285 (StopVoice)" "311 (SetMusicVolume)" "227 (AddActorStatus)" "1 (EndEvent)"; do
    want="${want}event: thread 0 calls command $c|"
done
want="${want}event: step 1 advances: its condition (type 4) holds|event: step 1 begins action 6|event: step 1's action is done; the story goes on|"
for j in "3 2 7" "4 3 2" "5 1 6" "6 13 8"; do
    set -- $j
    want="${want}event: step $1 starts without a script|event: step $1 action $2: unit $3 of unit data 1 joins|event: step $1 begins action $2|event: step $1's action is done; the story goes on|"
done
want="${want}event: step 8 runs its script (224 bytes)|event: thread 0 calls command 124 (SpawnPlacedActor)|event: thread 0 calls command 194 (LinkActorUnitValue)|event: thread 0 calls command 2 (FadeInScreen)|event: thread 0 calls command 1 (EndEvent)|event: step 8 hands over to the map|the first turn|kivo: battle over: the battle end is handed to the story (option 0)|event: step 8's battle ended (option 0); the result opens|kivo: battle result stage 1|kivo: battle result stage 2|kivo: battle result stage 3|kivo: battle result stage 4|kivo: battle result stage 6|kivo: battle result over: handed back to the event flow|event: activity request 2 queued (game state 2)|event: transition 6 applied|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the chapter's path"; ok=1; fi
# The new game reads character creation's two effect files ahead (language 1's).
grep -q "title: effect 911 (file 200/1109) read ahead" "$work/log" && grep -q "title: effect 912 (file 200/1117) read ahead" "$work/log" ||
    { echo "the new game's effect files were not read ahead"; ok=1; }
grep -q "event: music volume to 70% over 30 frames" "$work/log" || { echo "the music did not step back"; ok=1; }
# The villager's call comes from the step's voice list of the voice setting: the greeting.
grep -q "kivo: sound: stream 1 plays file 40[12]/4" "$work/log" || { echo "the villager's call was not voiced"; ok=1; }
# The step's music list gives the theme (stream 10), which takes over from the title's piece.
grep -q "event: music from list entry 0 (cue 10) at 100%" "$work/log" && grep -q "kivo: sound: stream 0 plays file 400/10" "$work/log" ||
    { echo "the step's music did not play"; ok=1; }
# The chapter's scenes start by reading ahead the backgrounds of the first scene's map and of the
# next map (both the meadow) and the shared battle files the sample has (entry file 1). Entering the first
# scene reads the next map's files ahead (stage 2's row: background 1).
[ "$(grep -E "^(scene: (the next map|chapter 1 scene [18] |chapter 1's scenes)|bg: map 1 at 0%: )" "$work/log" | tr '\n' '|')" = 'bg: map 1 at 0%: 1 of its files prefetched ("map/meadow.map")|bg: map 1 at 0%: 1 of its files prefetched ("map/meadow.map")|scene: chapter 1'"'"'s scenes start at scene 1: 3 files read ahead|bg: map 1 at 0%: 1 of its files prefetched ("map/meadow.map")|scene: the next map 2 (background 1): 1 files prefetched|scene: chapter 1 scene 1 entered (map 1, battle 1)|scene: chapter 1 scene 8 entered (map 1, battle 1)|' ] ||
    { echo "the scene entry did not read the maps ahead"; ok=1; }
grep -q "event: actor 0 stops at (0, 4) facing 2" "$work/log" || { echo "the hero did not stop on (0, 4)"; ok=1; }
# The scene's own actors come from the stage's placement table: an event object in slot 0 and an
# event unit in slot 32.
grep -q "event: placement row 0 spawns actor 20 as an event object in slot 0 at (1, 3)" "$work/log" || { echo "the event object was not spawned"; ok=1; }
grep -q "event: placement row 1 spawns actor 21 as an event unit in slot 32 at (6, 8)" "$work/log" || { echo "the event unit was not spawned"; ok=1; }
# The step's condition entry pays the army and stocks item 3; the funds come through the battle.
grep -q "event: flag script funds 0 -> 500 (500 asked)" "$work/log" || { echo "the condition entry paid nothing"; ok=1; }
[ "$(grep -E "^event: flag script (gives|takes) item 3" "$work/log" | tr '\n' '|')" = "event: flag script gives item 3 (1 held)|event: flag script gives item 3 (2 held)|event: flag script takes item 3 (1 held)|" ] ||
    { echo "item 3 was not stocked"; ok=1; }
grep -q "army after the battle: funds 500 (gained 500, spent 0)" "$work/log" || { echo "the funds did not last"; ok=1; }
if grep -q "flag opcode [0-9]* is not built" "$work/log"; then echo "the chapter runs an unbuilt flag opcode"; ok=1; fi
# The hero faces -x when it speaks: its window goes on side 1 with the two styles swapped.
grep -q "event: speech channel 0 shows text 3 page 0 for actor 0 (side 1, style 10)" "$work/log" || { echo "the hero's line is not on side 1"; ok=1; }
check_frame 500 12 731 361 73 104 210 255 200 732 32 41 80 255 335 600 239 240 243 255
# The line names its speaker (row 1 of common block 1): the name plate under the window, where
# the sky would show without it.
check_frame 500 12 400 862 51 61 128 255
check_frame 401 12 734 349 115 157 210 255
# They wear their looks from the stage's event data: the signpost's post and board on (1, 3), the
# villager's grey figure on (6, 8).
grep -q "event: actor 200 takes looks 1 of kind 4 (16x16)" "$work/log" || { echo "the signpost has no motion set"; ok=1; }
grep -q "event: actor 232 takes looks 1 of kind 5 (32x16)" "$work/log" || { echo "the villager has no appearance"; ok=1; }
grep -q "event: map marker on (8, 6), lift 0" "$work/log" || { echo "the imp's cell got no marker"; ok=1; }
check_frame 401 12 823 361 161 110 60 255 821 353 236 221 171 255 823 581 120 120 110 255
# Walking back the hero is dimmed to half: its coat shows the grass through it (opaque it is
# 60 90 201 on a neutral cell; frame 500 shows it lit warmer).
grep -q "event: actor 0 fades from alpha 255 to 128 over 8 frames" "$work/log" || { echo "the hero did not fade"; ok=1; }
check_frame 712 12 779 389 63 96 164 255
# While the flower closes the imp's cell has the hero's first cell's colour. (The question's
# window covers the imp the whole time in the map's centred view, so no frame shows it lit.)
grep -q "event: cell (8, 6) takes the colour FF86949C of cell (0, 4)" "$work/log" || { echo "the imp's cell took no colour"; ok=1; }
# The letterbox bars over the hero's way back: the bands black, their gradients half, the sky
# between them as it is.
check_frame 730 12 960 40 0 0 0 255 960 1040 0 0 0 255 960 85 56 73 99 255 960 180 118 159 215 255
# The villager's part runs in the scene's second thread once the hero has spoken: it takes the
# second class, swings the sword (item 1, the weapon row's motion 10), the hero looks round at it
# and back, and it vanishes before the question.
[ "$(grep -E "^event: thread 1 calls" "$work/log" | tr '\n' '|')" = "event: thread 1 calls command 64 (SetActorClass)|event: thread 1 calls command 212 (PlayActorWeaponMotion)|event: thread 1 calls command 51 (TurnActorAround)|event: thread 1 calls command 51 (TurnActorAround)|event: thread 1 calls command 224 (VanishActor)|" ] ||
    { echo "the villager's thread did not run its part"; ok=1; }
grep -q "event: actor 232 plays the motion 10 of item 1 (kind 0, effect 10 of set 10)" "$work/log" || { echo "the villager did not swing the sword"; ok=1; }
[ "$(grep -E "^event: (actor 232 vanishes|thread 0 calls command 268 )" "$work/log" | tr '\n' '|')" = "event: actor 232 vanishes from (6, 8)|event: thread 0 calls command 268 (AskQuestion)|" ] ||
    { echo "the villager did not vanish before the question"; ok=1; }
# The hero's cell goes into the script's two variables, and as the hero is in the army the first
# imp gets its kind-3 link.
grep -q "event: actor 0 is on (0, 4), written to the script" "$work/log" || { echo "the hero's cell was not read"; ok=1; }
grep -q "event: unit link {4, 4, kind 3, value 1} in record 0" "$work/log" || { echo "the imp's link was not queued"; ok=1; }
# The battle's own step queues the link again (its start clears the earlier steps' links): the
# imp's first think gives its action the link's value, and the record is gone before it acts, so
# the think made again at its turn has none.
[ "$(grep -c "kivo: the action of unit 4 takes the scene's link value 1" "$work/log")" = 1 ] ||
    { echo "the imp's first think did not take its link"; ok=1; }
# Frame 540: the first imp half hidden in the grass (opaque it is 120 120 110, as frame 401 shows).
check_frame 540 12 1003 583 93 95 84 255
# Frame 712: the villager's cell is empty grass after the vanish.
check_frame 712 12 821 571 106 161 69 255
# While the hero asks, the scene's third thread takes the camera: it looks at the hero, zooms in
# (to 1.5), pans as far as keeps the hero and the imp in the speech area, zooms out (to the
# least, 1) and goes back to the view and zoom it took (0.70) before the answer; the event's end
# gives the battle its camera back.
[ "$(grep -E "^event: (thread 2 calls command (17[0-9]|18[0-2]) |the event takes the camera|camera |the camera goes back)" "$work/log" | sed 's/ aims at .* at speed / at speed /; s/ pans by ([-0-9]*, [-0-9]*) / pans /' | tr '\n' '|')" = "event: thread 2 calls command 173 (CameraToActor)|event: camera hand-over state 1|event: the event takes the camera (zoom 0.70)|event: camera hand-over state 0|event: camera kind 2 at speed 60|event: thread 2 calls command 180 (WaitCamera)|event: thread 2 calls command 181 (CameraZoom)|event: camera zoom to 1.50 over 12 frames|event: thread 2 calls command 182 (WaitZoom)|event: thread 2 calls command 177 (CameraFrameActors)|event: camera kind 1 pans to keep both actors in view|event: thread 2 calls command 181 (CameraZoom)|event: camera zoom to 1.00 over 12 frames|event: thread 2 calls command 182 (WaitZoom)|event: thread 2 calls command 171 (CameraReset)|event: camera reset over 16 frames (zoom 0.70)|event: thread 2 calls command 180 (WaitCamera)|event: thread 2 calls command 182 (WaitZoom)|event: camera hand-over state 2|event: the camera goes back to the battle|event: camera hand-over state 0|" ] ||
    { echo "the scene's camera did not run its course"; ok=1; }
# The stage's sound bank (kind-8 block 1, step 1's bank list) is loaded as the step starts; the
# camera's thread first rings its chime and fades the title's music out, and once the music is
# out starts the theme and the villager's hum (a voice without a wait); the scene's end fades
# the bank's sounds out.
grep -q "event: stage sound bank 1 loaded into slot 0 (handle 1073741824)" "$work/log" || { echo "the stage bank was not loaded"; ok=1; }
[ "$(grep -E "^event: (thread 2 calls command (187|185|186|183|283) |stage sound bank 1 (plays|stops)|music 10 plays)|^kivo: sound: stream [01] plays file 40[0-2]/(10|4)$" "$work/log" | head -9 | tr '\n' '|')" = "event: thread 2 calls command 187 (PlayBankSound)|event: stage sound bank 1 plays on channel 0|event: thread 2 calls command 185 (StopMusic)|event: thread 2 calls command 186 (WaitMusic)|event: thread 2 calls command 183 (PlayMusic)|kivo: sound: stream 0 plays file 400/10|event: music 10 plays at 100%|event: thread 2 calls command 283 (PlayVoiceWait)|kivo: sound: stream 1 plays file 402/4|" ] ||
    { echo "the scene's bank, music and hum did not play in their order"; ok=1; }
grep -q "event: stage sound bank 1 stops over 30 frames" "$work/log" || { echo "the stage bank's sounds were not stopped"; ok=1; }
# The meadow is activated with its animation index table and its ground decal (the default place); thread 3 opens the flower (animation 1,
# the map's part 1) and waits for it, copies the hero's cell colour onto the imp's, closes the
# flower again and takes the colours back from the map.
grep -q "event: map 1 activated on layer 0 (event scene): decal state 2 at (8.0, 6.0), 2 animation groups, 0 map-object rows, 2 light records" "$work/log" ||
    { echo "the meadow was not activated"; ok=1; }
[ "$(grep -E "^event: (thread 3 calls command 23[0-8]|map animation 1 |cell \(8, 6\) takes|the cell colours)" "$work/log" | sed 's/ takes the colour [0-9A-F]* / takes the colour /' | tr '\n' '|')" = "event: thread 3 calls command 232 (PlayMapAnimation)|event: map animation 1 plays forwards (state 2)|event: thread 3 calls command 234 (WaitMapAnimation)|event: map animation 1 has ended (state 3)|event: thread 3 calls command 237 (CopyCellColour)|event: cell (8, 6) takes the colour of cell (0, 4)|event: thread 3 calls command 233 (PlayMapAnimationReverse)|event: map animation 1 plays backwards (state 2)|event: thread 3 calls command 234 (WaitMapAnimation)|event: map animation 1 has ended (state 3)|event: thread 3 calls command 238 (RebuildCellColours)|event: the cell colours are taken from the map again|" ] ||
    { echo "the map animation and the cell colours did not run in their order"; ok=1; }
# Then effect slot 2 is set to stay quiet while skipping, the spark is made into it, aimed at the
# hero and let go unplayed.
[ "$(grep -E "^event: (thread 3 calls command 2(39|40|56|54)|effect slot 2 |effect 0 \(variant 0\) created in slot 2|the effect of slot 2 )" "$work/log" | sed -E 's/\(handle [0-9a-f]+\)/(handle)/' | tr '\n' '|')" = "event: thread 3 calls command 239 (SetEffectSkipSuppress)|event: effect slot 2 is set to stay quiet while skipping|event: thread 3 calls command 240 (CreateEffect)|event: effect 0 (variant 0) created in slot 2 (handle)|event: thread 3 calls command 256 (AddEffectTarget)|event: effect slot 2 aims at actor handle 0 (1 target(s))|event: thread 3 calls command 254 (ReleaseEffect)|event: the effect of slot 2 is let go|" ] ||
    { echo "the effect slot commands did not run in their order"; ok=1; }
# Frame 625: zoomed in on the hero (behind the question): the companion in red beside it stands
# where frame 700 shows grass.
check_frame 625 12 1234 773 113 40 33 255
# Frame 635: the camera has panned to keep the hero (hair, top left) and the imp (body, bottom
# right) in the speech area, the crate at the bottom; the question darkens the whole frame.
check_frame 635 12 685 279 105 96 89 255 1324 913 60 60 55 255 1234 1032 99 72 39 255
grep -q "^kivo: sound: stream 0 plays file 400/13$" "$work/log" || { echo "the battle's music did not start"; ok=1; }
"$tone" "$work/run.wav" 48000 6 392:1:3000 311:10:600 349:1.5:3000 || ok=1
# The entries chapter one opens: the scout (step 5's unlock flag) is a character met at the world
# map's unlock check and shows in the character list, its new mark on the third row (frame 6520);
# the meadow and the gravel imps (step 8's) fill the "Records" list's third and fourth rows with
# their new marks (frame 6690).
for line in "kivo: world map: the shared encyclopedia data is in; 3 characters met" \
    "kivo: encyclopedia: the character list shows 3 of 3 characters (filter 0)" \
    "kivo: encyclopedia: the entry list of kind 0 shows 4 entries (text kind 2)"; do
    grep -qxF "$line" "$work/log" || { echo "missing: $line"; ok=1; }
done
check_frame 6520 12 190 372 147 133 92 255 190 442 39 48 83 255
check_frame 6690 12 873 432 147 133 92 255 873 502 147 133 92 255 873 572 39 48 82 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
