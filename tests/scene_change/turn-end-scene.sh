#!/bin/sh
# A scene that ends the battle (tests/e2e/turn-end-scene.txt): a new game started at chapter 1's
# step 40 readies the first battle on the meadow; it names the world map's music, which its
# hand-over to the map plays. When the hero's turn ends, the turn end's scene
# check runs the stage's indexed entry 5, whose case 9 (step 41's branch case) holds: step 41 is
# entered on the same map and its script starts at once. The imp leader speaks, the scene-flow
# commands block the menus, name the world map's music, mark a cell and more, and `EndBattle 1`
# ends the battle through the battle's result, whose end lets the script go on to `EndEvent`; the
# step's transition takes the story to the world map.
# usage: turn-end-scene.sh kivo data input work-dir
kivo=$1 data=$2 input=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 1500 --verbose \
    --save "$work/save" --data "$data" --input "$input" --story-step 40 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^event: (story starts|step 4[01] (runs|hands)|the world map's music cue|thread 0 calls command (1|269|280|289|321) |speech channel 1 shows|speech channel 1's balloon at [0-9,]+ size [0-9x]+ kind [0-9]+ by anchor [0-9,]+, tail up|step 41's battle ended|activity request|transition|every menu|the world map's music|map marker of size|platform progress|the map-object layer fades|the battle's entry pair|battle entry [0-9]+ is marked|the battles' event byte)|^scene: (script step|chapter 1 scene 4[01] |the scene takes)|^kivo: (unit 1's turn ends|battle result (opened|over))" "$work/log" |
    sed -E 's/ \(kind 0, stop music 1\)//' | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="event: story starts at chapter 1, step 40|scene: the scene takes the game's control|scene: chapter 1 scene 40 entered (map 4, battle 1)|event: step 40 runs its script (224 bytes)|"
# Step 40 names the world map's music; its hand-over to the map makes it the story's cue.
want="${want}event: the world map's music is cue 7|event: thread 0 calls command 1 (EndEvent)|event: the world map's music cue 7 plays|event: step 40 hands over to the map|"
# The hero's turn ends: the stage's turn-end case names step 41, which starts in the battle.
want="${want}kivo: unit 1's turn ends at (2, 5) facing 0 (battle turn 1)|scene: script step 5 names scene 41 (case 9)|"
want="${want}scene: chapter 1 scene 41 entered (map 4, battle 1)|event: step 41 runs its script (348 bytes)|"
# The imp's balloon stands below him, its tail pointing up at him, with his name plate.
want="${want}event: thread 0 calls command 289 (ActorSpeak2Int)|event: speech channel 1 shows text 4 page 0 for actor 3 (side 1, style 10)|"
want="${want}event: speech channel 1's balloon at 464,726 size 1360x300 kind 10 by anchor 1184,672, tail up side 0, name plate 1 (Gravel Imp)|"
# The scene's flow commands: menus blocked and unblocked, the world map's music named, a sized
# marker, progress 5 (34 is none), the map-object layer's fade, and what the battle keeps: its entry
# pair, the mark of its entry (entry file 0) and its event byte.
want="${want}event: every menu is blocked|event: every menu is unblocked|event: the world map's music is cue 7|"
want="${want}event: map marker of size 2 on (9, 5), lift 0|event: platform progress 5 (no service on this host)|event: the map-object layer fades out|"
want="${want}event: thread 0 calls command 280 (StopActorUnitEffect)|event: thread 0 calls command 321 (SetEventObjectsParameter)|"
want="${want}event: the battle's entry pair is 2, 3|event: battle entry 0 is marked|event: the battles' event byte is 5|"
# The scene ends the battle; the command waits until the result is over.
want="${want}event: thread 0 calls command 269 (EndBattle)|kivo: battle result opened|event: step 41's battle ended (option 0); the result opens|"
want="${want}kivo: battle result over: handed back to the event flow|event: thread 0 calls command 1 (EndEvent)|"
want="${want}event: activity request 2 queued (game state 2)|event: transition 6 applied|"
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the scene lines differ from:"; echo "$want" | tr '|' '\n'; ok=1; }
exit $ok
