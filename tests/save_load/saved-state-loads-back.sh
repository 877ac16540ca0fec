#!/bin/sh
# The state a load brings back is the state its save took. The first run (world-map-save-slot.txt)
# saves the world map after the sample battle into slot 1: the army of three, the lake reached
# from the camp (so the world map's previous area marker is set) and the story's step waiting
# there; the save prints the digest of what it took. The second run loads slot 1 from the title's
# load entry (title-load.txt), reaches the world map's idle state and prints the digest of the
# loaded state at its end: the two are equal. The save header's date is part of the digest: the
# save falls in second 25 of the first run's calendar (frames 1510-1559 from its default start,
# 2024-06-01 12:00:00) and the second run's calendar starts 14 seconds later, so that its last
# frame (700) falls in that second too.
# usage: saved-state-loads-back.sh kivo data save-input load-input work
kivo=$1 data=$2 save=$3 load=$4 work=$5
rm -rf "$work" && mkdir -p "$work" || exit 1
ok=0
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --digest --frames 1560 --verbose \
    --save "$work/save" --data "$data" --input "$save" --battle-end-driver > "$work/save.out" 2> "$work/save.log" ||
    { echo "the save run failed"; ok=1; }
cat "$work/save.out"
grep -q "^save/load: slot 1 saved (chapter 1, leader class 1 level 4" "$work/save.log" || { echo "slot 1 was not saved"; ok=1; }
saved=$(sed -n 's/^kivo: game state digest \([0-9a-f]\{32\}\) (saved into slot 1)$/\1/p' "$work/save.out")
cp -r "$work/save" "$work/load" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --digest --frames 700 --verbose \
    --clock 2024-06-01T12:00:14 --save "$work/load" --data "$data" --input "$load" > "$work/load.out" 2> "$work/load.log" ||
    { echo "the load run failed"; ok=1; }
cat "$work/load.out"
grep -q "^save/load window: slot 1 loaded" "$work/load.log" && grep -q "^kivo: world map: state 10" "$work/load.log" ||
    { echo "the load run did not reach the world map with slot 1"; ok=1; }
loaded=$(sed -n 's/^kivo: game state digest \([0-9a-f]\{32\}\)$/\1/p' "$work/load.out")
if [ -z "$saved" ] || [ "$saved" != "$loaded" ]; then
    echo "the loaded state's digest ($loaded) is not the one the save printed ($saved)"; ok=1
fi
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
