#!/bin/sh
# The gallery in ordinary play over a copy of the campaign's save: the lake's first arrival after
# the first battle opened it (system flag 101, kept in the system data), so the title lists
# "Gallery" without any start option (tests/e2e/gallery-from-campaign.txt). Frame 380: the
# gallery's list, its first row lit; frame 440: the first entry's picture, its first (red), fifth
# (teal) and last (white) bands across the screen, and its caption on the plate at the top: the
# name and, on the second line, the entry's second text, in English, French and Korean (the host's
# locale picks the language).
# usage: gallery-from-campaign.sh kivo data campaign-save input frame_pixel_check work
kivo=$1 data=$2 campaign=$3 input=$4 check=$5 work=$6
rm -rf "$work" && mkdir -p "$work" || exit 1
ok=0
run() { # language, locale, frames, shots
    mkdir -p "$work/$1/shots" && cp -r "$campaign" "$work/$1/save" || exit 1
    LC_ALL=$2 "$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames "$3" --verbose \
        --save "$work/$1/save" --data "$data" --input "$input" --screenshot "$work/$1/shots" \
        --screenshot-frames "$4" > "$work/$1/log" 2>&1 || { echo "$1: kivo ended with $?"; ok=1; }
}
caption() { # language, the caption's log form, probes of frame 440
    grep -qxF "gallery: entry 0's caption: $2" "$work/$1/log" || { echo "$1: the caption is not \"$2\""; ok=1; }
    # shellcheck disable=SC2086
    "$check" "$work/$1/shots/frame-000440.png" 12 $3 || { echo "$1: the caption's frame"; ok=1; }
}
run en en_US.UTF-8 600 380,440
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/en/log" --echo <<'MARKS' || ok=1
title: menu shows new game, load, options, credits, gallery
gallery: 4 entries
gallery: entry 0 shows picture 0
gallery: back to the list
gallery: closed
title: menu shows new game, load, options, credits, gallery
MARKS
"$check" "$work/en/shots/frame-000380.png" 12 960 300 138 122 79 255 960 390 21 25 56 255 || ok=1
"$check" "$work/en/shots/frame-000440.png" 12 100 540 200 40 40 255 1000 540 40 160 190 255 \
    1800 540 230 230 230 255 || ok=1
# Each: the first line's first letter and the second line's last word in the caption's white; the
# plate's ground between the lines and to the right of the text (over the yellow and the blue band).
plate="300 106 43 43 37 255 1200 137 17 36 58 255"
caption en "Banners / Eight banners hung side by side for the harvest fair." \
    "92 84 255 242 204 255 885 136 255 242 204 255 $plate"
run fr fr_FR.UTF-8 450 440
caption fr "Bannières / Huit bannières côte à côte pour la fête des moissons." \
    "92 84 255 242 204 255 928 137 255 242 204 255 $plate"
run ko ko_KR.UTF-8 450 440
caption ko "깃발 / 추수 축제를 위해 나란히 걸린 여덟 개의 깃발." \
    "102 73 255 242 204 255 644 120 255 242 204 255 $plate"
[ -n "$KEEP" ] || { [ $ok -eq 0 ] && rm -rf "$work"; }
exit $ok
