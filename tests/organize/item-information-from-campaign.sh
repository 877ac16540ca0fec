#!/bin/sh
# The item information in ordinary play (tests/e2e/item-information-from-campaign.txt), over a
# copy of the campaign's kept save: slot 1 loaded from the title, organize from the lake's
# base-point menu, the first unit's detail and its arms list. The sword's main page draws its rows
# in their own panes (frame 1090: the first bonus row's plate with no icon, the first parameter
# row's plate); its pages turn with Y and Right round to the main page again. The item bag lists
# the weapons (the sword and the bow), its current tab named on a plate a while (frame 1300),
# and, a Right on, the armour: the iron helm, whose main page shows its attack-type and element
# bonus icons in their colours (frame 1400), the three rows in the log by their icon names and
# values.
# usage: item-information-from-campaign.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 keep=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 1420 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1090,1300,1400 \
    > "$work/out" 2> "$work/log"
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "the run ended with status $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" <<'MARKS' || ok=1
save/load window: slot 1 loaded
kivo: world map: pop menu item 106
kivo: organize: the unit detail of row 0 opens (flag 1)
kivo: item information: shows kind 1 id 1 with 4 pages (0 1 3 5), 6 holders
kivo: item information: main page: 0 bonus rows lit, parameters 0 0 0 0 0 0 0 0, no range
kivo: item information: page 1 of 4 (type 1)
kivo: item information: page 2 of 4 (type 3)
kivo: item information: page 3 of 4 (type 5)
kivo: item information: page 0 of 4 (type 0)
kivo: unit detail: command 5 for "Arlen"
kivo: item menu: main category 0 "Weapons" lists 2 items
kivo: item menu: main category 1 "Armour" lists 1 items
kivo: item information: shows kind 2 id 3 with 5 pages (0 1 2 3 5), 0 holders
kivo: item information: main page: 3 bonus rows lit, parameters 0 0 0 0 0 0 0 0, no range
kivo: item information: the bonus rows show org_icon00_attack_type_0001_00 +4 org_icon00_element_0002_00 +2 org_icon00_race_0000_00 +5
MARKS
# The sword: the first bonus row's plate where its icon would stand, the first parameter row's plate.
check_frame 1090 12 1360 258 31 41 87 255 1500 360 31 41 87 255
# The item menu just opened: its tab bar's current tab (All) named on its plate.
check_frame 1300 12 447 78 255 242 204 255
# The helm: attack type 1's icon, element 2's icon.
check_frame 1400 12 1360 258 230 179 77 255 1360 294 102 217 102 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
