#!/bin/sh
# Finds each line of standard input in LOG as fixed text, each after the one before it; names
# every mark that is missing (with --echo, every mark found too) and fails if one is.
# usage: marks-in-order.sh LOG [--echo] < MARKS
log=$1 echo=${2:-}
last=0 ok=0
while IFS= read -r mark; do
    at=$(grep -nF -- "$mark" "$log" | awk -F: -v after=$last '$1 > after { print $1; exit }')
    if [ -z "$at" ]; then echo "missing after line $last: $mark"; ok=1; continue; fi
    [ "$echo" = --echo ] && echo "$mark"
    last=$at
done
exit $ok
