#!/bin/sh
# The fort's shop reached from the world map (tests/e2e/shop.txt over --story-step 83, the army
# on the fort with its market open at value 10, holding old coins and two spare swords): the
# base-point menu's shop row opens shop kind 5 over the map, its pictures decoded from their
# compressed blocks and its sprite files read, the greeting (frame 803: the kind's banded
# background picture, the counter, the funds, the shopkeeper's balloon), the old-coins offer
# answered yes and the coins counted down while the funds count up (frame 883: the coin window
# with its marker), the top menu's commands and the sprites A, B and D standing on the
# background (frame 1053); the buy list, its category bar holding the pad and its rows no
# cursor (1086) until a decide hands the pad to the rows, and again once a cancel in the rows
# has given it back (1207), its tab bar over it with a tab for every item and one per item
# category; (frame 1113: the consumables lit on the category bar beside
# the list, with their icon and name and their plate above the bar, the guide's heads over the
# columns, the cursor on the healing herb's row, the first), its quantity
# window set to 11 on the tens digit (1163: the herb's icon, what lies behind dimmed) and
# counting down with the funds (1178: the digit cursor gone); the sell list's quantity window
# on the spare sword (1363: the ones digit, the up arrow, the sword's icon). Each quantity
# window makes its own pop menu, pushes input mode 71 and a dimming level as it opens and
# lets all three go as it closes; with no limited stock bounding it, each hides its limited-stock
# box and stands its stock and in-use lines half the box's height further apart. The buy list again, now with the mouse: over the list the guide row for the list
# (57) is asked for and the pointer shows its hand; the row under it becomes the cursor row
# (1565: the hand over the sword's row, the cursor on it, not on the next); a click decides it
# (1585: the quantity window on the ones digit); the pointer puts the cursor on the tens digit
# and a click on its up arrow makes the quantity 11 (1620: the tens digit lit, the ones not);
# over the OK and Back buttons (button panes answering through their pane callbacks) their
# help lines show, leaving OK lets its line go (1628: the Back button's line) and a click on
# Back cancels the window, whose close lets the line go too; a list left without a row lets it go. A right click inside the list opens the pop menu
# where the pointer is (1680: its first entry's icon and frame), a second one puts it away;
# the pointer over the bar's Armour names it in the help line and opens its plate in place of
# the weapons' plate (1708: the plain help bar, the plate, Weapons still lit) and a click on
# it, with no armour for sale, lights it and shows its disabled help (1716: the bar of a
# refusal, Armour lit, Weapons faded)
# and, the pointer off the list, the default row 58 is asked for again and a right click there
# leaves the list (1725: the plain arrow, the pop menu gone). Before the pointer comes, the
# shoulder button steps the tabs: the swords' tab lists the sword alone (1533); the pointer's
# click on the first tab lists every weapon again (1549). Opened by a click on the command
# list, the buy list starts with no cursor row (1800: no row lit). The farewell; the shop then
# closes, sets the roster-changed flag, and the map opens again (frame 2090: the army on the
# fort).
# usage: shop-sample.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 2100 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 83 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 803,883,1053,1086,1113,1163,1178,1207,1363,1533,1549,1565,1585,1602,1620,1628,1680,1708,1716,1725,1800,2090 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (main category bar: |shop: [^c]|shop: command list shows|shop: the command list|world map: (state (1|10|16|17|21)$|shop|the shop))" "$work/log")
echo "$lines"
want='kivo: world map: state 21
kivo: world map: state 1
kivo: world map: state 10
kivo: world map: state 16
kivo: shop: picture 2049 (portrait): 170 bytes decode to 4192, 1 texture(s)
kivo: shop: picture 2053 (background): 471 bytes decode to 32864, 1 texture(s)
kivo: shop: sprite file 10244 (A): 1216 byte(s), 1 of 1 sprite(s)
kivo: shop: sprite file 10246 (B): 1216 byte(s), 1 of 1 sprite(s)
kivo: shop: sprite file 10252 (D-F): 3632 byte(s), 3 of 3 sprite(s)
kivo: shop: the class status resets its unit model pane: "RenderState" is its entry 0
kivo: shop: kind 5 (value 10, variant 0) opens: background found, sprites drawn ABCD
kivo: shop: the shopkeeper says 3001 "Welcome, travellers! Look around as long as you like."
kivo: shop: the top menu starts (greeting) with 8 commands, funds 4000
kivo: world map: shop 5 (value 10) opens
kivo: world map: state 17
kivo: shop: 3 sprite(s) drawn over the background (3 part(s))
kivo: shop: 2 kind(s) of old coins in stock
kivo: shop: the old-coins window lists 2 kind(s) worth 960
kivo: shop: the shopkeeper says 3154 "Those are old coins! I will buy them from you. Sell?"
kivo: shop: the old-coins offer is answered 0
kivo: shop: the old coins are counted down (960)
kivo: shop: sold 3 of coin 1040: funds 4000 -> 4360, 0 left in stock
kivo: shop: sold 2 of coin 1041: funds 4360 -> 4960, 0 left in stock
kivo: shop: the command list shows 8 commands: Buy, Sell, Hire, Auction, Blend, Upgrade, Organize, Leave
kivo: shop: the shopkeeper says 3010 (at once) "Blades, bows and herbs, all fresh in."
kivo: shop: the buy sequence starts
kivo: shop: the list table of the rows: 1 column of 920 x 66, 8 row(s) in view
kivo: shop: the tab bar shows 2 tab(s): All, Swords; tab 0 is chosen
kivo: main category bar: the plate of entry 0 reads "Weapons" at (1068, 184)
kivo: main category bar: entry 0 shows its help "Weapons"
kivo: shop: the buy list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: the guide reads "Item" "Price" "Owned"
kivo: shop: the list and its category bar are active
kivo: shop: the main category bar holds the input
kivo: shop: the command background opens behind the command list (priority 91)
kivo: shop: guide row 58 for the buy list (shape 17)
kivo: main category bar: entry 0 is lit
kivo: shop: the tab bar shows 3 tab(s): All, Remedies, Materials; tab 0 is chosen
kivo: main category bar: the plate of entry 4 reads "Consumables" at (1068, 184)
kivo: main category bar: entry 4 shows its help "Consumables"
kivo: shop: the buy list shows category 4 (Consumables) with 2 row(s): 4 1003
kivo: shop: the guide reads "Item" "Price" "Carried"
kivo: main category bar: entry 4 is lit
kivo: shop: the buy list takes the input from its category bar
kivo: shop: the quantity window makes its own pop menu
kivo: shop: the limited-stock box is hidden; the stock line at y 438, in use at 512
kivo: shop: the quantity window shows the item icon part item_icon_0004_00
kivo: shop: the quantity window opens (buy id 4): 1 to 496, price 10, stock 0, in use 0
kivo: shop: input mode 71 is pushed (1 on the stack)
kivo: shop: the quantity window opens over a dimming level (priority 72)
kivo: shop: 11 of id 4 confirmed: the total 110 counts down
kivo: shop: the quantity window ends its count (11 of id 4)
kivo: shop: input mode 71 is popped (0 on the stack)
kivo: shop: the quantity window closes: its dimming level goes, its own pop menu is destroyed
kivo: shop: bought 11 of id 4: funds 4960 -> 4850, 11 in stock
kivo: shop: the buy list shows category 4 (Consumables) with 2 row(s): 4 1003
kivo: shop: the buy list gives the input back to its category bar
kivo: main category bar: the plate of entry 4 reads "Consumables" at (1068, 184)
kivo: main category bar: entry 4 shows its help "Consumables"
kivo: shop: the buy list is closed
kivo: shop: the buy sequence finishes
kivo: shop: the buy list has closed: its list table counts 2 of 2 row(s) (at most 300)
kivo: shop: the command list shows 8 commands: Buy, Sell, Hire, Auction, Blend, Upgrade, Organize, Leave
kivo: shop: the shopkeeper says 3010 (at once) "Blades, bows and herbs, all fresh in."
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4850
kivo: shop: the shopkeeper says 3022 (at once) "I will take what you no longer need."
kivo: shop: the sell sequence starts
kivo: shop: the list table of the rows: 1 column of 920 x 66, 8 row(s) in view
kivo: shop: the tab bar shows 2 tab(s): All, Swords; tab 0 is chosen
kivo: main category bar: the plate of entry 0 reads "Weapons" at (1068, 184)
kivo: main category bar: entry 0 shows its help "Weapons"
kivo: shop: the sell list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: the guide reads "Item" "Price" "Owned"
kivo: shop: the list and its category bar are active
kivo: shop: the main category bar holds the input
kivo: shop: the command background opens behind the command list (priority 91)
kivo: shop: guide row 58 for the sell list (shape 17)
kivo: main category bar: entry 0 is lit
kivo: shop: the sell list takes the input from its category bar
kivo: shop: the quantity window makes its own pop menu
kivo: shop: the limited-stock box is hidden; the stock line at y 438, in use at 512
kivo: shop: the quantity window shows the item icon part item_icon_0001_00
kivo: shop: the quantity window opens (sell id 1): 1 to 2, price 60, stock 2, in use 0
kivo: shop: input mode 71 is pushed (1 on the stack)
kivo: shop: the quantity window opens over a dimming level (priority 72)
kivo: shop: 1 of id 1 confirmed: the total 60 counts down
kivo: shop: the quantity window ends its count (1 of id 1)
kivo: shop: input mode 71 is popped (0 on the stack)
kivo: shop: the quantity window closes: its dimming level goes, its own pop menu is destroyed
kivo: shop: sold 1 of id 1: funds 4850 -> 4910, 1 in stock
kivo: shop: the tab bar shows 2 tab(s): All, Swords; tab 0 is chosen
kivo: main category bar: the plate of entry 0 reads "Weapons" at (1068, 184)
kivo: main category bar: entry 0 shows its help "Weapons"
kivo: shop: the sell list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: the sell list gives the input back to its category bar
kivo: main category bar: the plate of entry 0 reads "Weapons" at (1068, 184)
kivo: main category bar: entry 0 shows its help "Weapons"
kivo: shop: the sell list is closed
kivo: shop: the sell sequence finishes
kivo: shop: the sell list has closed: its list table counts 1 of 1 row(s) (at most 300)
kivo: shop: the command list shows 8 commands: Buy, Sell, Hire, Auction, Blend, Upgrade, Organize, Leave
kivo: shop: the shopkeeper says 3010 (at once) "Blades, bows and herbs, all fresh in."
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4910
kivo: shop: the buy sequence starts
kivo: shop: the list table of the rows: 1 column of 920 x 66, 8 row(s) in view
kivo: shop: the tab bar shows 2 tab(s): All, Swords; tab 0 is chosen
kivo: main category bar: the plate of entry 0 reads "Weapons" at (1068, 184)
kivo: main category bar: entry 0 shows its help "Weapons"
kivo: shop: the buy list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: the guide reads "Item" "Price" "Owned"
kivo: shop: the list and its category bar are active
kivo: shop: the main category bar holds the input
kivo: shop: the command background opens behind the command list (priority 91)
kivo: shop: guide row 58 for the buy list (shape 17)
kivo: main category bar: entry 0 is lit
kivo: shop: the buy list takes the input from its category bar
kivo: shop: tab 1 (Swords) is chosen
kivo: shop: the buy list shows category 0 (Weapons) (tab of item category 1) with 1 row(s): 1
kivo: shop: tab 0 (All) is chosen
kivo: shop: the buy list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: guide row 57 for the buy list (shape 2)
kivo: shop: row 0 is decided by the pointer
kivo: shop: the quantity window makes its own pop menu
kivo: shop: the limited-stock box is hidden; the stock line at y 438, in use at 512
kivo: shop: the quantity window shows the item icon part item_icon_0001_00
kivo: shop: the quantity window opens (buy id 1): 1 to 40, price 120, stock 1, in use 0
kivo: shop: input mode 71 is pushed (1 on the stack)
kivo: shop: the quantity window opens over a dimming level (priority 72)
kivo: shop: the pointer puts the cursor of the quantity window on digit 1
kivo: shop: the up arrow of the quantity window is clicked: 11
kivo: shop: the decide button of the quantity window shows help 7442 "Buy this many."
kivo: shop: the pointer leaves the decide button: the shared menu-input owner is released
kivo: shop: the cancel button of the quantity window shows help 7445 "Put the window away without trading."
kivo: shop: the cancel button of the quantity window is clicked
kivo: shop: the quantity window is cancelled
kivo: shop: input mode 71 is popped (0 on the stack)
kivo: shop: the quantity window closes: its dimming level goes, its own pop menu is destroyed
kivo: shop: the quantity window lets the shared menu-input owner go as it closes
kivo: shop: the pop menu opens with 3 entries (showing what is sold) at the pointer
kivo: shop: pop menu entry -1
kivo: main category bar: the plate of entry 1 reads "Armour" at (1068, 184)
kivo: main category bar: entry 1 shows its help "Armour"
kivo: shop: guide row 58 for the buy list (shape 17)
kivo: main category bar: the plate of entry 1 reads "Armour" at (1068, 184)
kivo: main category bar: entry 1 shows its help "Armour"
kivo: main category bar: entry 1 shows its disabled help "No armour is to be had here."
kivo: main category bar: entry 1 is lit
kivo: shop: the pointer cancels outside the buy list
kivo: shop: the buy list is closed
kivo: shop: the buy sequence finishes
kivo: shop: the buy list has closed: its list table counts 1 of 1 row(s) (at most 300)
kivo: shop: the command list shows 8 commands: Buy, Sell, Hire, Auction, Blend, Upgrade, Organize, Leave
kivo: shop: the shopkeeper says 3010 (at once) "Blades, bows and herbs, all fresh in."
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4910
kivo: shop: the shopkeeper says 3031 (at once) "Looking for hands? I know a few."
kivo: shop: the shopkeeper says 3010 (at once) "Blades, bows and herbs, all fresh in."
kivo: shop: the buy sequence starts
kivo: shop: the list table of the rows: 1 column of 920 x 66, 8 row(s) in view
kivo: shop: the tab bar shows 2 tab(s): All, Swords; tab 0 is chosen
kivo: main category bar: the plate of entry 0 reads "Weapons" at (1068, 184)
kivo: main category bar: entry 0 shows its help "Weapons"
kivo: shop: the buy list shows category 0 (Weapons) with 1 row(s): 1
kivo: shop: the guide reads "Item" "Price" "Owned"
kivo: shop: the list has no row: the shared menu-input owner is released
kivo: shop: the list and its category bar are active
kivo: shop: the command background opens behind the command list (priority 91)
kivo: shop: guide row 58 for the buy list (shape 17)
kivo: main category bar: entry 0 is lit
kivo: shop: the pointer cancels outside the buy list
kivo: shop: the buy list is closed
kivo: shop: the buy sequence finishes
kivo: shop: the buy list has closed: its list table counts 1 of 1 row(s) (at most 300)
kivo: shop: the command list shows 8 commands: Buy, Sell, Hire, Auction, Blend, Upgrade, Organize, Leave
kivo: shop: the shopkeeper says 3010 (at once) "Blades, bows and herbs, all fresh in."
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4910
kivo: shop: the shopkeeper says 3031 (at once) "Looking for hands? I know a few."
kivo: shop: the shopkeeper says 3007 "Safe roads to you. Come back soon!"
kivo: shop: the shopkeeper says farewell
kivo: shop: the shop closes
kivo: shop: torn down; the roster-changed flag is set (funds 4910)
kivo: world map: the shop has closed: the map opens again
kivo: world map: state 21
kivo: world map: state 1
kivo: world map: state 10'
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the shop's visit"; ok=1; fi
check_frame 803 12 1700 80 19 20 44 255 600 380 51 61 128 255
# Two bands of the background picture (the layout's own place for it is one smooth gradient).
check_frame 803 3 100 900 50 32 18 255 100 50 35 22 12 255
check_frame 883 12 1300 500 15 17 39 255 1108 326 242 204 77 255
check_frame 1053 12 1450 330 28 37 79 255 1450 850 249 249 250 255 100 1020 27 27 47 255
# Sprites A, B and D (kind 5 has no sprite C) on the background, the background between them.
check_frame 1053 12 1020 664 200 60 60 255 1136 592 200 60 60 255 1255 608 200 60 60 255 1080 664 70 44 24 255
# The buy list: the bar's Consumables lit and its Weapons and Armour not, the cursor on the
# first row and not the second.
check_frame 1113 12 1075 740 75 63 138 255 1075 340 28 31 60 255 1075 450 24 26 54 255 1025 365 73 62 134 255 1025 430 21 25 56 255
# While the category bar holds the pad the rows show no cursor: before the list takes it
# (1086) and after it gave it back (1207).
check_frame 1086 12 1025 365 22 27 59 255 1025 430 21 25 56 255
check_frame 1207 12 1025 365 22 27 59 255 1025 430 21 25 56 255
# The tab bar over the list: its first tab (every consumable) chosen and the herb listed (1113); R
# chooses the swords' tab, which lists the sword alone (1533: the second tab lit, the first
# not, no second row); a click on the first tab chooses it again (1549).
check_frame 1113 12 250 110 242 199 89 255 480 110 41 51 107 255 520 365 73 62 134 255
check_frame 1533 12 480 110 242 199 89 255 250 110 41 51 107 255 520 430 21 25 56 255
check_frame 1549 12 150 120 242 199 89 255 480 110 41 51 107 255
# The guide over the columns: "Price" above the prices.
check_frame 1113 40 810 320 255 255 255 255
# The chosen entry's name plate above the bar.
check_frame 1113 12 1200 190 26 30 57 255
# The quantity window: the tens digit's cursor and its up arrow; while counting, neither.
check_frame 1163 12 350 640 57 48 114 255 370 552 242 204 77 255 405 640 16 19 43 255
check_frame 1178 12 350 640 16 19 43 255 370 552 19 22 49 255
check_frame 1363 12 405 640 57 48 114 255 426 552 242 204 77 255 350 640 16 19 43 255
# Behind the quantity window the list and the command list are dimmed (the list's frame at
# half its light in 1163 against 1113, the command "Buy" grey); its item icon part shows the
# herb's icon, then the sword's; once it has closed the list is lit again (1565).
check_frame 1113 12 200 400 22 27 58 255 1400 400 255 255 255 255
check_frame 1163 12 200 400 11 14 29 255 1400 400 128 128 128 255 1008 408 90 200 90 255
check_frame 1363 12 200 400 11 14 29 255 1008 408 230 230 240 255
check_frame 1565 12 200 400 22 27 58 255 1400 400 255 255 255 255
# Over the quantity window the pointer is the plain arrow (the window's guide row 58), not the
# list's hand, though the list lies under it (1602: the pointer over the price); over its OK
# button, a button pane of its own, it is the button's hand (1620).
check_frame 1602 12 610 490 255 255 255 255 620 500 225 225 234 255
check_frame 1620 12 830 728 255 219 77 255 840 738 223 167 58 255
# The pointer's hand over the sword's row with the cursor there; the quantity window it opened,
# then on the tens digit; the Back button's help line; the pop menu at the pointer; the help
# bar plain over Armour, then a refusal's; the plain arrow off the list with the pop menu gone.
check_frame 1565 12 520 410 223 167 58 255 1025 365 73 62 134 255 1025 430 21 25 56 255
check_frame 1585 12 405 640 57 48 114 255 350 640 16 19 43 255
check_frame 1620 12 350 640 57 48 114 255 405 640 16 19 43 255
check_frame 1628 30 124 1014 255 255 255 255
check_frame 1680 12 663 733 90 180 90 255 800 712 30 39 84 255
check_frame 1708 12 1200 1000 33 34 58 255 1200 190 26 30 57 255 1075 340 61 51 122 255
check_frame 1716 12 1200 1000 101 28 20 255 1075 450 61 51 122 255 1075 340 28 31 60 255
check_frame 1725 12 1510 520 255 255 255 255 800 712 17 20 46 255
# The list the pointer opened: no row lit.
check_frame 1800 12 1025 365 22 27 59 255 1025 430 21 25 56 255
# The shopkeeper talks in the shop's own message window, which holds the input mode while it is
# open and, once closed, lets it go with its alpha and its layout's alpha at 0.
[ "$(grep -c '^kivo: message: the shop window opens: input mode 90 pushed$' "$work/log")" = 5 ] &&
    [ "$(grep -c '^kivo: message: the shop window has closed: alpha 0, layout alpha 0.0, 0 input mode(s) left$' "$work/log")" = 4 ] ||
    { echo "the shop's message window did not hold and let go of the input mode"; ok=1; }
# The army's marker on the fort once the map is back.
check_frame 2090 12 1160 525 200 40 40 255
exit $ok
