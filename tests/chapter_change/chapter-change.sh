#!/bin/sh
# A change of chapter begun from a step's advance (--story-step 77 of a new game; the input's two
# presses skip the opening movie and decide the new game): step 77 has no script, and its
# advance runs its action 11, whose transition byte names chapter 2 (it is not taken as the
# step's own transition, which would send the story to the world map). Chapter 2's data comes
# in, its first step (77 of its own table) starts at once (the common data's chapter table
# marks chapter 2's opening) and hands over to the world map, which opens in chapter 2.
# usage: chapter-change.sh kivo data input work-dir
kivo=$1 data=$2 input=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
"$kivo" --skip-advertise --skip-creation --story-step 77 --step-per-frame --draw-captured-only --frames 500 --verbose \
    --save "$work/save" --data "$data" --input "$input" > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^event: (story starts|chapter [0-9]+ event data loaded|step 77 starts|activity request|transition)|^scene: chapter [0-9]+ scene|kivo: world map: state 10$" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="event: chapter 1 event data loaded (4 blocks)|event: story starts at chapter 1, step 77|scene: chapter 1 scene 77 entered (map 1, battle 0)|event: step 77 starts without a script|"
want="${want}event: activity request 6 queued (game state 1)|event: transition 7 applied|event: chapter 2 event data loaded (1 blocks)|"
want="${want}scene: chapter 2 scene 0 entered (map 0, battle 0)|event: step 77 starts without a script|event: activity request 2 queued (game state 2)|event: transition 6 applied|kivo: world map: state 10|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the change of chapter's path"; ok=1; fi
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
