#!/bin/sh
# The campaign's save into slot 1 was made on a stepped run that draws only its captured frames:
# the save's capture keeps its own frames drawn, so the thumbnail in GAME-00000001.SAV holds the
# world map (the grass, the sea at the top right), not a black picture.
# usage: campaign-thumbnail.sh kivo data campaign-save save-thumbnail frame_pixel_check work
campaign=$3 thumbnail=$4 check=$5 work=$6
rm -rf "$work" && mkdir -p "$work" || exit 1
f=$(find "$campaign" -name GAME-00000001.SAV | head -n 1)
[ -n "$f" ] || { echo "the campaign's save holds no slot 1"; exit 1; }
"$thumbnail" "$f" "$work/thumbnail.png" || exit 1
"$check" "$work/thumbnail.png" 24 300 150 74 146 64 255 100 60 71 142 62 255 330 30 69 137 184 255
