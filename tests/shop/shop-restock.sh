#!/bin/sh
# The fort's shop lists what the units carry under the restock tab (tests/e2e/shop-restock.txt
# over --story-step 37): the quartermaster who joins carries two field rations, and the join
# stocks them, so the consumables' tabs are all, provisions (named on its plate when chosen,
# frame 1020), remedies (Mend), materials (the herb) and the restock tab, which lists the ration
# (frame 1040: the restock tab lit, the first and fourth tabs not, the row below the ration's not
# lit). With every
# carried copy backed by the stock there is no restock row to buy: the ration is bought as any
# row, at its own price.
# usage: shop-restock.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 1180 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 37 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1020,1040 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^(event: step 37 action|kivo: shop: (the tab bar|tab [0-9]|the buy list shows category 4|the quantity window (opens \\(|shows)|1 of id|bought|restocked))" "$work/log")
echo "$lines"
want='event: step 37 action 1: unit 37 of unit data 1 joins
kivo: shop: the tab bar shows 2 tab(s): All, Swords; tab 0 is chosen
kivo: shop: the tab bar shows 5 tab(s): All, Provisions, Remedies, Materials, Restock; tab 0 is chosen
kivo: shop: the buy list shows category 4 (Consumables) with 3 row(s): 4 1003 1060
kivo: shop: tab 1 (Provisions) is chosen
kivo: shop: the buy list shows category 4 (Consumables) (tab of item category 32) with 1 row(s): 1060
kivo: shop: tab 2 (Remedies) is chosen
kivo: shop: the buy list shows category 4 (Consumables) (tab of item category 36) with 1 row(s): 1003
kivo: shop: tab 3 (Materials) is chosen
kivo: shop: the buy list shows category 4 (Consumables) (tab of item category 37) with 1 row(s): 4
kivo: shop: tab 4 (Restock) is chosen
kivo: shop: the buy list shows category 4 (Consumables) (tab of item category 102) with 1 row(s): 1060
kivo: shop: the quantity window shows the item icon part item_icon_0022_00
kivo: shop: the quantity window opens (buy id 1060): 1 to 133, price 30, stock 3, in use 2
kivo: shop: 1 of id 1060 confirmed: the total 30 counts down
kivo: shop: bought 1 of id 1060: funds 4000 -> 3970, 4 in stock
kivo: shop: the buy list shows category 4 (Consumables) (tab of item category 102) with 1 row(s): 1060'
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
# The provisions tab chosen, its name on the plate; then the restock tab lit and the first and
# fourth tabs not; the row below the ration's not lit.
check_frame 1020 12 383 80 255 242 204 255
check_frame 1040 12 1300 110 242 199 89 255 224 110 41 51 107 255 1000 110 41 51 107 255 1000 430 21 25 56 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
