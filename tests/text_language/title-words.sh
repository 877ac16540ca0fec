#!/bin/sh
# The title and the options window in French and in Korean (tests/e2e/options-language.txt): the
# title's name, its top menu's labels (label pictures of the language's menu pack) and the start
# button's prompt (a text of the language's pack) show the language's words at frame 280, where
# the English ones leave their ground; the options window's sound page (frame 335) shows its row
# names and help line, menu texts that name text-pack labels, in the language; the system page's
# reset asks its question in it.
# usage: title-words.sh kivo data frame_pixel_check work input
kivo=$1 data=$2 check=$3 work=$4 input=$5
rm -rf "$work" && mkdir -p "$work" || exit 1
ok=0
run() { # language, question, frame-280 probes, frame-335 probes
    mkdir -p "$work/$1/shots"
    "$kivo" --skip-advertise --language "$1" --frames 470 --step-per-frame --draw-captured-only --verbose \
        --save "$work/$1/save" --data "$data" --input "$input" --screenshot "$work/$1/shots" \
        --screenshot-frames 280,335 > "$work/$1/log" 2>&1 || { echo "$1: the run ended with status $?"; ok=1; }
    grep -E "^title: the list's|^options: page 6 row 0 asks" "$work/$1/log"
    grep -qxF "title: the list's 3 rows show their label textures (0 missing)" "$work/$1/log" ||
        { echo "$1: the top menu's rows lack their label textures"; ok=1; }
    grep -qxF "options: page 6 row 0 asks \"$2\"" "$work/$1/log" || { echo "$1: the question is not in the language"; ok=1; }
    # shellcheck disable=SC2086
    "$check" "$work/$1/shots/frame-000280.png" 12 $3 || { echo "$1: the title's words"; ok=1; }
    # shellcheck disable=SC2086
    "$check" "$work/$1/shots/frame-000335.png" 12 $4 || { echo "$1: the options' rows"; ok=1; }
}
# The name's gold, the third row's "Générique", the prompt's white, and the plate where the
# English name's "M" stands; "Musique" and the help line's first word; the voice language's
# "Originale" stands clear of its arrows (the row's ground between the word and each arrow).
run fr "Réinitialiser tous les réglages ?" \
    "552 42 255 217 115 255 268 600 255 242 204 255 692 818 245 247 250 255 700 42 26 38 72 255" \
    "426 318 255 242 204 255 220 1010 255 255 255 255 1410 756 89 153 242 255 1436 756 29 35 78 255 1594 756 29 35 78 255"
# The name's gold, the second row's "설정", the prompt's white, the plate where the English
# name's "A" stands; "음악" and the help line.
run ko "모든 설정을 기본값으로 되돌릴까요?" \
    "710 40 255 217 115 255 110 526 255 242 204 255 760 816 245 247 250 255 612 40 26 38 72 255" \
    "356 316 255 242 204 255 332 1010 255 255 255 255"
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
