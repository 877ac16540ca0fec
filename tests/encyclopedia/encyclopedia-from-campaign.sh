#!/bin/sh
# The encyclopedia from the campaign's kept save (tests/e2e/encyclopedia-from-campaign.txt), over a
# copy of it: slot 1 loaded from the title, the report entry of the army's base point, the top
# page with the battle records' rate (both sample challenges met: 100.00) and the achievement
# overlay's counts, the leader's page, the story chart, an event article's replay, the song
# page's play, pause and resume and the battle notes' panel article. Frame 1300 shows the top
# page with the achievement overlay open: the report's name lettered in the header band, nothing
# above the command list, the overlay's backdrop between the page and the command list, the
# counter column free beside it and the background clear between the overlay and the help bar.
# The page titles stand in the header band only: frame 1580 shows
# the character page's title picture in the band (its gold at 54,88) and the portrait whole under
# it (its dark top and light band) with the leader's name lettered on the band; frame 1840 the chart's "Story chart" inside the band and the
# cursor label's box under the node. Frame 2200 is the replayed scene with nothing of the
# encyclopedia over it (black where the command list's title stood, at 1390,88 and 1396,88);
# frame 2300 the article again. Frame 2760 shows the song's playing panel, frame 2860 the paused
# page (the idle panel, the pause button gone); the WAV has the world map's music (349 Hz), the encyclopedia's (cue 23,
# 466 Hz), the song (554 Hz), silence while it is paused, the song again and then cue 23. Frame
# 3480 is the panel article: its body's first line beside the panel.
# usage: encyclopedia-from-campaign.sh kivo data campaign-save input frame_pixel_check tone_check work
kivo=$1 data=$2 keep=$3 input=$4 check=$5 tone=$6 work=$7
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$keep" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 3500 --verbose --save "$work/save" \
    --data "$data" --input "$input" --audio-out "$work/run.wav" --screenshot "$work/shots" \
    --screenshot-frames 1300,1580,1840,2200,2300,2760,2860,3480 > "$work/out" 2> "$work/log"
rc=$?
ok=0
[ $rc -eq 0 ] || { echo "the run ended with status $rc"; ok=1; }
sh "$(dirname "$0")/../support/marks-in-order.sh" "$work/log" <<'MARKS' || ok=1
save/load window: slot 1 loaded
kivo: world map: pop menu item 108
kivo: encyclopedia: the top page is set up (completion rows 3, counter 15 1; rates 100.00, 0.00, 50.00)
kivo: encyclopedia: notice 108: The reputation pages are now open.
kivo: encyclopedia: notice 110: The songs are now open.
kivo: encyclopedia: the achievement overlay's rows in mode 0: 2/2, 2/2, 0/???, 0/???, 0/???, 0/???, 0/???, 0/???
kivo: encyclopedia: the character page shows character 1 (position 0, portrait 3, Age 17)
kivo: encyclopedia: the chart holds 7 nodes in 2 regions (cursor node 4)
kivo: encyclopedia: chart label: "The first battle"
kivo: encyclopedia: command 14 (event 1 8 0)
scene: chapter 1 scene 8 entered (map 1, battle 0)
event: the replay has ended; chapter 1 step 72 is pending again
kivo: encyclopedia: resumes
kivo: encyclopedia: back to page 7 (depth 3)
kivo: encyclopedia: the song page plays song 3 (cue 24)
kivo: encyclopedia: the song page pauses song 3
kivo: encyclopedia: the song page resumes song 3
kivo: encyclopedia: back to page 1 (depth 1)
kivo: encyclopedia: the article page shows entry 4 of kind 8 (position 0, picture 1, play 0)
MARKS
check_frame 1300 12 728 88 255 236 200 255 1500 200 25 30 54 255 1200 760 88 33 43 255 760 600 39 48 82 255 \
    1100 980 13 15 31 255
check_frame 1580 12 54 88 250 236 200 255 1440 230 20 30 90 255 1180 410 220 220 240 255 1252 410 20 24 60 255 \
    160 300 74 37 54 255
check_frame 1840 12 1400 88 255 255 255 255 1140 620 21 27 52 255
check_frame 2200 12 1390 88 0 0 0 255 1396 88 0 0 0 255 1450 88 0 0 0 255 300 88 0 0 0 255
check_frame 2300 12 1440 230 20 30 90 255
check_frame 2760 12 1100 320 53 69 102 255 1380 576 72 35 50 255
check_frame 2860 12 1100 320 73 35 51 255 1380 576 20 20 26 255
check_frame 3480 12 170 290 255 255 255 255 700 290 39 49 83 255
"$tone" "$work/run.wav" 48000 6 order 349:1 466:1 554:0.5 silence:1 554:0.5 466:1 || ok=1
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
