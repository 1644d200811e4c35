#!/usr/bin/env bash
# Runs the converter once more on every input an AFL++ campaign kept, with
# leak detection and symbolised reports, and checks what a user is told:
#   fuzz/replay-converter.sh SNDPACK WORKDIR
# Each input must end with exit code 0, 1 or 3 and no sanitizer report; a
# run that reports "*** Coverted O.K. ***" must exit 0 and leave IN.WVE of
# 32 bytes plus the sample count its header declares; a run that fails
# must not report the conversion as done.
set -uo pipefail
bin=$1 work=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export ASAN_OPTIONS=detect_leaks=1:symbolize=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
n=0 bad=0
while IFS= read -r -d '' f; do
  n=$((n + 1))
  rm -f "$tmp"/*
  cp "$f" "$tmp/IN.WAV"
  (cd "$tmp" && timeout 20 "$bin" IN >"$tmp/.out" 2>"$tmp/.err")
  rc=$?
  why=
  if grep -qE 'Sanitizer|runtime error' "$tmp/.err" "$tmp/.out"; then
    why="sanitizer report"
  elif [ $rc -ne 0 ] && [ $rc -ne 1 ] && [ $rc -ne 3 ]; then
    why="exit code $rc"
  elif grep -q 'Coverted O.K.' "$tmp/.err"; then
    if [ $rc -ne 0 ]; then
      why="success reported with exit code $rc"
    elif [ ! -f "$tmp/IN.WVE" ]; then
      why="success reported without output"
    else
      declared=$(od -An -tu4 -j18 -N4 "$tmp/IN.WVE" | tr -d ' ')
      size=$(stat -c %s "$tmp/IN.WVE")
      [ "$size" -eq $((32 + declared)) ] || why="output of $size bytes for $declared samples"
    fi
  elif [ $rc -eq 0 ]; then
    why="exit 0 without the completion line"
  fi
  if [ -n "$why" ]; then
    bad=$((bad + 1))
    echo "replay: $f: $why"
    head -c 2000 "$tmp/.err"
    mkdir -p "$work/replay-faults"
    cp "$f" "$work/replay-faults/"
  fi
done < <(find "$work/out" -type f \( -path '*/queue/id*' -o -path '*/crashes/id*' \) -print0)
echo "replay: $n inputs, $bad faults"
[ $bad -eq 0 ]
