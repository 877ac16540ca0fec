#!/bin/sh
# The fort's shop blends (tests/e2e/shop-blend.txt over --story-step 69: 4000 funds, one
# healing herb, three moon dusts): Blend finds the moon dust and lists the short sword (a sword
# and a dust) and the moon tonic (two herbs and a dust) on the shop's item list in its blend
# mode (frame 1000: its title; the shop's sprites E and F stand behind its category bar); its
# bar shows the consumables and its rows take the tonic; the blend select window offers Blend,
# Materials and Close, its frame risen by the missing equipment row (frame 1100: the cursor on
# Blend, its help line); the mouse moves its cursor to Materials and back and a click blends;
# the quantity window opens at one with the tonic's icon, the materials' free and needed
# counts, the not-sold mark of the dust, and rises to three (Up, then the mouse over the tens
# and the ones and a click on the ones' up arrow); the mouse over Back and OK shows their help
# lines (frame 1148: the three, the cost 50 of the five missing herbs, the funds moved down
# beside it) and a click on OK asks; the shopkeeper names the cost, a no brings the quantity
# window back with its three, and the yes buys them; the three tonics use up six herbs and
# three dusts, so none of either is left; the obtained-item window lists the three tonics
# (frame 1390: their count); the list comes back with the tonic refused (nothing left to make
# it of), B gives the pad back to its bar, B closes it and B leaves the shop. The item
# information shows the product under the cursor on its materials page.
# usage: shop-blend.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 1860 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 69 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1000,1100,1148,1390,1490 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (shop: (the blend|the funds move|the pointer is over (choice|digit)|the shopkeeper says 3(178|115|109)|the (OK|Back) button|[0-9]+ of [0-9]+ asked|blended|the obtained)|world map: state 10$)" "$work/log")
echo "$lines"
want='kivo: world map: state 10
kivo: shop: the blend sequence starts (a blend material is held)
kivo: shop: the blend draws sprites E and F at (314, 140) (2 part(s))
kivo: shop: the blend list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: the blend list shows category 4 (Consumables) with 1 row(s): 1051
kivo: shop: the blend list takes the input from its category bar
kivo: shop: the blend list decides 1051
kivo: shop: the blend select window opens for 1051 with 3 choices (0, 2, 3), equip state 0
kivo: shop: the pointer is over choice 2 of the blend select window
kivo: shop: the pointer is over choice 0 of the blend select window
kivo: shop: the blend select window decides choice 0
kivo: shop: the blend quantity window makes its own pop menu
kivo: shop: the blend quantity window shows the item icon part item_icon_0022_00
kivo: shop: the blend quantity window opens for 1051: 1 to 3 (0 from stock), arrows on
kivo: shop: the funds move to their first anchor (1500, 150)
kivo: shop: the pointer is over digit 1 of the blend quantity window
kivo: shop: the pointer is over digit 2 of the blend quantity window
kivo: shop: the Back button of the blend quantity window shows help 7445 "Put the window away without trading."
kivo: shop: the OK button of the blend quantity window shows help 7444 "Blend this many."
kivo: shop: the OK button of the blend quantity window is clicked
kivo: shop: the OK button of the blend quantity window lets its help go: the shared menu-input owner is released
kivo: shop: the blend quantity window decides 3 (cost 50)
kivo: shop: the shopkeeper says 3178 "I will have to buy what is missing for 50. Blend?"
kivo: shop: 3 of 1051 asked: the missing materials cost 50
kivo: shop: the blend is declined: the quantity window keeps 3
kivo: shop: the blend quantity window decides 3 (cost 50)
kivo: shop: the shopkeeper says 3178 "I will have to buy what is missing for 50. Blend?"
kivo: shop: 3 of 1051 asked: the missing materials cost 50
kivo: shop: the blend quantity window closes: its own pop menu is destroyed
kivo: shop: blended 3 of 1051 (4: bought 5, used 6, 0 left; 1050: bought 0, used 3, 0 left): 3 in stock, funds 4000 -> 3950
kivo: shop: the shopkeeper says 3115 (at once) "Done! Here you are."
kivo: shop: the obtained-item window opens with 3 of 1051
kivo: shop: the funds move to their second anchor (1500, 40)
kivo: shop: the blend list shows category 4 (Consumables) with 1 row(s): 1051(x)
kivo: shop: the blend list gives the input back to its category bar
kivo: shop: the blend list is closed
kivo: shop: the blend sequence finishes
kivo: shop: the blend list has closed: its list table counts 1 of 1 row(s) (at most 300)
kivo: world map: state 10'
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
# The shop's item list in its blend mode: the stem of its title's B.
check_frame 1000 12 115 200 255 255 255 255 120 200 26 31 65 255
# The select window: the cursor on Blend and its green icon.
check_frame 1100 12 1300 420 124 115 169 255 1254 430 102 191 115 255
# The quantity window: the digit cursor on the ones, the dust's not-sold mark; the funds moved
# down to their first anchor, the background where they stood.
check_frame 1148 12 1270 690 76 64 137 255 1117 519 242 204 77 255 \
    1700 160 23 26 54 255 1700 60 35 22 12 255
# The tonic's item icon part at the window's top right: its back and its light.
check_frame 1148 12 1768 290 242 204 77 255 1790 304 250 250 230 255
# The obtained-item window: the "3" of the tonics' count, the window's body.
check_frame 1390 12 1294 305 255 255 255 255 1340 900 22 23 45 255
# The item information beside the list opens on the materials page of the cursor's product
# (frame 1000: both rows of the short sword at full alpha) and stays up while the tonic is
# blended; when the list comes back on the tonic, the dust, used up and sold by no shop, is
# drawn at half alpha (frame 1490).
info=$(grep -E "^kivo: item information: (made|shows|the materials page)" "$work/log")
want_info='kivo: item information: made for mode 2 (mn_shop2 part 2, priority 78, 0 classes)
kivo: item information: shows kind 1 id 1 with 5 pages (6 0 1 3 5), 0 holders
kivo: item information: the materials page of 1 lists 2 materials: 1 (0 of 1) 1050 (3 of 1, not sold)
kivo: item information: shows kind 3 id 1051 with 3 pages (6 1 5), 0 holders
kivo: item information: the materials page of 1051 lists 2 materials: 4 (1 of 2) 1050 (3 of 1, not sold)
kivo: item information: the materials page of 1051 lists 2 materials: 4 (0 of 2) 1050 (0 of 1, not sold, dimmed)'
[ "$info" = "$want_info" ] || { echo "the item information lines differ:"; echo "$info"; ok=1; }
check_frame 1000 12 505 410 51 140 89 255 505 475 51 140 89 255
check_frame 1490 12 505 410 51 140 89 255 505 475 34 80 65 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
