#!/bin/sh
# The program on copies of the content with one file damaged that the campaign's path reads after
# the start-up (or first uses there): each run plays a short stretch of the path over its copy and
# must end with status 0 (no signal), name the damage in its line and still reach the stretch's
# end, with its last frame drawn. A packed file is damaged inside and packed again
# (kivo_damage_file), so its reader's own checks meet the damage rather than the file layer's.
# The stretches:
#   chapter  a new game (the template hero) through chapter one's opening scene, up to step 8
#            handing over to the battle map (800 frames)
#   result   the same into the battle, which the end driver wins, and its result (2075 frames)
#   damaged-path.sh KIVO DATA WORK DAMAGE_TOOL E2E_DIR
kivo="$1" data="$2" work="$3" damage="$4" e2e="$5"
rm -rf "$work" && mkdir -p "$work" || exit 1
status=0

# run NAME STRETCH FILE LINE HOW [TEXT [AT [N]]]: LINE is an extended regular expression of the
# run's output; HOW and the rest are kivo_damage_file's.
run() {
  name="$1" stretch="$2" file="$3" line="$4"
  shift 4
  case "$stretch" in
    chapter) frames=800 end="event: step 8 hands over to the map" input="$e2e/new-game.txt" driver= ;;
    result) frames=2075 end="kivo: battle result over: handed back to the event flow" input="$e2e/new-game-result.txt"
      driver=--battle-end-driver ;;
  esac
  dir="$work/$name" copy="$work/$name/Data"
  mkdir -p "$dir" && cp -al "$data" "$copy" && rm -f "$copy/$file" || exit 1
  if ! "$damage" "$data/$file" "$copy/$file" "$@"; then
    echo "$name: $file could not be damaged"
    status=1
    return
  fi
  last=$((frames - 1))
  out=$("$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --verbose --frames $frames \
    --save "$dir/save" --data "$copy" --input "$input" $driver --screenshot "$dir/shots" --screenshot-frames $last 2>&1)
  rc=$?
  echo "$name: status $rc"
  ok=1
  [ "$rc" -eq 0 ] || ok=0
  if ! echo "$out" | grep -qE "$line"; then
    echo "$name: no line /$line/"
    ok=0
  fi
  if ! echo "$out" | grep -qF "$end"; then
    echo "$name: the stretch did not reach its end ($end)"
    ok=0
  fi
  if [ ! -s "$dir/shots/frame-$(printf %06d $last).png" ]; then
    echo "$name: frame $last was not drawn"
    ok=0
  fi
  if [ $ok -eq 0 ]; then
    echo "$out" | tail -n 20
    status=1
  fi
  rm -rf "$dir"
}

# A layout the battle's menus open (the HUD's): its first word is no layout version.
run layout chapter 500/10242.bin 'kivo: layout "mn_bt_main" of archive menu layout 31 is damaged \(no layout header\); not loaded' \
  magic 'mn_bt_main\x00>>\x01\x03\x0d\x00'
# A shader archive: the custom-shader library's occlusion program, which the battle's model set-up
# first builds, loses its main; then the built-in fragment archive with a wrong magic, without
# which the battle map's models draw.
run shader-source chapter shaders/sh_misc.pac 'gfx: shader group "occlusion", program "occlusion_fs" \(fragment\): error' \
  flip 'What a query counts>>void main' 0 4
run shader-archive chapter shaders/fsh.arc 'gfx: rom:/shaders/fsh.arc is not a shader archive' magic 'ARC'
# Sound banks: the opening scene's stage sound bank inside its event data, and the voice stream's
# bank that the scene plays.
run stage-sound-bank chapter 901/1.bin 'event: stage sound bank 1 is damaged; not loaded' magic 'sabf'
run stream-bank chapter 402/3.bin 'sonk: streamed bank [0-9a-f]+ failed to load: not a bank of the requested kind' magic 'sabf'
# An effect file: the result's banner (effect 788 of the English text pack) with a wrong magic.
run effect-file result 200/69.bin 'kivo: effect file 200/69 is damaged \(not an effect file\); the effect shows nothing' \
  magic 'EFX0011'
# An event script: the opening step's own script (the stage event data's first block) with its
# thread-type table pointing past its end; the step goes on without it.
run event-script chapter 901/1.bin "event: step 1's script cannot run; the step goes on without it" \
  flip '@[8]+0x14' 0 4
# A chapter pack whose block count reads -1 (0xFFFFFFFF): the new game's story cannot go on
# without it, so the program names the pack and why, and ends with status 1 (it stood still).
dir="$work/chapter-count" copy="$dir/Data"
mkdir -p "$dir" && cp -al "$data" "$copy" && rm -f "$copy/900/10.bin" || exit 1
if "$damage" "$data/900/10.bin" "$copy/900/10.bin" flip '@4' 0 4; then
  out=$("$kivo" --skip-advertise --skip-creation --step-per-frame --draw-captured-only --frames 800 \
    --save "$dir/save" --data "$copy" --input "$e2e/new-game.txt" 2>&1)
  rc=$?
  echo "chapter-count: status $rc"
  if [ $rc -ne 1 ] || ! echo "$out" | grep -qF "kivo: chapter 1's event data (game file 900/10) is damaged: its block count reads -1; the story cannot go on"; then
    echo "$out" | tail -n 20
    status=1
  fi
else
  echo "chapter-count: 900/10.bin could not be damaged"
  status=1
fi
rm -rf "$work"
exit $status
