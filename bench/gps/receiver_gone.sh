#!/usr/bin/env bash
# Processor time of the recorder while its NMEA receiver is silent and while it is gone (plugged
# out for good), against no GPS at all: the program records headless on the test camera with
# "COM2:" behind a pseudo-terminal; between 10 s and 40 s of the recording the script takes the
# program's processor time (user and system, all threads) and its serial listener's (the thread
# that waits in a poll of four descriptors): processor time and wake-ups.
#
#   bench/gps/receiver_gone.sh [BUILD_DIR]      (default: build; needs python3 for the receiver)
#
# Prints "mode: program N ms, listener N us, N wake-ups" lines.
set -euo pipefail

BUILD=$(realpath "${1:-build}")
work=$(mktemp -d /tmp/trovena-gone-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The receiver: a pseudo-terminal behind a link; "gone" closes it after 3 s and never comes back.
receiver='
import os, pty, sys, time
m, s = pty.openpty()
os.symlink(os.ttyname(s), sys.argv[1])
if sys.argv[2] == "gone":
    time.sleep(3); os.close(m); os.close(s)
time.sleep(60)
'

# Processor time of a thread in microseconds, and of the whole program in milliseconds.
thread_us() { awk '{printf "%d", $1 / 1000}' "/proc/$1/task/$2/schedstat"; }
program_ms() { awk -v hz="$(getconf CLK_TCK)" '{printf "%d", ($14 + $15) * 1000 / hz}' "/proc/$1/stat"; }
wakeups() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$2/status"; }

for mode in none silent gone; do
  root=$work/$mode
  mkdir -p "$root"
  cp "$BUILD/bin/trovena" "$BUILD/bin/libvideolib.so" "$root/"
  gps='<GPS enable="true" com="true"><Settings port="COM2:"/></GPS>'
  [ $mode = none ] && gps=
  echo "<config><Application><Auto startCapture=\"true\"/></Application>$gps</config>" > "$root/config.xml"
  printf 'wait 45000\nkey enter\nwait 1000\nquit\n' > "$root/script.txt"
  feeder=
  if [ $mode != none ]; then
    python3 -c "$receiver" "$root/receiver" $mode &
    feeder=$!
    while [ ! -e "$root/receiver" ]; do sleep 0.1; done
  fi
  (cd "$root" && TROVENA_ROOT=$root TROVENA_PRESENTER=headless TROVENA_CAMERA=test \
     TROVENA_COM2=$root/receiver TROVENA_SCRIPT=$root/script.txt exec ./trovena) &
  pid=$!
  sleep 10
  listener=
  for task in /proc/$pid/task/*; do
    read -r call _ count _ < "$task/syscall" || continue
    if [ "$call" = 7 ] && [ "$count" = 0x4 ]; then listener=$(basename "$task"); fi
  done
  p0=$(program_ms $pid)
  if [ -n "$listener" ]; then l0=$(thread_us $pid $listener); w0=$(wakeups $pid $listener); fi
  sleep 30
  p1=$(program_ms $pid)
  if [ -n "$listener" ]; then l1=$(thread_us $pid $listener); w1=$(wakeups $pid $listener); fi
  wait $pid
  [ -n "$feeder" ] && kill $feeder 2>/dev/null
  if [ -n "$listener" ]; then
    echo "$mode: program $((p1 - p0)) ms, listener $((l1 - l0)) us, $((w1 - w0)) wake-ups"
  else
    echo "$mode: program $((p1 - p0)) ms"
  fi
done
