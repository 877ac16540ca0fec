#!/bin/sh
# The opening scene paused twice (tests/e2e/event-pause.txt): the first pause menu is cancelled
# and the scene goes on, the second, opened under the letterbox bars, skips the rest of the
# scene, whose step then advances. Frame 470 shows the menu over the dimmed scene (the sky at
# half its brightness), frame 730 the bars under the dim. A second run
# (tests/e2e/event-pause-options.txt) opens the options window from the pause menu (frame 530:
# its first tab gold over the scene's sky) and closes it, and the scene goes on.
# usage: event-pause.sh kivo data input frame_pixel_check work-dir [options-input]
kivo=$1 data=$2 input=$3 check=$4 work=$5 options=${6:-$(dirname "$3")/event-pause-options.txt}
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 800 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 470,730 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^event pause: |^event: (the event pause window|the scene is skipped|the letterbox|step 1 (advances|runs)|thread 0 calls command 20[34])|^event scene: (the sounds|category table)" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="event: the event pause window is made|event: step 1 runs its script (1056 bytes)|event pause: the pause menu opens at (0, 0)|event pause: the menu closed without a choice; the scene resumes|event: thread 0 calls command 203 (OpenLetterbox)|event: the letterbox bars show|event pause: the pause menu opens at (0, 0)|event pause: the scene is skipped|event: the scene is skipped|event: thread 0 calls command 204 (CloseLetterbox)|event: step 1 advances: its condition (type 4) holds|"
# The skip ends with the step, and the scene closes as the step hands over: each stops the sounds
# of categories 2-6 at once, the step's stage bank (loaded under category 0x20) with them.
for end in skip close; do
    want="${want}event scene: category table entry 0 (bank controller 4, mask 0x20) fades out|"
    want="${want}event scene: the sounds of categories 0x7C fade out over 0 ms|"
done
ok=0
[ $rc -eq 0 ] || { echo "kivo ended with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the pause lines differ from: $want" | tr '|' '\n'; ok=1; }
# The cancelled menu lets the hero's line go on: the imp answers after it.
grep -q "event: speech channel 1 shows text 4 page 0" "$work/log" || { echo "the scene did not go on after the cancel"; ok=1; }
# The menu's panel at its corner, the sky behind at half brightness.
check_frame 470 12 330 200 30 35 60 255 960 180 60 79 107 255
check_frame 730 12 960 40 0 0 0 255 960 1040 0 0 0 255 960 180 60 79 107 255

"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 700 --verbose --save "$work/save-options" \
    --data "$data" --input "$options" --screenshot "$work/shots" --screenshot-frames 530 > "$work/log-options" 2>&1 ||
    { echo "kivo ended with $? (options run)"; ok=1; }
lines=$(grep -E "^event pause: " "$work/log-options" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="event pause: the pause menu opens at (0, 0)|event pause: the options window opens over the scene|event pause: the options window is done; the scene resumes|"
[ "$lines" = "$want" ] || { echo "the options lines differ from: $want" | tr '|' '\n'; ok=1; }
grep -q "event: speech channel 1 shows text 4 page 0" "$work/log-options" || { echo "the scene did not go on after the options"; ok=1; }
check_frame 530 12 409 161 242 199 89 255 960 40 63 80 108 255
exit $ok
