#!/bin/sh
# The content builder over a copy of content/ from which a source it finds by pattern is deleted
# after a first build: status 1, the source named as missing, the content built before left
# byte for byte. Each of the two sources in turn.
# usage: deleted-source.sh kivo-content content-dir work
builder=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
cp -r "$content" "$work/src" || exit 1
"$builder" "$work/src" "$work/out" || { echo "the first build failed"; exit 1; }
cp -r "$work/out" "$work/before" || exit 1
ok=0
for f in battle/entry-000.json text/fr.json; do
    mv "$work/src/$f" "$work/kept" || exit 1
    "$builder" "$work/src" "$work/out" >"$work/log" 2>&1
    rc=$?
    echo "$f: status $rc: $(head -n 1 "$work/log")"
    [ $rc -eq 1 ] || { echo "$f: status $rc, not 1"; ok=1; }
    grep -q "^$work/src/$f: missing" "$work/log" || { echo "$f: not named as missing"; ok=1; }
    diff -r "$work/before" "$work/out" >/dev/null || { echo "$f: the content built before changed"; ok=1; }
    mv "$work/kept" "$work/src/$f" || exit 1
done
[ $ok -eq 0 ] && rm -rf "$work"
exit $ok
