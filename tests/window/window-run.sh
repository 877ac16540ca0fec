#!/bin/sh
# The program with --window on a virtual X display (xvfb-run) plays the same script as a
# headless run and shows it in its window: the title, whose top menu waits, then a new game's
# first frames (title-then-new-game.txt). The frames both runs write (90 on the title, 200 in
# the new game) are the same bytes, and a dump of the window (xwd) taken while the title waits
# shows frame 90 at the window's size. The headless run draws only the frames it writes, and
# frame 0, whose draw makes the title's blurred outlines that the later frames show. Where
# xvfb-run, xauth or xwd is missing the test is skipped (status 77).
#   window-run.sh KIVO DATA INPUT WORK IMGDIFF XWD_TO_PNG
kivo="$1" data="$2" input="$3" work="$4" imgdiff="$5" topng="$6"
for tool in xvfb-run xauth xwd; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs xvfb, xauth and x11-apps)"
    exit 77
  fi
done
rm -rf "$work" && mkdir -p "$work" || exit 1
frames=210 shots=90,200
"$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames $frames --save "$work/save-headless" \
  --data "$data" --input "$input" --screenshot "$work/headless" --screenshot-frames 0,$shots > "$work/headless.log" 2>&1 ||
  { echo "the headless run failed"; tail -n 20 "$work/headless.log"; exit 1; }

# In the windowed run every frame is drawn and shown; once frame 90 is written the window is
# dumped while the title still waits (up to frame 150).
# Under the address sanitizer the X libraries' blocks that live to the exit are no leak of the
# program's: the leak check is left out of this run (any other report still counts).
cat > "$work/windowed.sh" <<EOF
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$kivo" --skip-advertise --window --skip-creation --step-per-frame --frames $frames --save "$work/save-window" \
  --data "$data" --input "$input" --screenshot "$work/window" --screenshot-frames $shots > "$work/window.log" 2>&1 &
pid=\$!
n=0
while [ ! -s "$work/window/frame-000090.png" ] && [ \$n -lt 600 ] && kill -0 \$pid 2>/dev/null; do
  sleep 0.1
  n=\$((n + 1))
done
sleep 0.5
xwd -name kivo -silent -out "$work/window.xwd" || echo "no window named kivo to dump"
wait \$pid
EOF
xvfb-run -a -s "-screen 0 1280x720x24" sh "$work/windowed.sh"
rc=$?
ok=0
if [ $rc -ne 0 ]; then echo "the windowed run ended with status $rc"; tail -n 20 "$work/window.log"; ok=1; fi
for f in 90 200; do
  png=frame-$(printf %06d $f).png
  cmp "$work/headless/$png" "$work/window/$png" || { echo "frame $f of the windowed run differs from the headless run's"; ok=1; }
done
# The window shows the picture scaled to its size: the dump matches the frame at 480x270.
"$topng" "$work/window.xwd" "$work/window.png" &&
  "$imgdiff" "$work/headless/frame-000090.png" "$work/window.png" --size 480x270 --tolerance 12 --share 0.98 ||
  { echo "the window does not show the title's frame"; ok=1; }
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
