#!/bin/sh
# The encyclopedia from the world map (tests/e2e/encyclopedia-from-world-map.txt): after the
# sample battle the base-point menu's report entry (108) closes the map with exit code 9; the
# encyclopedia opens over scene kind 4 once its shared files are in, is built (eight commands:
# the reputation section is open from the story's first step), runs its intro (states 2, 3, 6),
# pushes the top page and, idle (11), shows the reputation section's notice (states 9, 10; frame
# 1962), which A closes. Frame 2067 shows the top page: the frame, the front overlay's header
# plate and its front picture, the top page's panel and completion rows, and the command list.
# Right gives the top page the focus: the achievement overlay opens on the first completion row,
# Down moves to the second and the overlay switches to the item collection (frame 2137: its
# picture and a row icon); Left gives the command list the focus back and the overlay closes.
# The command list's characters entry opens the character list (page 4: the characters met, the
# leader and the quartermaster); its filter key opens the filter popup, filter 3 keeps both, and
# frame 2347 shows the list under filter 3 (the leader's new mark, the filter's icon). Deciding
# the leader opens the character page (text page 8, entry 0x5001): frame 2427 shows the
# portrait, the age line and the body. R steps to the quartermaster (the counter shows its
# number 2): frame 2477 catches the slide, the old portrait leaving to the right while the new
# one comes in from the left. B goes back to the list and to the top page. The command list's
# reputation entry opens the reputation page (page 5, its seven rows built once, when the
# controller built its pages): frame 2667 shows the rows. B goes back to the top page; the cancel
# in the command list leaves (states 5, 7), the controller goes and the world map opens again
# (exit code 9 back, its states to idle 10); frame 2866 shows the map. The report entry opens the
# encyclopedia again; its "Records" entry opens the entry list of the event articles (page 3, two
# rows with their new marks, frame 3197); deciding the first opens its article (text page 7, entry
# 0x2001: title, body, picture and play button, frame 3267) and R steps to the next one (frame
# 3307: the pictures' slide). The WAV has the world map's
# music (349 Hz) and then the encyclopedia's (cue 23, 466 Hz at its level for half a second at
# least: how long it plays before the cancel depends on when its stream starts).
# Then B twice goes back to the top page and the command list's chart entry opens the story
# chart (page 2: seven nodes in two regions, the cursor on region 1's head, the rightmost node
# available now); Left moves the cursor into region 0 (a fresh press may cross a region), A
# decides that entry (its movie article, text page 7, entry 0x1002) and B twice returns to the chart
# and to the top page. The frames named here are those the run checks.
# The song section's notice follows the reputation section's and A closes it. The run ends on the
# song page (page 6, its first song played) and back to the top page, then on the chart again and its pointer menu. The
# pages run their entries' flag scripts as they show them (the leader's page, the first
# article, the first song); the first song's sets the song page's flag, so the run's last visit
# to the song page (frames as in the run) shows its picture. The chart's second node is a movie
# article; the run plays its movie from the chart (the play button's name plate opens under the
# pointer first), goes to the leader's page, where the previous arrow's plate opens, and ends on
# the song page, where the pause button's plate opens while the first song plays.
# The leader's page's flag script raises the crown's standing by 60: the reputation page of the
# same opening still shows 0, the second opening builds its row at 60.
# Back on the top page, the command list's "Battle notes" opens its one article, of the panel
# kind: its picture panel draws in the pane through the pane's own draw, zooms to the whole
# screen and back. The top page's completion rates and the achievement overlay's rows are the
# sample's own counts: the third ability (the one item of a collection category) is not held at
# the first opening (0.00, row 3 at 0/1) and is at the second, since the leader's page gave it
# (100.00); the achievements are those whose variables are set (50.00).
# The panel article's script offers the time travel (flag row 1174): the chart opened again shows
# its travel point and region 0's title picture; deciding the point zooms onto it and asks (label
# 102); no zooms back, the second decide asks again and yes plays the effect with the travel
# sound (784 Hz in the WAV over the fading music), turns the page white and hands story point 4
# to the event system; the encyclopedia closes and the world map opens back to idle.
# usage: encyclopedia-from-world-map.sh kivo data input frame_pixel_check tone_check work
kivo=$1 data=$2 input=$3 check=$4 tone=$5 work=$6
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 7300 --verbose --save "$work/save" \
    --data "$data" --input "$input" --battle-end-driver --audio-out "$work/run.wav" --screenshot "$work/shots" \
    --screenshot-frames 1962,2067,2137,2347,2427,2477,2667,2866,3197,3267,3307,3513,3553,3841,3901,4201,4445,4675,4795,5015,5335,5660,5720,6090,6130,6200,6440,6600,7040,7290 > "$work/log" 2>&1
rc=$?
lines=$(sed -n '/world map: pop menu item 108/,$p' "$work/log" | grep -E "^kivo: (encyclopedia: (opens|built|state|page|leaving|closed|the command list|the top page|the achievement|notice|the front picture|command 3[456]|command 1[237] |command 2[01] |the movie|the picture pools|the character (list|page)|the leader is named|text page|back to page|reputation|the entry list|the article page|the chart|the song page|the pointer|the flag script|the name plate)|world map: (pop menu item|state|the manager opens))" | tr '\n' '|')
echo "$lines" | tr '|' '\n'
want="kivo: world map: pop menu item 108|kivo: world map: state 16|kivo: world map: state 20|kivo: world map: state 19|kivo: encyclopedia: opens (shared files in: 0)|kivo: encyclopedia: reputation row 0: The crown 0, band 3, marker at 528|kivo: encyclopedia: the top page is set up (completion rows 3, counter 15 0; rates 50.00, 0.00, 50.00)|kivo: encyclopedia: built: 10 pages, 9 commands|kivo: encyclopedia: state 2|kivo: encyclopedia: state 3|kivo: encyclopedia: state 6|kivo: encyclopedia: state 6: the top page opens|kivo: encyclopedia: page 1 pushed (depth 1)|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the front picture is in (600 x 88)|kivo: encyclopedia: state 9|kivo: encyclopedia: notice 108: The reputation pages are now open.|kivo: encyclopedia: state 10|kivo: encyclopedia: state 9|kivo: encyclopedia: notice 110: The songs are now open.|kivo: encyclopedia: state 10|kivo: encyclopedia: state 9|kivo: encyclopedia: state 11|kivo: encyclopedia: command 34 (0)|kivo: encyclopedia: the achievement overlay's rows in mode 0: 1/2, 1/2, 0/???, 0/???, 0/???, 0/???, 0/???, 0/???|kivo: encyclopedia: the achievement overlay shows mode 0 (Battle records)|kivo: encyclopedia: the top page is active on completion row 0|kivo: encyclopedia: command 36 (0)|kivo: encyclopedia: the achievement overlay shows mode 0 (Battle records)|kivo: encyclopedia: the top page's cursor is on completion row 1|kivo: encyclopedia: command 36 (1)|kivo: encyclopedia: the achievement overlay's rows in mode 1: 0/0, 0/0, 0/1, 0/0, 0/0, 0/0|kivo: encyclopedia: the achievement overlay shows mode 1 (Item collection)|kivo: encyclopedia: command 35 (0)|kivo: encyclopedia: the command list decides kind 4|kivo: encyclopedia: the character list shows 2 of 2 characters (filter 0)|kivo: encyclopedia: page 4 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 4 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the character list takes filter 3|kivo: encyclopedia: the character list shows 2 of 2 characters (filter 3)|kivo: encyclopedia: the character list decides character 1 (row 0, filter 3)|kivo: encyclopedia: command 12 (20481)|kivo: encyclopedia: the flag script of kind 5 for 0 runs (value 0)|kivo: encyclopedia: the leader is named \"Arlen\": the portrait as it is|kivo: encyclopedia: the character page shows character 1 (position 0, portrait 3, Age 17)|kivo: encyclopedia: text page 8 pushed for entry 0x5001 (depth 3)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 8 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the character page shows character 3 (position 1, portrait 4, Age 41)|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 4 (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 4 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the command list decides kind 5|kivo: encyclopedia: page 5 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: reputation row 0: The crown 0, band 3, marker at 528|kivo: encyclopedia: state 16|kivo: encyclopedia: page 5 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the command list is cancelled|kivo: encyclopedia: leaving|kivo: encyclopedia: state 5|kivo: encyclopedia: state 7|kivo: encyclopedia: state 7: the controller goes|kivo: encyclopedia: state 0|kivo: encyclopedia: closed|kivo: world map: state 2|kivo: world map: the manager opens (exit code 9, scene kind 2)|kivo: world map: state 4|kivo: world map: state 5|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|kivo: world map: pop menu item 108|kivo: world map: state 16|kivo: world map: state 20|kivo: world map: state 19|kivo: encyclopedia: opens (shared files in: 0)|kivo: encyclopedia: reputation row 0: The crown 60, band 1, marker at 888|kivo: encyclopedia: the top page is set up (completion rows 3, counter 15 0; rates 50.00, 100.00, 50.00)|kivo: encyclopedia: built: 10 pages, 9 commands|kivo: encyclopedia: state 2|kivo: encyclopedia: state 3|kivo: encyclopedia: state 6|kivo: encyclopedia: state 6: the top page opens|kivo: encyclopedia: page 1 pushed (depth 1)|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the front picture is in (600 x 88)|kivo: encyclopedia: the command list decides kind 2|kivo: encyclopedia: the entry list of kind 0 shows 2 entries (text kind 2)|kivo: encyclopedia: page 3 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 3 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the entry list decides row 0 (entry 1 of kind 2)|kivo: encyclopedia: command 12 (8193)|kivo: encyclopedia: the flag script of kind 2 for 1 runs (value 1)|kivo: encyclopedia: the article page shows entry 1 of kind 2 (position 0, picture 1, play 8)|kivo: encyclopedia: text page 7 pushed for entry 0x2001 (depth 3)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 7 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the article page shows entry 3 of kind 2 (position 1, picture 2, play 0)|"
# The story chart after the second article.
want="${want}kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 3 (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: the entry list of kind 0 shows 2 entries (text kind 2)|kivo: encyclopedia: state 16|kivo: encyclopedia: page 3 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the command list decides kind 1|kivo: encyclopedia: the chart holds 7 nodes in 2 regions (cursor node 4)|kivo: encyclopedia: page 2 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 2 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the chart's cursor moves to node 2 (region 0)|kivo: encyclopedia: the chart decides node 2 (entry 2, key 0x1002)|kivo: encyclopedia: the article page shows entry 2 of kind 1 (position -1, picture 0, play 1)|kivo: encyclopedia: text page 7 pushed for entry 0x1002 (depth 3)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 7 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 2 (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 2 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|"
# The song page after the chart: the command list's sixth row, a song played, back to the top page.
want="${want}kivo: encyclopedia: the command list decides kind 7|kivo: encyclopedia: the song page lists 3 songs (75.00 %)|kivo: encyclopedia: page 6 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 6 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the flag script of kind 6 for 1 runs (value 0)|kivo: encyclopedia: the song page plays song 3 (cue 24)|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|"
# The chart again: it opens where it was left (cursor node 2); the pointer's second button opens
# its menu over the node the pointer points at, and its one item (back) leaves for the top page.
want="${want}kivo: encyclopedia: the command list decides kind 1|kivo: encyclopedia: the chart holds 7 nodes in 2 regions (cursor node 2)|kivo: encyclopedia: page 2 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 2 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the pointer asks page 2 for its menu|kivo: encyclopedia: the chart's menu opens (1 item)|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|"
# The song page again: the first song's flag script set its flag, so its picture fades in.
want="${want}kivo: encyclopedia: the command list decides kind 7|kivo: encyclopedia: the song page lists 3 songs (75.00 %)|kivo: encyclopedia: page 6 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 6 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the song page's picture is in (64 x 24)|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|"
# The chart a last time: the pointer on the movie article's play button opens its name plate,
# which the pad's press closes, and the article's action plays the movie (the picture pools freed
# while the movie page is pushed, the windows hidden from command 20 to 21) and the article
# comes back; back to the chart and the top page.
want="${want}kivo: encyclopedia: the command list decides kind 1|kivo: encyclopedia: the chart holds 7 nodes in 2 regions (cursor node 0)|kivo: encyclopedia: page 2 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 2 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the chart's cursor moves to node 2 (region 0)|kivo: encyclopedia: the chart decides node 2 (entry 2, key 0x1002)|kivo: encyclopedia: the article page shows entry 2 of kind 1 (position -1, picture 0, play 1)|kivo: encyclopedia: text page 7 pushed for entry 0x1002 (depth 3)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 7 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the name plate \"Play\" opens|kivo: encyclopedia: the name plate \"Play\" closes|kivo: encyclopedia: command 13 (1)|kivo: encyclopedia: page 9 pushed (depth 4)|kivo: encyclopedia: state 13|kivo: encyclopedia: the picture pools are freed|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 9 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: command 20 (0)|kivo: encyclopedia: the movie player starts caption sequence 1|kivo: encyclopedia: the movie player's sequence has ended|kivo: encyclopedia: command 21 (0)|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: the picture pools are set up again|kivo: encyclopedia: the article page shows entry 2 of kind 1 (position -1, picture 0, play 1)|kivo: encyclopedia: back to page 7 (depth 3)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 7 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 2 (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 2 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|"
# The leader's page a last time: the pointer on its previous arrow opens the arrow's name plate.
want="${want}kivo: encyclopedia: the command list decides kind 4|kivo: encyclopedia: the character list shows 2 of 2 characters (filter 0)|kivo: encyclopedia: page 4 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 4 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the character list decides character 1 (row 0, filter 0)|kivo: encyclopedia: command 12 (20481)|kivo: encyclopedia: the flag script of kind 5 for 0 runs (value 0)|kivo: encyclopedia: the leader is named \"Arlen\": the portrait as it is|kivo: encyclopedia: the character page shows character 1 (position 0, portrait 3, Age 17)|kivo: encyclopedia: text page 8 pushed for entry 0x5001 (depth 3)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 8 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the name plate \"Previous\" opens|kivo: encyclopedia: the name plate \"Previous\" closes|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 4 (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 4 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|"
# The song page a last time: the first song plays and the pointer on the pause button opens its
# name plate; the first pad press takes the input back (the plate closes), the second goes back.
want="${want}kivo: encyclopedia: the command list decides kind 7|kivo: encyclopedia: the song page lists 3 songs (75.00 %)|kivo: encyclopedia: page 6 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 6 shown, idle|kivo: encyclopedia: state 11|kivo: encyclopedia: the song page's picture is in (64 x 24)|kivo: encyclopedia: the flag script of kind 6 for 1 runs (value 0)|kivo: encyclopedia: the song page plays song 3 (cue 24)|kivo: encyclopedia: the name plate \"Pause\" opens|kivo: encyclopedia: the name plate \"Pause\" closes|kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|"
# The panel article: the command list's "Battle notes" (kind 9) lists its one article, a kind-8
# article whose picture panel shows group 1; A zooms the panel to the whole screen, B brings it
# back into its pane.
want="${want}kivo: encyclopedia: the command list decides kind 9|kivo: encyclopedia: the entry list of kind 5 shows 1 entries (text kind 8)|kivo: encyclopedia: page 3 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 3 shown, idle|kivo: encyclopedia: state 11|"
want="${want}kivo: encyclopedia: the entry list decides row 0 (entry 4 of kind 8)|kivo: encyclopedia: command 12 (32772)|kivo: encyclopedia: the flag script of kind 8 for 4 runs (value 0)|kivo: encyclopedia: the article page shows entry 4 of kind 8 (position 0, picture 1, play 0)|kivo: encyclopedia: text page 7 pushed for entry 0x8004 (depth 3)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 7 shown, idle|kivo: encyclopedia: state 11|"
want="${want}kivo: encyclopedia: the article page's picture panel 1 shows group 1|kivo: encyclopedia: the article page zooms in|kivo: encyclopedia: the article page zooms out|"
# The panel article's script offered the time travel: back to the top page and the chart, where
# the travel point is shown now; the cursor moves onto it and decides it twice (a no, then a yes);
# the travel is carried out, the controller leaves and the world map opens again, back to idle.
want="${want}kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 3 (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: the entry list of kind 5 shows 1 entries (text kind 8)|kivo: encyclopedia: state 16|kivo: encyclopedia: page 3 shown, idle|kivo: encyclopedia: state 11|"
want="${want}kivo: encyclopedia: command 17 (0)|kivo: encyclopedia: back to page 1 (depth 1)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 1 shown, idle|kivo: encyclopedia: state 11|"
want="${want}kivo: encyclopedia: the command list decides kind 1|kivo: encyclopedia: the chart holds 7 nodes in 2 regions (cursor node 2)|kivo: encyclopedia: page 2 pushed (depth 2)|kivo: encyclopedia: state 14|kivo: encyclopedia: state 16|kivo: encyclopedia: page 2 shown, idle|kivo: encyclopedia: state 11|"
want="${want}kivo: encyclopedia: the chart's cursor moves to node 3 (region 0)|kivo: encyclopedia: the chart travels from node 3 (story point 4)|kivo: encyclopedia: the chart is back from the travel point|kivo: encyclopedia: the chart travels from node 3 (story point 4)|"
want="${want}kivo: encyclopedia: state 5|kivo: encyclopedia: state 7|kivo: encyclopedia: state 7: the controller goes|kivo: encyclopedia: state 0|kivo: encyclopedia: closed|"
want="${want}kivo: world map: state 2|kivo: world map: the manager opens (exit code 9, scene kind 2)|kivo: world map: state 4|kivo: world map: state 5|kivo: world map: state 21|kivo: world map: state 1|kivo: world map: state 10|"
# The travel itself, in order: the question and its no (the page header back with command 33 1),
# the question again and its yes, the effect with the travel sound's bank, the hand-over of story
# point 4 to the event system (the travel request raised), commands 30 and 18.
travel=$(sed -n '/the chart'"'"'s cursor moves to node 3/,$p' "$work/log" |
    grep -E "^kivo: encyclopedia: (the travel|command (16|18|30|33) |closed)|^event: StartTimeTravel" |
    sed -E 's/sound bank [0-9]+, play [0-9]+/sound bank N, play N/' | tr '\n' '|')
echo "$travel" | tr '|' '\n'
wantTravel="kivo: encyclopedia: command 33 (0)|kivo: encyclopedia: the travel question asks \"Travel back to this point of the story?\" (label 102)|"
wantTravel="${wantTravel}kivo: encyclopedia: the travel question is answered no|kivo: encyclopedia: command 33 (1)|kivo: encyclopedia: command 33 (0)|"
wantTravel="${wantTravel}kivo: encyclopedia: the travel question asks \"Travel back to this point of the story?\" (label 102)|kivo: encyclopedia: the travel question is answered yes|"
wantTravel="${wantTravel}kivo: encyclopedia: the travel effect starts (sound bank N, play N)|event: StartTimeTravel to chapter 1 step 4 (travel pending 1, chapter kept)|"
wantTravel="${wantTravel}kivo: encyclopedia: the travel to story point 4 is carried out|kivo: encyclopedia: command 30 (0)|kivo: encyclopedia: command 18 (0)|kivo: encyclopedia: closed|"
ok=0
if [ $rc -ne 0 ]; then echo "the run ended with status $rc"; ok=1; fi
if [ "$lines" != "$want" ]; then echo "the log's lines are not the encyclopedia's way from and back to the world map"; ok=1; fi
if [ "$travel" != "$wantTravel" ]; then echo "the travel's lines differ from:"; echo "$wantTravel" | tr '|' '\n'; ok=1; fi
# The chart opens the zoom slider it shares with the world map once, and region 0's title
# picture comes in from its cache slot (file 700 at language + 896).
[ "$(grep -c "^kivo: encyclopedia: chart zoom slider opens (0.5 to 1.0)$" "$work/log")" -eq 1 ] || { echo "no zoom slider"; ok=1; }
grep -q "^kivo: encyclopedia: chart region title 897 is in (140 x 36)$" "$work/log" || { echo "no region title"; ok=1; }
# The reputation section's notice over the top page: its title band.
check_frame 1962 12 960 370 51 61 128 255
# The top page's panel, the header plate, the command list's row, the front picture (the
# report's name lettered in the band), nothing above the command list and the first completion row.
check_frame 2067 12 600 660 39 48 82 255 1400 90 48 42 47 255 1500 335 25 34 72 255 \
    728 88 255 236 200 255 1495 175 25 30 55 255 420 530 63 78 119 255
# The achievement overlay in its item mode: the mode's (green) picture behind its rows, a row
# icon, the counter column free beside it and the background below it.
check_frame 2137 12 1200 760 29 74 45 255 862 423 250 230 90 255 760 600 39 48 82 255 1100 980 13 15 31 255
# The character list under filter 3: the leader's new mark and the filter
# icon. The leader's page: the portrait's light band and its dark lower part, the age plate. The
# slide: the new portrait coming in on the left, the old one leaving past the right edge.
check_frame 2347 12 190 230 147 133 92 255 1030 215 143 145 167 255
check_frame 2427 12 1400 400 220 220 240 255 1400 560 20 30 90 255 300 290 74 37 54 255
check_frame 2477 12 1160 400 172 156 106 255 1760 260 32 42 85 255
# The reputation page: the first row's marker at the bar's start in the lowest band's colour
# (every value is 0), no bar end.
check_frame 2667 12 870 250 204 51 51 255 1470 250 39 49 83 255
# The world map again: its land.
check_frame 2866 12 960 300 68 136 59 255
# The encyclopedia again, its "Records" entry list: the first row's new mark. The event article:
# its picture's light band and dark part and the play button (the article has an event to
# replay). The next article: the old picture leaving past the pane's left edge, the new one
# coming in past its right edge, and no play button (nothing to replay).
check_frame 3197 12 873 292 147 133 92 255
check_frame 3267 12 1440 410 220 220 240 255 1440 280 20 30 90 255 1370 810 55 67 105 255
check_frame 3307 12 1143 300 32 42 85 255 1709 300 92 67 70 255 1370 810 38 48 81 255
# The story chart (frame 3513): the cursor on region 1's head, lit and framed with its new mark;
# the link from it fading out toward the hidden node; the lane's link, the branch going down
# from the junction to its bend; the first two nodes' icons and new mark. After Left (frame
# 3412): the cursor lit on region 0's entry, region 1's head back to its plain icon.
# The region boxes lie over their nodes, the current one (region 1, then 0) the lighter.
check_frame 3513 12 1360 560 252 148 145 255 1336 495 239 64 66 255 1410 540 157 147 117 255 \
    1540 540 53 58 83 255 560 540 200 180 120 255 535 700 200 180 120 255 340 555 246 213 83 255 740 555 80 206 190 255
check_frame 3553 12 755 560 133 245 233 255 1340 556 240 96 90 255 740 495 239 64 66 255
# The song page: the list with its rows' marks and no playing mark (frame 3841); the first song
# playing (frame 3901): its row's playing mark and the playing panel.
check_frame 3841 12 810 231 39 49 83 255 873 302 147 133 92 255 1379 575 18 22 42 255
check_frame 3901 12 810 231 204 51 51 255 873 302 147 133 92 255 1379 575 72 35 50 255
# The chart's menu at the pointer (frame 4201): its panel and item icon over region 0's head,
# where the pointer took the cursor; node 2 plain again and, read since its decide, without its
# new mark.
check_frame 4201 12 423 574 30 40 70 255 400 574 170 170 190 255 740 555 98 210 198 255 \
    740 495 46 49 71 255
# The song page's picture (frame 4445): its sky and its hill, where the first visit (frame 3901)
# shows the page's background.
check_frame 4445 12 1360 720 70 110 190 255 1360 850 230 190 70 255
check_frame 3901 12 1360 720 16 19 38 255
# The play button's name plate under the pointer (frame 4675): its frame and its fill. The movie
# (frame 4795): its white band and blue over the hidden encyclopedia; the movie article again
# (frame 5015) with its play button.
check_frame 4675 12 1345 745 26 30 57 255 1340 729 242 199 89 255
check_frame 4795 12 1015 300 251 250 251 255 600 300 23 34 70 255
check_frame 5015 12 1370 810 55 67 105 255
# The leader's page (frame 5335): the previous arrow's name plate, its frame and fill.
check_frame 5335 12 1105 605 26 30 57 255 1100 589 242 199 89 255
# The song page (frame 5660) before the pointer comes: the panel where the pause plate opens; with
# the pointer on the pause button (frame 5720) the plate's frame and fill.
check_frame 5660 12 1316 476 53 64 102 255
check_frame 5720 12 1316 476 26 30 57 255 1308 490 242 199 89 255
# Both shared files are parsed when the encyclopedia first opens.
# The chart's own parts: tabs and legend for its two regions, and the cursor's name label on
# region 0's entry after Left (region 1's head has no text, so no label).
grep -q '^kivo: encyclopedia: chart legend: 2 regions shown, tabs 11000000$' "$work/log" || { echo "the chart's legend is not set up"; ok=1; }
grep -q '^kivo: encyclopedia: chart label: "The world"$' "$work/log" || { echo "the chart's cursor label is not shown"; ok=1; }
grep -q '^encyclopedia: the main file holds 21 tables and 7 picture sheets; lists 6-8 of 4, 2, 2 rows; picture-panel groups 1 and 1$' "$work/log" || { echo "the main file's tables are not those of the sample"; ok=1; }
# The panel article (frame 6090): the dawn picture fills the panel's pane (its orange and its light
# band), and below it the page's panel where the plain articles' taller picture stood. Zoomed
# (frame 6130): the night picture over the whole screen with its sprite. Back in the pane (frame
# 6200), the page's panel around it again.
check_frame 6090 12 1200 230 200 120 40 255 1200 350 250 220 120 255 1300 480 200 120 40 255 1180 600 39 48 82 255
check_frame 6130 12 960 200 20 30 90 255 960 540 220 220 240 255 240 210 250 230 40 255
check_frame 6200 12 1200 230 20 30 90 255 1200 350 220 220 240 255 960 540 39 48 82 255
"$tone" "$work/run.wav" 48000 6 349:2:3000 466:0.5:3325 784:1:4199 || ok=1
# The chart with travel on (frame 6440): region 0's title picture (its light band and gold), the
# travel point lit under the cursor, the lane's link. The question (frame 6600): its fade over
# the chart, the yes button, its panel and the point drawn over them. The carried-out travel
# (frame 7040): only white. The world map again (frame 7290).
check_frame 6440 12 1560 190 250 245 230 255 1560 150 200 150 40 255 983 539 246 247 251 255 \
    1200 540 195 176 120 255
check_frame 6600 12 200 600 10 13 31 255 780 855 56 66 118 255 960 900 25 25 49 255 \
    960 420 255 255 255 255
check_frame 7040 12 960 700 255 255 255 255 300 300 255 255 255 255
check_frame 7290 12 400 300 72 142 62 255
# Opening the encyclopedia sets up its common work record (two picture pools of four slots) and
# closing it releases the record.
grep -q "^encyclopedia: the common work record is set up (2 pools of 4 slots of 3538944 bytes)" "$work/log" &&
    grep -q "^encyclopedia: the common work record is released" "$work/log" ||
    { echo "the common work record was not set up and released"; ok=1; }
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
