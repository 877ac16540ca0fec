#!/bin/sh
# The upgrade preview left by its cancel (tests/e2e/shop-upgrade-preview-back.txt): the material
# list comes back with the help window out of the input (the refresh the cancel left pending is
# taken there), and the material chosen again brings the preview back. Log lines only; no frame
# is drawn.
# usage: shop-upgrade-preview-back.sh kivo data input work
kivo=$1 data=$2 input=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 2400 --step-per-frame --draw-captured-only --verbose \
    --save "$work/save" --data "$data" --story-step 44 --input "$input" > "$work/log" 2>&1
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "the run ended with status $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" --echo <<'MARKS' || ok=1
kivo: shop: 3000 upgraded with 3002
kivo: shop: the preview window shows 3001 (base 8, armour group)
kivo: shop: the help window leaves the input (the preview)
kivo: shop: the preview is left: the material list again
kivo: shop: the help window leaves the input (the material list after the preview)
kivo: shop: the material list decides 3003
kivo: shop: the preview window shows 3001 (base 8, armour group)
MARKS
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
