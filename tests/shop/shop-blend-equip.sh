#!/bin/sh
# The fort's shop blends into equipment (tests/e2e/shop-blend-equip.txt over --story-step 64:
# Kesh and Lio join wearing short swords, the army at the fort with 4000 funds and two moon
# dusts): the list's first item, the short sword (re-tempered from a sword and a dust), offers
# all four choices; Blend into equipment opens the weapon window with the entry for every
# holder and the two (frame 1150: the cursor on it, Lio's name in the second column, the faces
# and the page's tab); a click on the tab shows its page again; the mouse moves its cursor to Lio and back and a click takes every holder, which fixes the quantity window at two, the sword's row naming the holders instead of counts
# (frame 1250); nothing is missing, so the shopkeeper says 3112 and the yes takes both swords
# off, uses them and two dusts, and puts a new sword on each in the same slot; the
# obtained-item window lists the two swords.
# usage: shop-blend-equip.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 1900 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 64 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1150,1250 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (shop: (the blend|the funds move|the pointer is over item|blended|.* wears 1 in|the shopkeeper says 3(178|115|112)|the obtained)|world map: state 10$)" "$work/log")
echo "$lines"
want='kivo: world map: state 10
kivo: shop: the blend sequence starts (a blend material is held)
kivo: shop: the blend draws sprites E and F at (314, 140) (2 part(s))
kivo: shop: the blend list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: the blend list takes the input from its category bar
kivo: shop: the blend list decides 1
kivo: shop: the blend select window opens for 1 with 4 choices (0, 1, 2, 3), equip state 0
kivo: shop: the blend select window decides choice 1
kivo: shop: the blend weapon window shows page 1 of 1 (faces: multiple_units, face_arlen, face_tobb)
kivo: shop: the blend weapon window lists 2 unit(s) wearing 1 for 1 (and every one of them), cost state 0
kivo: shop: the blend weapon window: tab 1 is clicked
kivo: shop: the pointer is over item 3 of the blend weapon window
kivo: shop: the pointer is over item 0 of the blend weapon window
kivo: shop: the blend weapon window decides every holder: 1000
kivo: shop: the blend quantity window makes its own pop menu
kivo: shop: the blend quantity window shows the item icon part item_icon_0001_00
kivo: shop: the blend quantity window opens for 1: 2 to 2 (2 from stock), arrows off
kivo: shop: the funds move to their first anchor (1500, 150)
kivo: shop: the blend quantity window decides 2 (cost 0)
kivo: shop: the shopkeeper says 3112 "You have everything it takes. Blend?"
kivo: shop: the blend quantity window closes: its own pop menu is destroyed
kivo: shop: blended 2 of 1 (1: bought 0, used 2, 4 left; 1050: bought 0, used 2, 0 left): 4 in stock, funds 4000 -> 4000
kivo: shop: Kesh (roster slot 0) wears 1 in slot 0
kivo: shop: Lio (roster slot 1) wears 1 in slot 0
kivo: shop: the shopkeeper says 3115 (at once) "Done! Here you are."
kivo: shop: the obtained-item window opens with 2 of 1
kivo: shop: the funds move to their second anchor (1500, 40)
kivo: shop: the blend list shows category 0 (Weapons) with 1 row(s): 1(x)
kivo: shop: the blend list gives the input back to its category bar
kivo: shop: the blend list is closed
kivo: shop: the blend sequence finishes
kivo: shop: the blend list has closed: its list table counts 1 of 1 row(s) (at most 300)
kivo: world map: state 10'
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
# The weapon window: the cursor on every holder, Lio's name in the second column.
check_frame 1150 12 1110 310 83 71 146 255 1505 392 234 234 237 255
# The faces: many units' picture for every holder, Kesh's own; the one page's tab.
check_frame 1150 12 1428 328 179 140 242 255 1428 400 60 90 200 255 1400 262 80 66 140 255
# The quantity window: the sword's row names the holders.
check_frame 1250 12 1560 475 255 255 255 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
