#!/bin/sh
# The camp's shop reached from the world map (tests/e2e/shop-from-world-map.txt over
# --story-step 65, the army on the camp with its market open): the base-point menu's shop row
# closes the map with the shop's exit and opens the camp's shop (kind 1) over it, which greets.
# The greeting's window shows the shopkeeper's portrait beside her name and none of the layout's
# chapter heading (frame 700). The buy list opens with its category bar beside it, the weapons
# lit there and their name plate above it, as do the list shown
# anew with every item and the sell list (twice, the second after the sale); the bar holds the
# pad until a decide hands it to the rows, and a cancel in the rows gives it back (the plate
# opening again) before a second one leaves. The buy list's pop
# menu, put away once with the list staying open, then opened again (frame 960: its first entry
# lit, the plate still up), shows every item: the bow the army
# holds and the shop does not sell is listed with "---" below the sword; deciding it is refused
# with notice 35, the shopkeeper's line drawn over the list (frame 1000: her message box, the
# cursor on row 1),
# until a press puts it away and the list takes the input again (frame 1010: the box gone).
# The pop menu's sort opens the sort dialog on the item criteria, where "Most held first" is
# carried to the top (frame 1150: the held criterion's mark); the list then follows the new order
# with the cursor still on the bow (frame 1260: the cursor on row 0). Two swords are bought (frame
# 1300: the quantity window's ones digit lit), which puts them level with the bows and so back
# in catalogue order, and one sword sold while the funds count up (frame
# 1587: the digit cursor gone); the log gives the funds and the stock after each trade. Leaving
# says the farewell and the map opens again (states 21, 1 and 10; frame 1880: the army on the
# camp).
# usage: shop-from-world-map.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 1900 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 65 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 700,960,1000,1010,1150,1260,1300,1587,1880 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (world map: (pop menu item|state (1|10|16|17|21)$|shop|the shop)|shop: (kind|the (buy|sell) (list|sequence)|the pop menu|pop menu entry|row [0-9]+ is refused|the notice is gone|the sort window|bought|sold|the shopkeeper says 3007)|organize: the sort order of kind 2 is final)" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|kivo: world map: pop menu item 104|kivo: world map: state 16|kivo: shop: kind 1 (value 1, variant 0) opens: background found, sprites drawn ABCD|kivo: world map: shop 1 (value 1) opens|kivo: world map: state 17|kivo: shop: the buy sequence starts|kivo: shop: the buy list shows category 0 (Weapons) with 1 row(s): 1|kivo: shop: the buy list takes the input from its category bar|kivo: shop: the pop menu opens with 3 entries (showing what is sold)|kivo: shop: pop menu entry -1|kivo: shop: the pop menu opens with 3 entries (showing what is sold)|kivo: shop: pop menu entry 485|kivo: shop: the buy list shows category 0 (Weapons) with 2 row(s): 1 2(x)|kivo: shop: row 2 is refused (flags 0x1001): notice 35|kivo: shop: the notice is gone: the buy list takes the input again|kivo: shop: the pop menu opens with 3 entries (showing every item)|kivo: shop: pop menu entry 270|kivo: shop: the sort window opens (kind 2)|kivo: organize: the sort order of kind 2 is final: 1 0 2 3 4 5 6 7 8 (first \"Most held first\")|kivo: shop: the buy list shows category 0 (Weapons) with 2 row(s): 2(x) 1|kivo: shop: bought 2 of id 1: funds 2000 -> 1760, 2 in stock|kivo: shop: the buy list shows category 0 (Weapons) with 2 row(s): 1 2(x)|kivo: shop: the buy list gives the input back to its category bar|kivo: shop: the buy list is closed|kivo: shop: the buy sequence finishes|kivo: shop: the buy list has closed: its list table counts 2 of 2 row(s) (at most 300)|kivo: shop: the sell sequence starts|kivo: shop: the sell list shows category 0 (Weapons) with 2 row(s): 1 2|kivo: shop: the sell list takes the input from its category bar|kivo: shop: sold 1 of id 1: funds 1760 -> 1820, 1 in stock|kivo: shop: the sell list shows category 0 (Weapons) with 2 row(s): 2 1|kivo: shop: the sell list gives the input back to its category bar|kivo: shop: the sell list is closed|kivo: shop: the sell sequence finishes|kivo: shop: the sell list has closed: its list table counts 2 of 2 row(s) (at most 300)|kivo: shop: the shopkeeper says 3007 \"Safe roads to you. Come back soon!\"|kivo: world map: the shop has closed: the map opens again|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the camp shop's trading path"; ok=1; fi
[ "$(grep -c '^kivo: main category bar: the plate of entry 0 reads "Weapons" at (1068, 184)$' "$work/log")" = 6 ] ||
    { echo "the lists did not open their category plates"; ok=1; }
# Each opening of a list makes it and its category bar active.
[ "$(grep -c '^kivo: shop: the list and its category bar are active$' "$work/log")" = 2 ] ||
    { echo "the lists did not take the input with their category bars"; ok=1; }
# Each opening of a list fades its chosen entry in.
[ "$(grep -c '^kivo: main category bar: entry 0 is lit$' "$work/log")" = 2 ] ||
    { echo "the category bar did not light its chosen entry on each opening"; ok=1; }
# The shopkeeper talks in the shop's own message window, which holds the input mode while it is
# open and, once closed, lets it go with its alpha and its layout's alpha at 0.
[ "$(grep -c '^kivo: message: the shop window opens: input mode 90 pushed$' "$work/log")" = 4 ] &&
    [ "$(grep -c '^kivo: message: the shop window has closed: alpha 0, layout alpha 0.0, 0 input mode(s) left$' "$work/log")" = 3 ] ||
    { echo "the shop's message window did not hold and let go of the input mode"; ok=1; }
grep -q "^kivo: shop: torn down; the roster-changed flag is set (funds 1820)" "$work/log" || { echo "the shop was not torn down with the funds"; ok=1; }
check_frame 700 12 326 352 230 190 150 255 250 300 30 30 60 255 300 475 30 32 63 255
check_frame 960 12 1411 373 157 147 124 255 1411 437 26 34 73 255 1200 190 26 30 57 255 1075 340 61 51 122 255
check_frame 1000 12 1800 450 33 35 70 255 115 455 57 49 116 255 115 390 22 27 58 255
check_frame 1010 12 1800 450 106 68 36 255
check_frame 1150 12 667 327 250 158 51 255
check_frame 1260 12 400 367 71 60 131 255 400 434 21 25 56 255
check_frame 1300 12 405 640 57 48 114 255
check_frame 1587 12 405 640 16 19 43 255
check_frame 1880 12 960 528 200 40 40 255
rm -rf "$work"
exit $ok
