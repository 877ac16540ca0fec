#!/bin/sh
# The sample shop (tests/e2e/shop.txt over --menu-sample shop, kind 5 over the title): its
# pictures decoded from their compressed blocks and its sprite files read, the greeting (frame
# 150: the kind's banded background picture, the counter, the funds, the shopkeeper's balloon),
# the old-coins offer answered yes and the coins counted down while the funds count up (frame 230:
# the coin window with its marker), the top menu's commands (frame 400) and the farewell; the
# shop then closes and sets the roster-changed flag.
# usage: shop-sample.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --frames 560 --step-per-frame --draw-captured-only --verbose --save "$work/save" --data "$data" \
    --menu-sample shop --input "$input" --screenshot "$work/shots" --screenshot-frames 150,230,400 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (shop: [^c]|shop: command list shows|shop: the command list|menu sample: (the army holds|frame [0-9]+ the shop))" "$work/log")
echo "$lines"
want='kivo: menu sample: the army holds coins 1040 x3 and 1041 x2, funds 4070
kivo: shop: picture 2049 (portrait): 170 bytes decode to 4192, 1 texture(s)
kivo: shop: picture 2053 (background): 471 bytes decode to 32864, 1 texture(s)
kivo: shop: sprite file 10244 (A): 1216 byte(s), 1 of 1 sprite(s)
kivo: shop: sprite file 10246 (B): 1216 byte(s), 1 of 1 sprite(s)
kivo: shop: sprite file 10252 (D-F): 3632 byte(s), 3 of 3 sprite(s)
kivo: shop: kind 5 (value 10, variant 0) opens: background found, sprites drawn ABCD
kivo: shop: the shopkeeper says 3001 "Welcome, travellers! Look around as long as you like."
kivo: shop: the top menu starts (greeting) with 8 commands, funds 4070
kivo: shop: 2 kind(s) of old coins in stock
kivo: shop: the old-coins window lists 2 kind(s) worth 960
kivo: shop: the shopkeeper says 3154 "Those are old coins! I will buy them from you. Sell?"
kivo: shop: the old-coins offer is answered 0
kivo: shop: the old coins are counted down (960)
kivo: shop: sold 3 of coin 1040: funds 4070 -> 4430, 0 left in stock
kivo: shop: sold 2 of coin 1041: funds 4430 -> 5030, 0 left in stock
kivo: shop: the command list shows 8 commands: Buy, Sell, Hire, Auction, Blend, Upgrade, Organize, Leave
kivo: shop: the shopkeeper says 3010 (at once) "Blades, bows and herbs, all fresh in."
kivo: shop: the shopkeeper says 3007 "Safe roads to you. Come back soon!"
kivo: shop: the shopkeeper says farewell
kivo: shop: the shop closes
kivo: shop: torn down; the roster-changed flag is set (funds 5030)
kivo: menu sample: frame 551 the shop has closed (roster changed 1)'
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the shop's visit"; ok=1; fi
"$check" "$work/shots/frame-000150.png" 12 1700 80 19 20 44 255 600 380 51 61 128 255 || ok=1
# Two bands of the background picture (the layout's own place for it is one smooth gradient).
"$check" "$work/shots/frame-000150.png" 3 100 900 50 32 18 255 100 50 35 22 12 255 || ok=1
"$check" "$work/shots/frame-000230.png" 12 1300 500 15 17 39 255 1108 326 242 204 77 255 || ok=1
"$check" "$work/shots/frame-000400.png" 12 1450 330 28 37 79 255 1450 850 249 249 250 255 100 1020 27 27 47 255 || ok=1
[ -n "$KEEP_WORK" ] || true
exit $ok
