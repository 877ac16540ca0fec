#!/bin/sh
# The fort's shop blends from the recipe tree (tests/e2e/shop-blend-tree.txt over --story-step
# 69: 4000 funds, one healing herb, three moon dusts): the moon tonic's Materials open the tree
# on it (frame 1180: the root's name dimmed, the cursor on the dust's row, whose own recipe of
# two herbs opens while moon dust is held, with the dust's not-sold mark; the herb's row above
# is not selectable; the help pointer's hand at the dust's row); a click drills into the dust
# (frame 1250: the breadcrumb's second box lit, the dust's name plate below it, the pointer plate
# by the header with its help text, the hand at the header); a click on
# its header blends it: the quantity window starts at the one the tonic needs (frame 1320: the up
# arrow over the ones); a no keeps the one, a yes buys the missing herb, uses two herbs and
# makes a dust; the obtained-item window shows it and the tree is back on the dust; L and a
# click on the second breadcrumb box walk the breadcrumb (frame 1715: the first box lit), B
# steps back to the root, B closes the
# tree and the select window comes back for the tonic; for the short sword, which nobody wears,
# Blend into equipment is refused with its reason (5110).
# usage: shop-blend-tree.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 2480 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 69 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1180,1250,1320,1715 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (shop: (the blend|the funds move|the recipe|blended|the shopkeeper says 3(178|115|019|043)|the obtained)|help: the help pointer|world map: state 10$)" "$work/log")
echo "$lines"
want='kivo: world map: state 10
kivo: shop: the blend sequence starts (a blend material is held)
kivo: shop: the blend draws sprites E and F at (314, 140) (2 part(s))
kivo: shop: the blend list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: the blend list shows category 4 (Consumables) with 1 row(s): 1051
kivo: shop: the blend list takes the input from its category bar
kivo: shop: the blend list decides 1051
kivo: shop: the blend select window opens for 1051 with 3 choices (0, 2, 3), equip state 0
kivo: shop: the blend select window decides choice 2
kivo: help: the help pointer points at (1020, 335)
kivo: shop: the recipe tree: the pointer plate stands by entry 2 at (1400, 476): "Open what this ingredient is made of."
kivo: shop: the recipe tree opens on 1051 with 2 ingredient(s), cursor on row 2
kivo: shop: the funds move to their first anchor (1500, 150)
kivo: help: the help pointer points at (1020, 535)
kivo: shop: the recipe tree: entry 2 is clicked
kivo: shop: the recipe tree: name plate 1 shows "Moon dust" at (1088, 224)
kivo: shop: the recipe tree: the pointer plate stands by entry 0 at (1400, 250): "Blend this item here."
kivo: shop: the recipe tree drills into 1050 (1 needed, 1 short): level 2 of 2
kivo: help: the help pointer points at (1020, 335)
kivo: shop: the recipe tree: entry 0 is clicked
kivo: shop: the blend quantity window makes its own pop menu
kivo: shop: the blend quantity window shows the item icon part item_icon_0020_00 (not found)
kivo: shop: the blend quantity window opens for 1050: 1 to 200 (0 from stock), arrows on
kivo: shop: the blend quantity window decides 1 (cost 10)
kivo: shop: the shopkeeper says 3178 "I will have to buy what is missing for 10. Blend?"
kivo: shop: the recipe tree asks to blend 1 of 1050: the missing materials cost 10
kivo: shop: the blend from the tree is declined: the quantity window keeps 1
kivo: shop: the blend quantity window decides 1 (cost 10)
kivo: shop: the shopkeeper says 3178 "I will have to buy what is missing for 10. Blend?"
kivo: shop: the recipe tree asks to blend 1 of 1050: the missing materials cost 10
kivo: shop: the blend quantity window closes: its own pop menu is destroyed
kivo: shop: blended 1 of 1050 (4: bought 1, used 2, 0 left): 4 in stock, funds 4000 -> 3990
kivo: shop: the shopkeeper says 3115 (at once) "Done! Here you are."
kivo: shop: the obtained-item window opens with 1 of 1050
kivo: shop: the blend list shows category 4 (Consumables) with 1 row(s): 1051
kivo: shop: the recipe tree: name plate 0 shows "Moon dust" at (1088, 224)
kivo: shop: the recipe tree: the pointer plate stands by entry 0 at (1400, 250): "Blend this item here."
kivo: shop: the recipe tree: name plate 1 shows "Moon tonic" at (1040, 224)
kivo: shop: the recipe tree: the pointer plate stands by entry 2 at (1400, 476): "Open what this ingredient is made of."
kivo: shop: the recipe tree shows level 1 of 2 (1051)
kivo: help: the help pointer points at (1020, 535)
kivo: shop: the recipe tree: the pointer is over breadcrumb box 1
kivo: shop: the recipe tree: breadcrumb box 1 is clicked
kivo: shop: the recipe tree: name plate 0 shows "Moon dust" at (1088, 224)
kivo: shop: the recipe tree: the pointer plate stands by entry 0 at (1400, 250): "Blend this item here."
kivo: shop: the recipe tree shows level 2 of 2 (1050)
kivo: help: the help pointer points at (1020, 335)
kivo: shop: the recipe tree: name plate 1 shows "Moon tonic" at (1040, 224)
kivo: shop: the recipe tree: the pointer plate stands by entry 2 at (1400, 476): "Open what this ingredient is made of."
kivo: shop: the recipe tree steps back to 1051 (level 1 of 2)
kivo: help: the help pointer points at (1020, 535)
kivo: shop: the recipe tree is closed
kivo: shop: the blend select window opens for 1051 with 3 choices (0, 2, 3), equip state 0
kivo: shop: the funds move to their second anchor (1500, 40)
kivo: shop: the blend select window is cancelled
kivo: shop: the blend list gives the input back to its category bar
kivo: shop: the blend list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: the blend list takes the input from its category bar
kivo: shop: the blend list decides 1
kivo: shop: the blend select window opens for 1 with 4 choices (0, 1 (disabled), 2, 3), equip state 3
kivo: shop: the blend select window refuses choice 1 (help 5110)
kivo: shop: the blend select window is cancelled
kivo: shop: the blend list gives the input back to its category bar
kivo: shop: the blend list is closed
kivo: shop: the blend sequence finishes
kivo: shop: the blend list has closed: its list table counts 1 of 1 row(s) (at most 300)
kivo: world map: state 10'
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
# The root: the cursor on the dust's row (its not-sold mark), not on the herb's above.
check_frame 1180 12 1100 535 71 60 131 255 1501 532 242 204 77 255 1100 455 20 24 55 255
# The help pointer's hand at the left of the cursor's entry: the dust's row at the root, the
# header a level down.
check_frame 1180 12 1060 532 234 184 64 255
check_frame 1250 12 1060 335 204 137 47 255
# A level down: the breadcrumb's first box half lit, the second full.
check_frame 1250 12 1060 200 134 117 71 255 1110 200 242 204 77 255
# The dust's name plate below its box and the pointer plate by the header (their left edges);
# at the root there is no name plate.
check_frame 1250 12 1086 240 242 199 89 255 1398 260 242 199 89 255
check_frame 1180 12 1086 240 25 30 64 255
# The quantity window over the tree: the digit cursor on the ones and its up arrow.
check_frame 1320 12 1250 745 56 48 114 255 1268 653 242 204 77 255
# The breadcrumb walked up: the first box full, the second half lit.
check_frame 1715 12 1060 200 242 204 77 255 1110 200 134 117 71 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
