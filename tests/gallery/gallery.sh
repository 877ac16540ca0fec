#!/bin/sh
# The title's gallery on the sample content (tests/e2e/title-gallery.txt): the list of the four
# entries (frame 380: the cursor's highlight on the first row, the second row's face), the wide
# picture zoomed in (frame 466: its third band, yellow, at the left and its sixth, blue, at the
# right) and dragged left (frame 490: the fourth band, green, at the left and the seventh,
# purple, at the right; the viewer's command menu offers zoom out), zoomed out again from that
# command menu (frame 530: the first band, red, at the left edge), the movie entry played to its end, the gallery music (cue 68, a 330 Hz
# tone) in the WAV, and the title menu after the gallery.
# usage: gallery.sh kivo data input frame_pixel_check tone_check work-dir
kivo=$1 data=$2 input=$3 check=$4 tone=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
ok=0
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 840 --verbose --save "$work/save" --data "$data" \
    --input "$input" --system-flag 101 --screenshot "$work/shots" --screenshot-frames 380,466,490,530 \
    --audio-out "$work/gallery.wav" > "$work/log" 2>&1 || { echo "kivo ended with $?"; ok=1; }
lines=$(grep -E "^gallery: " "$work/log" | grep -v "music cue" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="gallery: 4 entries|gallery: entry 0 shows picture 0|gallery: entry 0's caption: Banners / Eight banners hung side by side for the harvest fair.|gallery: picture 0 of 320 x 90, fit 6.000, zoom 12.000, pans horizontally|gallery: the viewer's command menu opens with entry 418|gallery: zoom in|gallery: zoomed in to 3840 x 1080|gallery: the command menu's zoom entry becomes 484|gallery: the command menu decides 484|gallery: zoom out|gallery: zoomed out to 1920 x 540|gallery: the command menu's zoom entry becomes 418|gallery: back to the list|gallery: the viewer's command menu closes|gallery: entry 3 plays movie 30|"
case "$lines" in
"$want"*) ;;
*) echo "the gallery lines do not start with: $want" | tr '|' '\n'; ok=1 ;;
esac
echo "$lines" | grep -q "gallery: the movie ended after [0-9]* ms|gallery: back to the list|gallery: leaving|gallery: closed|" ||
    { echo "the movie did not play to its end before the gallery closed"; ok=1; }
[ "$(grep -c '^gallery: music cue 68 starts' "$work/log")" -eq 2 ] ||
    { echo "the gallery music did not start on opening and again after the movie"; ok=1; }
grep -q "^title: system flag 101 set" "$work/log" || { echo "the system flag was not set"; ok=1; }
[ "$(grep -c '^title: menu shows new game, options, credits, gallery' "$work/log")" -eq 2 ] ||
    { echo "the title menu did not list the gallery before and after it"; ok=1; }
check_frame 380 12 960 300 128 114 77 255 960 390 21 25 55 255
check_frame 466 10 300 300 230 210 40 255 1700 800 40 70 200 255 1500 300 32 44 98 255
check_frame 490 10 300 300 60 170 60 255 1800 800 120 50 180 255
check_frame 530 12 100 540 200 40 40 255 1500 300 40 42 96 255
"$tone" "$work/gallery.wav" 48000 6 330:2:3360 || ok=1
exit $ok
