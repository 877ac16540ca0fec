#!/bin/sh
# The fort's shop auctions a sellsword (tests/e2e/shop-auction.txt over --story-step 58): the
# auction lists the one hired unit of an auctioned class in the unit screen (frame 1100), the fee
# of 100 is paid, the unit reacts under its own name (frame 1350: the question after it) and is
# kept: the fee comes back. The second auction draws another reaction and lets the unit go for
# its price; its class points go to the limited stock and it leaves the roster. The shopkeeper's
# lines carry their numbers: the fee in the question, the price in the sale (frame 2300).
# usage: shop-auction.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 2400 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 58 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1100,1350,2300 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (shop: (the auction|unit|the fee|the sale|the unit|class|Gilla says|the shopkeeper says 30[57]|the top menu starts .back)|organize: (unit .* auction|the top opens))" "$work/log")
echo "$lines"
want='kivo: shop: the auction starts with 1 candidate(s), funds 4000
kivo: organize: the top opens in mode 8 over 1 units
kivo: shop: the auction'"'"'s unit screen opens on 1 candidate(s)
kivo: organize: unit 58 is chosen for the auction
kivo: shop: the shopkeeper says 3070 "Putting someone up costs 100. Go ahead?"
kivo: shop: unit 58 (class 27, roster slot 0) is put up for auction at 153
kivo: shop: the fee is answered 0
kivo: shop: Gilla says 15013 (at once) "Is it the snoring? It is the snoring."
kivo: shop: the fee is paid (funds 3900); the unit reacts with line 15013
kivo: shop: the sale is answered 1
kivo: shop: the unit stays; the fee comes back (+100): funds 4000
kivo: shop: the shopkeeper says 3076 (at once) "Keeping them? Then the fee is yours again."
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4000
kivo: shop: the auction starts with 1 candidate(s), funds 4000
kivo: organize: the top opens in mode 8 over 1 units
kivo: shop: the auction'"'"'s unit screen opens on 1 candidate(s)
kivo: organize: unit 58 is chosen for the auction
kivo: shop: the shopkeeper says 3070 "Putting someone up costs 100. Go ahead?"
kivo: shop: unit 58 (class 27, roster slot 0) is put up for auction at 153
kivo: shop: the fee is answered 0
kivo: shop: Gilla says 15001 (at once) "I always wondered what I was worth."
kivo: shop: the fee is paid (funds 3900); the unit reacts with line 15001
kivo: shop: the sale is answered 0
kivo: shop: the shopkeeper says 3073 "Sold for 153! Here is your money."
kivo: shop: the unit is sold for 153: funds 4053
kivo: shop: class 27'"'"'s points: limited stock row 0 0 -> 3
kivo: shop: unit 58 leaves the army: roster 1 -> 0
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4053'
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
# The unit screen: the sellsword's row lit, and no command list over the screen (the Auction row).
check_frame 1100 12 660 235 148 129 86 255 1320 480 20 26 55 255
# The question after the reaction: "Let them go" lit, "Keep them" not (the dialog's navy frame behind it).
check_frame 1350 12 850 632 122 106 68 255 850 700 17 24 61 255
# The sale's line with its price: the stem of the 1 of 153, and the full stop that the number
# moved out past the old line's end.
check_frame 2300 12 789 320 255 255 255 255 1145 332 255 255 255 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
