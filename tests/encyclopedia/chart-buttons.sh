#!/bin/sh
# The story chart's buttons under the pointer (tests/e2e/encyclopedia-chart-buttons.txt), over a
# copy of the campaign's kept save, slot 1 loaded from the title: the region buttons jump to
# their regions' heads and the page stays (no command 17 until the back button), the zoom button
# zooms in to 1.0 and out to 0.5, the back button leaves for the top page. Region 1 has no title picture: its missing
# file is read once at each entry into the region (at the opening and after the jump), not every
# frame. Frame 1630 is zoomed in about the zoom button in the header: the rows stay on the
# screen, region 1's head whole with its new mark at 1741,494 and its frame's lower edge at
# 1741,540; 1690 is back at 0.5 (the same place is chart background).
# usage: chart-buttons.sh kivo data campaign-save input frame_pixel_check work-dir
kivo=$1 data=$2 save=$3 input=$4 check=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" && cp -r "$save" "$work/save" || exit 1
"$kivo" --skip-advertise --step-per-frame --draw-captured-only --frames 1760 --verbose --save "$work/save" \
    --data "$data" --input "$input" --screenshot "$work/shots" --screenshot-frames 1630,1690 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: encyclopedia: (chart region button|the chart's (zoom|back) |command 17|back to page|chart region 1 has no)" "$work/log" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: encyclopedia: chart region 1 has no title picture (700/905)|"
want="${want}kivo: encyclopedia: chart region button 0 moves the cursor to node 0|"
want="${want}kivo: encyclopedia: chart region button 1 moves the cursor to node 4|"
want="${want}kivo: encyclopedia: chart region 1 has no title picture (700/905)|"
want="${want}kivo: encyclopedia: the chart's zoom button zooms in|kivo: encyclopedia: the chart's zoom reaches 1.0|"
want="${want}kivo: encyclopedia: the chart's zoom button zooms out|kivo: encyclopedia: the chart's zoom reaches 0.5|"
want="${want}kivo: encyclopedia: the chart's back button is decided|kivo: encyclopedia: command 17 (0)|"
want="${want}kivo: encyclopedia: back to page 1 (depth 1)|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the buttons' path"; ok=1; fi
missing=$(grep -c "file 700/905 could not be read" "$work/log")
if [ "$missing" -gt 2 ]; then echo "the missing title was read $missing times"; ok=1; fi
check_frame 1630 16 1741 494 233 53 56 255 1741 540 246 247 250 255
check_frame 1690 16 1741 494 28 33 59 255
rm -rf "$work"
exit $ok
