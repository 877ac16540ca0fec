#!/bin/sh
# A damaged save loaded from the title's load entry, over a copy of the world-map run's save
# folder whose slot 1 is damaged and which holds the same save, sound, as slot 2 (so the title
# offers "Load"). Three kinds of damage: the file cut to half its size, a wrong header (its
# first byte), one byte of its body flipped. The first two are refused when the window lists
# the slots (title-load-damaged.txt), the third when its load reads the body (title-load-failing.txt,
# "load of slot 1 failed with code 3"). Each gives the damaged notice, "This save data is
# damaged and cannot be loaded."; the window stays, loads slot 2 and the game goes on to the
# world map. Neither file is written, and the run ends without a signal.
# usage: damaged-save-from-title.sh kivo data save-folder refused-input failing-input work
kivo=$1 data=$2 folder=$3 refused=$4 failing=$5 work=$6
rm -rf "$work" && mkdir -p "$work" || exit 1
ok=0
for kind in cut header body; do
    cp -r "$folder" "$work/$kind" || exit 1
    f=$(find "$work/$kind" -name GAME-00000001.SAV)
    [ -n "$f" ] || { echo "$kind: no slot 1 in the folder"; exit 1; }
    sound=$(dirname "$f")/GAME-00000002.SAV
    cp "$f" "$sound" || exit 1
    input=$refused frames=900
    case $kind in
    cut) truncate -s $(($(stat -c %s "$f") / 2)) "$f" ;;
    header) printf 'X' | dd of="$f" bs=1 count=1 conv=notrunc 2>/dev/null ;;
    body)
        # Inside the game image entry, which follows the two small summary entries.
        b=$(od -An -tu1 -j100000 -N1 "$f" | tr -d ' ')
        printf "\\$(printf %o $((b ^ 255)))" | dd of="$f" bs=1 seek=100000 count=1 conv=notrunc 2>/dev/null
        input=$failing frames=1000 ;;
    esac
    cp "$f" "$work/$kind.damaged" && cp "$sound" "$work/$kind.sound" || exit 1
    "$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames $frames --verbose --save "$work/$kind" \
        --data "$data" --input "$input" > "$work/$kind.log" 2>&1
    rc=$?
    grep -E "^(save/load window|title: the loaded game)" "$work/$kind.log" | sed "s/^/$kind: /"
    [ $rc -eq 0 ] || { echo "$kind: the run ended with status $rc"; ok=1; }
    grep -q '^save/load window: error 3: "This save data is damaged and cannot be loaded."$' "$work/$kind.log" ||
        { echo "$kind: no damaged notice"; ok=1; }
    ! grep -q "^save/load window: slot 1 loaded" "$work/$kind.log" || { echo "$kind: slot 1 was loaded"; ok=1; }
    if [ $kind = body ] && ! grep -q "^save/load window: load of slot 1 failed with code 3" "$work/$kind.log"; then
        echo "$kind: the load did not fail"; ok=1
    fi
    grep -q "^save/load window: slot 2 loaded" "$work/$kind.log" && grep -q "^kivo: world map: state 10" "$work/$kind.log" ||
        { echo "$kind: the game did not go on with slot 2"; ok=1; }
    cmp -s "$f" "$work/$kind.damaged" && cmp -s "$sound" "$work/$kind.sound" || { echo "$kind: a save file was written"; ok=1; }
done
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
