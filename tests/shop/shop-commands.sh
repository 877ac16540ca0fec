#!/bin/sh
# The fort's shop reached from the world map (tests/e2e/shop-commands.txt over --story-step
# 83, 4000 funds): after the old coins are sold, Hire opens the class grid with the ten
# candidates, five classes by male and female, fading it in (frame 1098: half way; the grid
# fades out and in again as it closes and reopens); the class status resets its unit model
# pane, whose stage behind the unit takes its "RenderState" fade with each candidate; the cursor walks round a square of it, the class
# status following it (frame 1205: the cursor on the male fencer, the next class's icon, the
# class name plate over the cell, the fencer's unit in the picture pane); the first (a squire)
# is taken, the alignment list opens on its alignment and the preview follows the cursor to the
# third (frame 1320: the cursor on "Chaos", its help line below, the class status showing the
# candidate with "Chaos"); the element list the same; the
# class status follows the class list's cursor, the chosen candidate and its new name; the confirm offers the rename (the hired characters'
# unit rows allow it), the name entry opens on "Lorwin" and takes "Aldo" (frame 1700: the entry
# bar and its counter), and the question comes back; it is answered yes and the 2000 are paid
# while the funds fall (frame 1960: the shopkeeper's question over the shop); Aldo joins with
# the last alignment under the cursor and a counter of 100, the roster one more,
# the funds 2000 less, and the top menu is back. Organize fades the shop out and opens the
# organize screens on the army (frame 2400: the one unit's row lit, the shop's command list
# put away); leaving them fades the shop back in (frame 2700: the command list, the hand on
# Buy); Hire again lists the class counts with Aldo under class 1 male, the mouse moves the
# grid's cursor and clicks its back button, which cancels it, B leaves and the map opens again. No class of
# the sample allows an element, so the squire keeps its own.
# usage: shop-commands.sh kivo data input frame_pixel_check work
kivo=$1 data=$2 input=$3 check=$4 work=$5
. "$(dirname "$0")/../support/check-frame.sh"
rm -rf "$work" && mkdir -p "$work/shots" || exit 1
"$kivo" --skip-advertise --skip-creation --frames 3200 --step-per-frame --draw-captured-only --verbose --save "$work/save" \
    --data "$data" --story-step 83 --input "$input" --screenshot "$work/shots" \
    --screenshot-frames 1098,1205,1320,1700,1960,2400,2700 > "$work/log" 2>&1
rc=$?
lines=$(grep -E "^kivo: (shop: (the employ|the (class select|alignment|element) window|the class (status|list owns|select cursor)|candidate|the preview|the shopkeeper says 30(34|37)|the hire|the name entry|.* joins|the top menu starts \(back|the organize)|world map: state 10$)" "$work/log")
echo "$lines"
want='kivo: world map: state 10
kivo: shop: the class status resets its unit model pane: "RenderState" is its entry 0
kivo: shop: the employ sequence starts (funds 4960, roster 0, 0 present, offered)
kivo: shop: the class list owns (classes 1-5 male, then female): 0 0 0 0 0 0 0 0 0 0
kivo: shop: the class status shows Lorwin (class 1, level 1, hit points 5, magic 1)
kivo: shop: the class select window opens on 5 x 2 candidates, cursor on 0
kivo: shop: the class select window has faded in over 12 frame(s)
kivo: shop: the class status shows Falek (class 2, level 1, hit points 3, magic 3)
kivo: shop: the class select cursor is on class 2 (male)
kivo: shop: the class status shows Isra (class 2, level 1, hit points 4, magic 2)
kivo: shop: the class select cursor is on class 2 (female)
kivo: shop: the class status shows Liseth (class 1, level 1, hit points 4, magic 1)
kivo: shop: the class select cursor is on class 1 (female)
kivo: shop: the class status shows Lorwin (class 1, level 1, hit points 5, magic 1)
kivo: shop: the class select cursor is on class 1 (male)
kivo: shop: the class select window decides cell 0
kivo: shop: candidate 0 chosen: Lorwin, class 1, alignment 2, element 0
kivo: shop: the class status shows Lorwin (class 1, level 1, hit points 5, magic 1)
kivo: shop: the alignment window opens with 3 row(s), cursor on 1
kivo: shop: the class select window has faded out over 12 frame(s)
kivo: shop: the preview shows alignment 3
kivo: shop: the alignment window decides row 2
kivo: shop: the element window opens with 6 row(s), cursor on 0
kivo: shop: the preview shows element 2 (the class keeps its own)
kivo: shop: the element window decides row 1
kivo: shop: the shopkeeper says 3034 "That one will cost you 2000. Hire?"
kivo: shop: the hire is answered 2
kivo: shop: the name entry opens for Lorwin
kivo: shop: the name entry has closed: the unit is named Aldo
kivo: shop: the class status shows Aldo (class 1, level 1, hit points 5, magic 1)
kivo: shop: the shopkeeper says 3034 "That one will cost you 2000. Hire?"
kivo: shop: the hire is answered 0
kivo: shop: the shopkeeper says 3037 "A fine choice. Treat them well."
kivo: shop: Aldo joins (class 1, alignment 3, element 0, stat 11 100, counter 100): funds 2960, roster 0 -> 1
kivo: shop: the employ sequence finishes
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 2960
kivo: shop: the organize sequence fades the shop out
kivo: shop: the organize screens open on the army
kivo: shop: the organize screens have closed; the shop fades back in
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 2960
kivo: shop: the employ sequence starts (funds 2960, roster 1, 1 present, offered)
kivo: shop: the class list owns (classes 1-5 male, then female): 1 0 0 0 0 0 0 0 0 0
kivo: shop: the class status shows Dunek (class 1, level 1, hit points 5, magic 1)
kivo: shop: the class select window opens on 5 x 2 candidates, cursor on 0
kivo: shop: the class select window has faded in over 12 frame(s)
kivo: shop: the class status shows Rudo (class 3, level 1, hit points 7, magic 0)
kivo: shop: the class select cursor is on class 3 (male)
kivo: shop: the class select window takes its back button
kivo: shop: the class select window is cancelled
kivo: shop: the employ sequence finishes
kivo: shop: the top menu starts (back from a command) with 8 commands, funds 2960
kivo: shop: the class select window has faded out over 12 frame(s)
kivo: world map: state 10'
ok=0
[ $rc -eq 0 ] || { echo "kivo exited with $rc"; ok=1; }
[ "$lines" = "$want" ] || { echo "the log lines differ from:"; echo "$want"; ok=1; }
# The class grid fading in five frames after Hire: a class icon half way from the backdrop's
# colour to its own.
check_frame 1098 12 345 230 41 59 109 255
# The unit model's stage behind the fencer, taking its render state again for the new
# candidate (half faded in); at the alignment list it stands at its full colour.
check_frame 1205 12 775 640 51 60 110 255
check_frame 1320 12 775 640 77 92 158 255
# The class grid: the cursor on the male fencer's cell, a class picture (the soldier's blue), the fencer's name
# plate over the cell and the fencer walking in the class status's picture pane; no alignment is
# shown before its list is up; the grid's backdrop below its cells.
check_frame 1205 12 343 300 57 49 115 255 505 230 70 110 190 255 340 139 242 199 89 255 818 760 60 90 200 255 130 846 17 20 46 255 150 530 14 16 37 255
# The alignment list: the cursor on its third row, not on its first, the help bar.
check_frame 1320 12 1300 495 71 60 131 255 1300 352 20 22 52 255 60 1024 170 170 190 255
# The class status beside it: the candidate's full hit point bar and the previewed alignment.
check_frame 1320 12 300 748 242 204 77 255 130 846 242 204 77 255
# The name entry's bar and its counter's plate over the shop.
check_frame 1700 12 660 237 41 51 107 255 1010 110 77 92 158 255
# The shopkeeper's question over the shop while the price is paid.
check_frame 1960 12 600 450 33 35 70 255
# The organize screens over the army with its one unit lit, no shop command list over them.
check_frame 2400 12 600 240 147 129 85 255 1398 320 28 38 81 255
# The shop back: its background, the command list with the hand on Buy.
check_frame 2700 12 300 640 70 44 24 255 1398 320 180 97 33 255 1372 478 200 60 50 255
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
