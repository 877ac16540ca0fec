#!/bin/sh
# The blend weapon window's pages (tests/e2e/shop-blend-pages.txt over --story-step 84: eleven
# recruits join wearing short swords, the army at the fort with 4000 funds and two moon dusts):
# blending the short sword into equipment opens the weapon window on page 1 of 2, every holder
# and ten of the eleven; a click on the next page's arrow shows page 2, every holder and the
# eleventh alone (frame 1150: the eleventh's face, no face beside it or below it); a click on
# the previous page's arrow shows page 1 again (frame 1170: those faces back).
# usage: shop-blend-pages.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 1180 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 84 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1150,1170 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (shop: the blend weapon window|world map: state 10$)" "$work/log")
echo "$lines"
ten='multiple_units, face_arlen, face_arlen, face_arlen, face_arlen, face_arlen, face_arlen, face_arlen, face_arlen, face_arlen, face_arlen'
want="kivo: world map: state 10
kivo: shop: the blend weapon window shows page 1 of 2 (faces: $ten)
kivo: shop: the blend weapon window lists 11 unit(s) wearing 1 for 1 (and every one of them), cost state 2
kivo: shop: the blend weapon window: the next page's arrow is clicked
kivo: shop: the blend weapon window shows page 2 of 2 (faces: multiple_units, face_arlen)
kivo: shop: the blend weapon window: the previous page's arrow is clicked
kivo: shop: the blend weapon window shows page 1 of 2 (faces: $ten)"
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
# Page 2: the eleventh's face in the first unit cell; the cell beside it and the one below empty.
check_frame 1150 12 1428 400 60 90 200 255 1808 400 21 25 56 255 1428 464 20 23 51 255
# Page 1 again: the faces beside and below are back.
check_frame 1170 12 1808 400 60 90 200 255 1428 464 60 90 200 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
