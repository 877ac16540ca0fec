#!/bin/sh
# The fort's shop has nothing to upgrade (tests/e2e/shop-upgrade.txt over --story-step 83, no
# upgraded weapons held): Upgrade finds no two upgraded weapons of one kind, the shopkeeper says
# so, the command list comes back and B leaves the shop.
# usage: shop-upgrade.sh kivo data input work
kivo=$1 data=$2 input=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 1500 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 83 --input "$input" > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (shop: (the upgrade|the shopkeeper says 3169|the top menu starts .back)|world map: state 10$)" "$work/log")
echo "$lines"
want='kivo: world map: state 10
kivo: shop: the upgrade sequence starts (0 upgradable base(s))
kivo: shop: the shopkeeper says 3169 "You need two upgraded weapons of one kind for that."
kivo: shop: the upgrade sequence finishes
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 4960
kivo: world map: state 10'
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
