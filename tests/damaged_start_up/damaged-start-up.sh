#!/bin/sh
# The program on damaged copies of the files its start-up reads. A file it cannot start without
# ends the run with its line and status 3, no signal and nothing in the save directory; any other
# is named in its line and the run goes on. Files of one run are those whose damage does not keep the
# others from being read. Last, a new game's battle on a damaged entry file and map.
#   damaged-start-up.sh KIVO DATA WORK NEW_GAME_INPUT
kivo="$1" data="$2" work="$3" new_game="$4"
args="--frames 3"
rm -rf "$work" && mkdir -p "$work" || exit 1
status=0

# damage FILE HOW: half (the first half), ff (the first 8 bytes, then 0xFF), empty (no bytes)
# or none (a line expected of the run, no file).
damage() {
  [ "$2" = none ] && return 0
  f="$copy/$1" size=$(stat -c %s "$data/$1") || return 1
  rm -f "$f"
  case "$2" in
    half) head -c $((size / 2)) "$data/$1" >"$f" ;;
    ff) { head -c 8 "$data/$1"; head -c $((size - 8)) /dev/zero | tr '\000' '\377'; } >"$f" ;;
    empty) : >"$f" ;;
  esac
}

# run NAME STATUS "FILE HOW LINE" ...: LINE is an extended regular expression of stderr.
run() {
  name="$1" want="$2"
  shift 2
  copy="$work/$name/Data" save="$work/$name/save"
  mkdir -p "$work/$name" && cp -al "$data" "$copy" || exit 1
  for c in "$@"; do
    damage ${c%% *} $(echo "$c" | cut -d' ' -f2) || exit 1
  done
  out=$("$kivo" --skip-advertise $args --step-per-frame --draw-captured-only --save "$save" --data "$copy" 2>&1)
  rc=$?
  echo "$name: status $rc"
  ok=1
  [ "$rc" -eq "$want" ] || ok=0
  for c in "$@"; do
    line=$(echo "$c" | cut -d' ' -f3-)
    if ! echo "$out" | grep -qE "$line"; then
      echo "$name: no line /$line/ for ${c%% *}"
      ok=0
    fi
  done
  if [ "$want" -ne 0 ] && [ -n "$(find "$save" -mindepth 1 2>/dev/null)" ]; then
    echo "$name: the save directory was written: $(find "$save" -mindepth 1 | head -3)"
    ok=0
  fi
  if [ $ok -eq 0 ]; then
    echo "$out" | tail -n 20
    status=1
  fi
  rm -rf "$work/$name"
}

run file-table 3 "FileTable.bin half file table '.*FileTable.bin' is damaged"
run game-data-cut 3 "1000/1.bin half game data file 1000/1: could not be read \(1000/1.bin\); cannot start$" \
  "200/2.bin half 200/2 \(the common effect file\) cannot be read"
run shader-archive-cut 3 "Data/Shaders/Shader.dat half kivo: Data/Shaders/Shader.dat: not a zip entry"
run runs-on 0 \
  "300/0.bin half system data 300/0: could not be read; starting without it" \
  "4000/1.bin half no system text 4000/1; texts show their labels" \
  "500/10241.bin half menu data 500/10241 could not be read" \
  "500/10261.bin half menu pack 500/10261 could not be read; it is taken as empty" \
  "shaders/sh_misc.pac ff rom:/shaders/sh_misc.pac is not a shader library" \
  "400/0.bin half common sound file 400/0 cannot be read" \
  "400/500.bin half parameter file 400/500 cannot be read" \
  "600/21.bin half the font package \(game file 600/21\) could not be read" \
  "200/0.bin ff 200/0 \(the effect settings\) is damaged: [0-9]+ of its [0-9]+ records" \
  "layout/title.arc half layout archive .*layout/title.arc is damaged"
run title-layout-empty 0 "layout/title.arc empty the title layout .*layout/title.arc is empty; the title shows without it"
args="--frames 3 --efx-sample burst"
run runs-on-without-sound 0 \
  "sound/sonk.config half sonk.config does not start the sound engine; the game runs without sound" \
  "200/1.bin ff 200/1 \(the effect-number table\) is missing or damaged" \
  "efx/sample.arc ff rom:/efx/sample.arc is damaged \(its entries run past the file\)"
# The fonts of "Data/Fonts/" are read by the back-end's direct text only.
args="--frames 30 --menu-sample direct-text"
run direct-text 0 \
  "Data/Fonts/Meiryo_Regular.ttf ff font \"rom:/Data/Fonts/Meiryo_Regular.ttf\" is damaged" \
  "Data/Fonts/SampleBitmap16.bfn half font \"rom:/Data/Fonts//?SampleBitmap16.bfn\" is damaged"
args="--frames 460 --skip-creation --input $new_game"
run battle 0 \
  "1001/0.bin half battle entry file 1001/0 could not be read; the battle has no entry units" \
  "map/meadow.map half the stage map [0-9]+ \\(\"map/meadow.map\"\\) could not be read; the battle has no map" \
  "battle/none none the battle of stage 1 cannot be set up: no unit is deployed"
rm -rf "$work"
exit $status
