#!/bin/sh
# The campaign's save folder with its only save, slot 1, damaged three ways, in ordinary play
# from the title: cut to half its size, with 1,000 bytes from offset 100 inverted (its summary
# and picture entries), or emptied. Each time the title offers "Load" (its cursor starts there,
# frame 280), the load window shows slot 1 as damaged (frame 400) and its decide gives the
# damaged notice (frame 460), and the cancel brings the menu back with "Load" (frame 990) and
# its music (no attract). The campaign reached the lake, which opened the gallery: its row ends
# the menu. In each run -v names the file and the check it failed, the file is left byte for
# byte and the status is 0.
# usage: damaged-only-save.sh kivo data campaign-save load-input frame_pixel_check work
kivo=$1 data=$2 folder=$3 load=$4 check=$5 work=$6
rm -rf "$work" && mkdir -p "$work" || exit 1
ok=0
for kind in half flipped empty; do
    cp -r "$folder" "$work/$kind" || exit 1
    f=$(find "$work/$kind" -name GAME-00000001.SAV)
    [ -n "$f" ] || { echo "$kind: no slot 1 in the folder"; exit 1; }
    case $kind in
    half) truncate -s $(($(stat -c %s "$f") / 2)) "$f" ;;
    flipped)
        # Every bit inverted: tr maps each byte b to 255 - b (its sets spelled as octal escapes).
        from="" to=""
        for b in $(seq 0 255); do from="$from\\$(printf %03o "$b")" to="$to\\$(printf %03o $((255 - b)))"; done
        dd if="$f" bs=1 skip=100 count=1000 2>/dev/null | tr "$from" "$to" >"$work/flipped.bytes" &&
            dd if="$work/flipped.bytes" of="$f" bs=1 seek=100 conv=notrunc 2>/dev/null || exit 1 ;;
    empty) : >"$f" ;;
    esac
    cp "$f" "$work/$kind.damaged" || exit 1
    "$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 1000 --verbose --save "$work/$kind" \
        --data "$data" --input "$load" --screenshot "$work/$kind-png" --screenshot-frames 280,400,460,990 \
        >"$work/$kind.log" 2>&1
    rc=$?
    grep -E "^(save: |title: menu shows|save/load window|title: attract)" "$work/$kind.log" | sed "s/^/$kind: /"
    [ $rc -eq 0 ] || { echo "$kind: the run ended with status $rc"; ok=1; }
    grep -q "^save: SAVE_DATA:/GAME-00000001.SAV is damaged: " "$work/$kind.log" || { echo "$kind: the file is not named"; ok=1; }
    [ "$(grep -c '^save/load window: error 3: "This save data is damaged and cannot be loaded."$' "$work/$kind.log")" -eq 1 ] ||
        { echo "$kind: not one damaged notice"; ok=1; }
    ! grep -q "^title: attract" "$work/$kind.log" || { echo "$kind: the title left for the attract"; ok=1; }
    cmp -s "$f" "$work/$kind.damaged" || { echo "$kind: the damaged file was written"; ok=1; }
    png="$work/$kind-png/frame-000"
    grep -q '^title: menu shows new game, load, options, credits, gallery$' "$work/$kind.log" ||
        { echo "$kind: the title does not offer Load"; ok=1; }
    # The cursor on the second of five rows (Load); slot 1's row without a picture (a sound
    # save shows one there) and with the damaged row's bar under its line; the notice's title
    # bar over the load window; the menu back with its cursor on Load.
    "$check" "${png}280.png" 12 200 535 141 128 91 255 200 470 27 39 81 255 &&
        "$check" "${png}400.png" 12 450 270 30 39 83 255 900 303 255 217 102 255 &&
        "$check" "${png}460.png" 12 660 370 51 61 128 255 &&
        "$check" "${png}990.png" 12 200 535 141 128 91 255 200 470 27 39 81 255 ||
        { echo "$kind: the frames are not as expected"; ok=1; }
done
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
