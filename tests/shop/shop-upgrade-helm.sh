#!/bin/sh
# The fort's shop upgrades an iron helm and then a leather vest (tests/e2e/shop-upgrade-helm.txt
# over --story-step 44): the two sword hands who join bring each a helm and a vest as upgraded
# items (helms 3000 and 3002, vests 3001 and 3003). Upgrade opens the shop's item list on its
# upgrade list beside the select-arms panel; leaving it from its main category bar puts the bars
# back where they stood. On the second Upgrade the first helm is taken as the item to upgrade; on
# its material list (frame 1490: the other helm, worn by Hesie, the first in the panel's weapon
# slot and the panel's count of upgraded items owned) a click on the bar's weapons entry brings
# the list back with the panel emptied, on Armour, where helms and vests stand (no weapon is
# upgradable; frame 1560: the helms and the vests listed). The pointer takes
# the first helm again and the other as the material; the preview shows the helm's eight bonus
# rows, its range, five values and the extra value, each with the mark for none, and its three
# typed rows: attack type 4 rising to 5, element 2 rising to 3, its cap, race 5 rising to 6
# (frame 1670); its Upgrade button, clicked, asks, the question is answered yes (frame 1760: the
# confirm with its Yes lit), the helm's record takes the levels and the material is used up, the
# helm back in its wearer's slot, and the obtained-item window shows the helm (frame 1900). The
# vests are still two: the weapon list comes back on Armour; the pad takes the first vest and the
# other as material, and the preview shows the armour group (frame 2220: three attack-type,
# eight element and nine race rows; the rows without a value dimmed, the rising ones with their
# arrow, two at their cap); the upgrade is asked and answered yes, and the obtained-item window
# opens again, shown (frame 2380); with nothing left to upgrade the command list comes back.
# usage: shop-upgrade-helm.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 2800 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 44 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1490,1560,1670,1760,1900,2220,2380 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (item [0-9]+ placed|shop: (the rows of the preview|the typed rows|the armour rows|the upgrade (button|sequence|is answered|list (shows|stands|takes|gives|is closed|decides))|the material list (for|decides)|the select|the category bars|main category . is chosen|the shopkeeper says 317|weapon|the preview|.*upgraded with|the values of [0-9]+ after|the obtained|the top menu starts .back|select-arms: the weapon frame|the value panes)|help: the help line|world map: state 10$)" "$work/log")
echo "$lines"
want='kivo: item 3 placed as upgraded item 3000 (serial 0)
kivo: item 8 placed as upgraded item 3001 (serial 1)
kivo: item 3 placed as upgraded item 3002 (serial 2)
kivo: item 8 placed as upgraded item 3003 (serial 3)
kivo: world map: state 10
kivo: shop: the upgrade sequence starts (2 upgradable base(s))
kivo: shop: the select-arms window opens (4 upgraded item(s) owned)
kivo: shop: the upgrade list shows main category 1 with 4 weapon(s): 3000 3001 3002 3003
kivo: shop: the upgrade list stands at (930, 150) under its tab bar, its main category bar at (722, 236)
kivo: shop: the upgrade list takes the input from its category bar
kivo: shop: the upgrade list gives the input back to its category bar
kivo: shop: the upgrade list is closed
kivo: shop: the category bars go back to their places (main 0 0, tabs 92 78)
kivo: shop: the upgrade sequence finishes
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4000
kivo: shop: the upgrade sequence starts (2 upgradable base(s))
kivo: shop: the select-arms window opens (4 upgraded item(s) owned)
kivo: shop: the upgrade list shows main category 1 with 4 weapon(s): 3000 3001 3002 3003
kivo: shop: the upgrade list stands at (930, 150) under its tab bar, its main category bar at (722, 236)
kivo: shop: the upgrade list takes the input from its category bar
kivo: shop: the upgrade list decides 3000
kivo: shop: weapon 3000 chosen to upgrade
kivo: shop: select-arms: the weapon frame holds word 232, value 3000
kivo: shop: the material list for 3000 shows 1 row(s): 3002
kivo: shop: main category 0 is chosen in state 5: the weapon list again
kivo: shop: the upgrade list shows main category 1 with 4 weapon(s): 3000 3001 3002 3003
kivo: shop: the upgrade list stands at (930, 150) under its tab bar, its main category bar at (722, 236)
kivo: shop: the upgrade list decides 3000
kivo: shop: weapon 3000 chosen to upgrade
kivo: shop: select-arms: the weapon frame holds word 232, value 3000
kivo: shop: the material list for 3000 shows 1 row(s): 3002
kivo: shop: the material list decides 3002
kivo: shop: the preview of 3000 with 3002: bonuses 4 5 2 -> 5 6 3
kivo: shop: the typed rows of the preview read: 4>5 2>3* 5>6
kivo: shop: the value panes of the typed rows hold 32:3 33:4 34:2
kivo: shop: the rows of the preview read: bonuses - - - - - - - -; values - - - - -; extra -; range kind 0 (P1 P5 P7)
kivo: shop: the preview window shows 3000 (base 3, weapon group): values 4 2 5 -> 5 3 6
kivo: help: the help line "See the values after the upgrade, then choose Upgrade." is laid out again (703 wide, it fits)
kivo: shop: the upgrade button of the preview is pressed
kivo: shop: the preview is decided: the question
kivo: shop: the shopkeeper says 3172 "The material will be used up. Upgrade?"
kivo: shop: the upgrade is answered 0
kivo: shop: 3000 upgraded with 3002: base 3, levels 1 1 1, bonuses 5 6 3; 3002 used up; worn by roster slot 0 in slot 1
kivo: shop: the shopkeeper says 3175 (at once) "There. Stronger than ever."
kivo: shop: the obtained-item window opens with 1 of 3000
kivo: shop: the select-arms window opens (3 upgraded item(s) owned)
kivo: shop: the upgrade list shows main category 1 with 2 weapon(s): 3001 3003
kivo: shop: the upgrade list stands at (930, 150) under its tab bar, its main category bar at (722, 236)
kivo: shop: the upgrade list takes the input from its category bar
kivo: shop: the upgrade list decides 3001
kivo: shop: weapon 3001 chosen to upgrade
kivo: shop: select-arms: the weapon frame holds word 232, value 3001
kivo: shop: the material list for 3001 shows 1 row(s): 3003
kivo: shop: the material list decides 3003
kivo: shop: the preview of 3001 with 3003: bonuses 0 0 0 -> 0 0 0
kivo: shop: the armour rows of the preview read: attack types 3>4 (0) 2>3*; elements (0) 5>6 (0) (0) 2>3 (0) (0) 3>4*; races 2>3 (0) (0) 4>5 (0) (0) (0) (0) 1>2
kivo: shop: the value panes of the armour rows hold 56:2 56:3 56:4; 57:2 57:3 57:4 57:5 57:6 57:7 57:8 57:9; 58:2 58:3 58:4 58:5 58:6 58:7 58:8 58:9 58:10
kivo: shop: the preview window shows 3001 (base 8, armour group): values 0 0 0 -> 0 0 0
kivo: help: the help line "See the values after the upgrade, then choose Upgrade." is laid out again (703 wide, it fits)
kivo: shop: the preview is decided: the question
kivo: shop: the shopkeeper says 3172 "The material will be used up. Upgrade?"
kivo: shop: the upgrade is answered 0
kivo: shop: 3001 upgraded with 3003: base 8, levels 0 0 0, bonuses 0 0 0; 3003 used up; worn by roster slot 0 in slot 2
kivo: shop: the values of 3001 after the upgrade: attack types 4 0 3; elements 0 6 0 0 3 0 0 4; races 3 0 0 5 0 0 0 0 2
kivo: shop: the shopkeeper says 3175 (at once) "There. Stronger than ever."
kivo: shop: the obtained-item window opens with 1 of 3001
kivo: shop: the upgrade sequence finishes
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4000
kivo: world map: state 10'
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
# The material list: its one row lit, the row below it empty; the weapon slot names the helm,
# and the panel counts the four upgraded items owned (the stem of its 4).
check_frame 1490 12 1300 368 71 61 132 255 1156 421 21 26 57 255 211 241 182 183 196 255 \
    684 162 255 255 255 255
# The list again: its second row's name (the first vest) shown, the weapon slot empty.
check_frame 1560 12 1170 423 255 255 255 255 211 241 40 44 81 255
# The preview: the marks for none of the first bonus row (nothing above it), of the range's near
# reach and of the first of the five values (in the preview's parts pane) and of the extra value;
# the typed rows' icons (attack type, element, race), the rise's arrow of each and the cap mark
# of the element's row only.
check_frame 1670 12 120 607 242 204 77 255 120 598 26 29 57 255 280 686 242 204 77 255 \
    215 725 242 204 77 255 215 767 242 204 77 255 72 810 230 179 77 255 72 846 102 217 102 255 \
    72 882 191 102 217 255 209 810 89 230 102 255 209 882 89 230 102 255 280 846 255 158 26 255 \
    280 810 41 48 87 255
# The confirm's Yes lit.
check_frame 1760 12 900 630 122 106 68 255
# The obtained-item window: its panel and the helm's icon.
check_frame 1900 12 700 850 22 23 45 255 625 305 230 191 77 255
# The armour preview: the first attack type's icon lit, the second's dimmed (no value), the third
# at its cap with the cap mark (the first has none); the first element dimmed, the second lit; the
# eighth element's cap mark (the seventh has none); the first race lit, the second dimmed.
check_frame 2220 12 58 609 217 89 77 255 58 643 75 64 60 255 216 677 255 158 26 255 \
    216 609 25 28 57 255 283 609 88 55 79 255 283 643 77 128 242 255 441 847 255 158 26 255 \
    441 813 41 48 87 255 508 609 191 102 217 255 508 643 81 71 88 255
# The obtained-item window of the second upgrade: its panel and the vest's icon.
check_frame 2380 12 700 850 22 23 45 255 625 305 230 191 77 255
# Back on the weapon list after the first upgrade, the help window is out of the input again,
# after the upgrade's line and before the second preview.
grep -A 20 -F "3000 upgraded with 3002" "$work/log" | grep -qF "kivo: shop: the help window leaves the input (the weapon list again)" ||
    { echo "the weapon list's return left the help window in the input"; ok=1; }
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
