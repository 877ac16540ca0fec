#!/bin/sh
# The fort's shop upgrades an iron helm (tests/e2e/shop-upgrade-helm.txt over --story-step 44):
# the two sword hands who join bring their helms as upgraded items 3000 and 3001; Upgrade lists
# both in the select-arms panel's slots, the first is taken as the item to upgrade and the other
# as the material (frame 1100: the material list over the command list), the preview window shows
# the helm beside the panel (frame 1150), a decide on it asks, the question is answered yes
# (frame 1200: the confirm with its Yes lit), the helm's record takes the levels and the material
# is used up (a helm is never used up in battle, but is here), the helm back in its wearer's
# slot, and the obtained-item window shows the helm (frame 1300); with one left there is nothing
# more to upgrade.
# usage: shop-upgrade-helm.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
KIVO_SKIP_ADVERTISE=1 "$kivo" --skip-creation --frames 1750 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 44 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1100,1150,1200,1300 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (item 3 placed|shop: (the upgrade|the select|the shopkeeper says 317|weapon|the preview|.*upgraded with|the obtained|the top menu starts .back)|world map: state 10$)" "$work/log")
echo "$lines"
want='kivo: item 3 placed as upgraded item 3000 (serial 0)
kivo: item 3 placed as upgraded item 3001 (serial 1)
kivo: world map: state 10
kivo: shop: the upgrade sequence starts (1 upgradable base(s))
kivo: shop: the select-arms window opens (2 upgraded item(s) owned)
kivo: shop: the upgrade weapon window opens with 2 row(s), cursor on 0
kivo: shop: the upgrade weapon window decides row 0
kivo: shop: weapon 3000 chosen to upgrade
kivo: shop: the upgrade material window opens with 1 row(s), cursor on 0
kivo: shop: the upgrade material window decides row 0
kivo: shop: the preview of 3000 with 3001: bonuses 0 0 0 -> 0 0 0
kivo: shop: the preview window shows 3000 (base 3, weapon group): values 0 0 0 -> 0 0 0
kivo: shop: the preview is decided: the question
kivo: shop: the shopkeeper says 3172 "The material will be used up. Upgrade?"
kivo: shop: the upgrade is answered 0
kivo: shop: 3000 upgraded with 3001: base 3, levels 1 1 1, bonuses 0 0 0; 3001 used up; worn by roster slot 0 in slot 1
kivo: shop: the shopkeeper says 3175 (at once) "There. Stronger than ever."
kivo: shop: the obtained-item window opens with 1 of 3000
kivo: shop: the upgrade sequence finishes
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4000
kivo: world map: state 10'
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
# The material list's one row over the command list: no Buy icon under it.
"$check" "$work/shots/frame-001100.png" 12 1356 335 32 49 76 255 || ok=1
# The select-arms panel's weapon slot and the preview's Upgrade button.
"$check" "$work/shots/frame-001150.png" 12 200 255 35 39 74 255 580 880 73 63 123 255 || ok=1
# The confirm's Yes lit.
"$check" "$work/shots/frame-001200.png" 12 900 630 122 106 68 255 || ok=1
# The obtained-item window: its panel and the helm's icon.
"$check" "$work/shots/frame-001300.png" 12 700 850 22 23 45 255 625 305 230 191 77 255 || ok=1
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
