#!/bin/sh
# The sortie screen over a copy of the content whose map pictures (file 500 at 50000-50007) are cut
# to 24 bytes, their picture pack's offsets pointing past the data: the read makes no texture and
# says so once, the screen opens no map name window and still hands over to the battle, with the
# screen's last frames drawn.
#   damaged-map-picture.sh KIVO DATA WORK DAMAGE_TOOL INPUT
kivo="$1" data="$2" work="$3" damage="$4" input="$5"
rm -rf "$work" && mkdir -p "$work" || exit 1
copy="$work/Data"
cp -al "$data" "$copy" || exit 1
for i in 0 1 2 3 4 5 6 7; do
  f="500/5000$i.bin"
  rm -f "$copy/$f" && "$damage" "$data/$f" "$copy/$f" cut 'btx' 24 || { echo "$f could not be damaged"; exit 1; }
done
out=$("$kivo" --skip-advertise --skip-creation --story-step 40 --step-per-frame --draw-captured-only --frames 1340 \
  --verbose --save "$work/save" --data "$copy" --input "$input" --screenshot "$work/shots" --screenshot-frames 1100 \
  --menu-sample sortie 2>&1)
rc=$?
status=0
fail() { echo "$1"; status=1; }
[ $rc -eq 0 ] || fail "the run ended with status $rc"
[ "$(echo "$out" | grep -c '^kivo: sortie: the map picture (24 bytes) makes no texture; no map name window$')" = 1 ] ||
  fail "the cut picture was not named once"
! echo "$out" | grep -q 'kivo: sortie: map picture loaded' || fail "the cut picture was taken for a picture"
! echo "$out" | grep -q 'the map name window opens' || fail "a map name window opened without its picture"
echo "$out" | grep -q '^kivo: sortie: the screen is gone with exit code 1$' || fail "the screen did not hand over"
[ -s "$work/shots/frame-001100.png" ] || fail "frame 1100 was not drawn"
[ $status -eq 0 ] || echo "$out" | grep 'kivo: sortie' | tail -n 20
rm -rf "$work"
exit $status
