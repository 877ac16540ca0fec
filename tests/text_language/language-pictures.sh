#!/bin/sh
# The pictures of the text languages. The encyclopedia's in Korean: over a copy of the slot the world-map run saved, the
# story chart's buttons (tests/e2e/encyclopedia-chart-buttons.txt) in text language 7. The
# encyclopedia reads Korean's own front picture and chart sheets, and region 0's title picture
# (700/903) is there while region 1 has none (700/911, this language's number for it). Frame
# 1630, zoomed in on region 1's head, shows its new mark (at 1741,494) in the Korean sheet's green where the
# English one is red. Then area 0's map in French and in Korean, over a copy of the campaign's
# kept save (tests/e2e/world-map-area-campaign.txt: slot 1 loaded from the title, the army sent
# to Thornfield, whose arrival takes it into the area): frame 1071 shows the area pack's frame
# picture of the language (each its own colours) along the lower left, below the help bar.
# usage: language-pictures.sh kivo data save input frame_pixel_check work-dir area-input campaign-save
kivo=$1 data=$2 save=$3 input=$4 check=$5 work=$6 area=$7 keep=$8
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$save" "$work/save" || exit 1
"$kivo" --skip-advertise --language ko --step-per-frame --draw-captured-only --frames 1640 --verbose \
    --save "$work/save" --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1630 \
    > "$work/log" 2>&1
rc=$?
grep -E "^kivo: encyclopedia: (the front picture|chart region (title|1))|700/9[0-9]+ could not" "$work/log" | sort | uniq -c
ok=0
[ $rc -eq 0 ] || { echo "the run ended with status $rc"; ok=1; }
grep -qxF "kivo: encyclopedia: the front picture is in (600 x 88)" "$work/log" || { echo "no Korean front picture"; ok=1; }
grep -qxF "kivo: encyclopedia: chart region 1 has no title picture (700/911)" "$work/log" ||
    { echo "region 1's title was not looked for as Korean's"; ok=1; }
grep -qxF "kivo: encyclopedia: chart region title 903 is in (140 x 36)" "$work/log" ||
    { echo "region 0 has no Korean title picture"; ok=1; }
check_frame 1630 16 1741 494 56 233 53 255
for l in "fr 210 160 230" "ko 160 230 210"; do
    set -- $l
    mkdir -p "$work/$1" && cp -r "$keep" "$work/$1/save" || ok=1
    "$kivo" --skip-advertise --language "$1" --frames 1072 --step-per-frame \
        --draw-captured-only --verbose --save "$work/$1/save" --data "$data" --input "$area" --screenshot "$work/$1" \
        --screenshot-frames 1071 > "$work/$1/log" 2>&1 || { echo "$1: the area run ended with status $?"; ok=1; }
    grep -q "^kivo: world map: area 0 (variant 1): 8 base points shown" "$work/$1/log" || { echo "$1: the area did not open"; ok=1; }
    "$check" "$work/$1/frame-001071.png" 12 256 1066 "$2" "$3" "$4" 255 || { echo "$1: the area's frame picture"; ok=1; }
done
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
