#!/usr/bin/env bash
# Kills orvelin-conv with SIGKILL at random moments while it converts a tree in place, then
# checks that no file was lost: every file holds either its old bytes or its converted ones,
# none is empty, truncated or missing, and after the next run (which puts back what an
# interrupted overwrite left and removes leftover temporary files) no temporary file is left
# and every file is converted.
#
# Every other run, "another program" then does something to each file whose overwrite the kill
# cut short (it appends a line, rewrites it in place, renames it away, or removes it and makes
# it anew) before a --check and a run. Then: --check writes nothing; no file holds bytes
# nobody wrote last (the other program's work is never written over by an old copy); and every
# copy of old bytes that is kept is named by the run.
#
# The tree has 2,000 TIS-620 PHP files of a user; 200 of them lie in a folder of root's that
# takes no new file from that user, so they are written in place (--overwrite) and the others
# through temporary files. Run as root (the user is made with setpriv); the converter runs as
# uid 1234.
#
#   bash tools/crash-test.sh                # 20 runs
#   ORVELIN_CRASH_RUNS=50 bash tools/crash-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${ORVELIN_CRASH_RUNS:-20}
user=1234
((EUID == 0)) || { echo "crash-test: run as root (it runs the converter as uid $user)" >&2; exit 2; }

work=$root/build-crash-test
conv=${ORVELIN_CONV:-}
if [[ -z $conv ]]; then
  cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELIN_BUILD_GUI=OFF \
    -DORVELIN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$work/build" --target orvelin-conv >/dev/null
  conv=$work/build/cli/orvelin-conv
fi
conv=$(realpath "$conv")
as_user=(setpriv --reuid=$user --regid=$user --clear-groups env HOME=/nonexistent TMPDIR=$work/spool)

# One tree as it starts, and the same converted by an uninterrupted run: the two states every
# file may be in after a kill.
make_template() { # folder
  local t=$1
  rm -rf "$t"
  mkdir -p "$t"
  python3 "$root/tools/crash-test-tree.py" "$t"
  chown -R $user:$user "$t"
  chown root:root "$t/locked"
  chmod 755 "$t/locked"
}
make_tree() { # folder: a copy of the template, owners and modes kept
  rm -rf "$1"
  cp -a "$work/template" "$1"
}

mkdir -p "$work/spool"
chown $user:$user "$work/spool"
make_template "$work/template"
make_tree "$work/golden"
chown $user:$user "$work/golden/locked"
start=$(date +%s%N)
"${as_user[@]}" "$conv" -q -r -j 8 "$work/golden"
took_ms=$((($(date +%s%N) - start) / 1000000)) # the kills fall within a run's length
(cd "$work/golden" && find . -type f -name '*.php' | sort) >"$work/names"

# The files whose copy of old bytes is in the spool, one path a line.
copied_files() {
  local copy
  for copy in "$work/spool"/orvelin-old-*; do
    [[ -e $copy ]] || continue
    head -n 1 "$copy" | awk '{ print $NF }'
  done
}
# A fingerprint of the tree and the spool: every name with its bytes' hash.
fingerprint() { (cd "$work" && find tree spool -type f -print0 | sort -z | xargs -0r sha1sum); }

bad=0 leftovers=0 restored=0 killed=0 edited=0 unnamed=0 check_writes=0
for ((run = 1; run <= runs; run++)); do
  make_tree "$work/tree"
  "${as_user[@]}" "$conv" -q --overwrite -r -j 8 "$work/tree" 2>/dev/null &
  pid=$!
  delay_ms=$((RANDOM % (took_ms > 10 ? took_ms : 10) + 2))
  sleep "$((delay_ms / 1000)).$(printf '%03d' $((delay_ms % 1000)))"
  if kill -9 $pid 2>/dev/null; then killed=$((killed + 1)); fi
  wait $pid 2>/dev/null || true

  # Every file: its old bytes (the template's) or its converted ones.
  while read -r name; do
    f=$work/tree/$name
    if [[ ! -s $f ]] || { ! cmp -s "$f" "$work/template/$name" && ! cmp -s "$f" "$work/golden/$name"; }; then
      # A file written in place may be mid-way until the next run puts it back.
      if [[ $name != ./locked/* ]]; then
        echo "run $run: $name is neither old nor converted" >&2
        bad=$((bad + 1))
      fi
    fi
  done <"$work/names"

  # Another program at work on the files the kill cut short.
  declare -A expect_end=() expect_start=() expect_all=() moved=()
  if ((run % 2 == 0)); then
    while read -r path; do
      [[ -n $path && -e $path ]] || continue
      name=./${path#"$work/tree/"}
      line="<?php // written by another program after run $run"
      case $((RANDOM % 4)) in
        0) printf '%s\n' "$line" >>"$path"; expect_end[$name]=$line ;;
        1) printf '%s\n' "$line" | dd of="$path" conv=notrunc status=none; expect_start[$name]=$line ;;
        2) mv "$path" "$path.moved"; moved[$name]=$(sha1sum <"$path.moved") ;;
        3) rm -f "$path"; printf '%s\n' "$line" >"$path"; chown $user:$user "$path"; expect_all[$name]=$line ;;
      esac
      edited=$((edited + 1))
    done < <(copied_files)
    # --check writes nothing, a restore included.
    before=$(fingerprint)
    "${as_user[@]}" "$conv" --check --overwrite -r "$work/tree" >/dev/null 2>&1 || true
    [[ $(fingerprint) == "$before" ]] || { echo "run $run: --check wrote" >&2; check_writes=$((check_writes + 1)); }
  fi

  # The next run puts back what the kill cut short and cleans up; then all is converted.
  out=$("${as_user[@]}" "$conv" --overwrite -r "$work/tree" 2>&1 >/dev/null || true)
  # Every copy still kept is named by the run.
  for copy in "$work/spool"/orvelin-old-*; do
    [[ -e $copy ]] || continue
    grep -qF "kept in $copy" <<<"$out" || { echo "run $run: $copy is named by no message" >&2; unnamed=$((unnamed + 1)); }
  done
  # The other program's work is there: nothing wrote an old copy over it.
  for name in "${!expect_end[@]}"; do
    [[ $(tail -n 1 "$work/tree/$name") == "${expect_end[$name]}" ]] ||
      { echo "run $run: $name lost the line appended after the kill" >&2; bad=$((bad + 1)); }
  done
  # (The run converts what the other program left; its ASCII line comes through as it is.)
  for name in "${!expect_start[@]}"; do
    [[ $(head -n 1 "$work/tree/$name") == "${expect_start[$name]}" ]] ||
      { echo "run $run: $name lost what was written over its start after the kill" >&2; bad=$((bad + 1)); }
  done
  for name in "${!expect_all[@]}"; do
    [[ $(cat "$work/tree/$name") == "${expect_all[$name]}" ]] ||
      { echo "run $run: $name is not what was written last" >&2; bad=$((bad + 1)); }
  done
  for name in "${!moved[@]}"; do
    [[ $(sha1sum <"$work/tree/$name.moved") == "${moved[$name]}" ]] ||
      { echo "run $run: $name, moved away, was written" >&2; bad=$((bad + 1)); }
  done
  # Settled for the checks below: the files the other program had are set as they should end.
  for copy in "$work/spool"/orvelin-old-*; do
    [[ -e $copy ]] && { "${as_user[@]}" "$conv" --forget "$copy" 2>/dev/null || rm -f "$copy"; }
  done
  for name in "${!expect_end[@]}" "${!expect_start[@]}" "${!expect_all[@]}" "${!moved[@]}"; do
    rm -f "$work/tree/$name.moved"
    cp "$work/golden/$name" "$work/tree/$name"
  done
  restored=$((restored + $(grep -c 'put back as it was' <<<"$out" || true)))
  left=$(find "$work/tree" "$work/spool" -name '.orvelin-*' -o -name 'orvelin-*' | wc -l)
  ((left == 0)) || find "$work/tree" "$work/spool" -name '.orvelin-*' -o -name 'orvelin-*' |
    head -3 | sed "s|^|run $run: left: |" >&2
  leftovers=$((leftovers + left))
  while read -r name; do
    cmp -s "$work/tree/$name" "$work/golden/$name" || {
      echo "run $run: $name not converted after the next run" >&2
      bad=$((bad + 1))
    }
  done <"$work/names"
done
rm -rf "$work/tree" "$work/template" "$work/golden" "$work/spool"
echo "crash-test: a whole run takes $took_ms ms; $runs runs, $killed killed mid-way, $restored files put back by the next run," \
  "$edited files edited by another program after a kill;" \
  "$bad files lost, truncated or wrong (or holding bytes nobody wrote last), $leftovers temporary files left after the next run," \
  "$unnamed kept copies named by no message, $check_writes runs of --check that wrote"
((bad == 0 && leftovers == 0 && unnamed == 0 && check_writes == 0))
