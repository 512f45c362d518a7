#!/usr/bin/env bash
# The recording path's frames per second (test camera -> colour converter -> CFileCapturer with
# stamps, JPEG and files) beside the codec library's encode alone, and beside ffmpeg's mjpeg
# encoder and GStreamer's jpegenc turning the same raw test camera frames into files; everything
# on one core.
#
#   bench/recording/run.sh [BUILD_DIR]      (default: build; needs BUILD_DIR/bin/bench_recording)
#
# BENCH_REPETITIONS (default 5) runs of BENCH_SECONDS (default 3) each for the C++ figures,
# PEER_REPETITIONS (default 3) runs of each peer; medians. Installs nothing: a peer that is not
# installed is skipped, and the script says so. Prints "name: value" lines.
set -euo pipefail

BUILD=${1:-build}
BIN=$BUILD/bin/bench_recording
REPS=${BENCH_REPETITIONS:-5}
PEER_REPS=${PEER_REPETITIONS:-3}
FRAMES=60
if [ ! -x "$BIN" ]; then
  echo "run.sh: $BIN not found (ninja -C $BUILD bench_recording)" >&2
  exit 1
fi

# The first core this shell may use; the C++ benchmark pins itself to the same one.
CPU=$(taskset -cp $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
now() { date +%s.%N; }
value() { awk -F': ' -v k="$1" '$1 == k {print $2}' <<<"$OURS"; }

OURS=$("$BIN" --benchmark_repetitions="$REPS" --benchmark_enable_random_interleaving=true 2>/dev/null |
       grep -E '^[a-z0-9_x]+: ')
echo "$OURS"

have_ffmpeg=0
have_gst=0
command -v ffmpeg >/dev/null && have_ffmpeg=1
if command -v gst-launch-1.0 >/dev/null && command -v gst-inspect-1.0 >/dev/null &&
   gst-inspect-1.0 jpegenc >/dev/null 2>&1 && gst-inspect-1.0 rawvideoparse >/dev/null 2>&1; then
  have_gst=1
fi
[ $have_ffmpeg = 1 ] || echo "skipped: ffmpeg (not installed: Debian package ffmpeg)"
[ $have_gst = 1 ] || echo "skipped: gstreamer jpegenc (not installed: gstreamer1.0-tools, gstreamer1.0-plugins-good, gstreamer1.0-plugins-base)"

# A peer's frames per second without its start-up: the time of 2n frames less the time of n.
# peer_fps COMMAND... runs COMMAND with "{}" replaced by the input file, once on each file.
peer_fps() {
  local runs=() t0 t1 t2 run cmd
  for _ in $(seq "$PEER_REPS"); do
    for input in once twice; do
      cmd=("${@//\{\}/$WORK/$input.yuv}")
      t0=$(now)
      taskset -c "$CPU" "${cmd[@]}"
      t1=$(now)
      if [ $input = once ]; then run=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}'); fi
    done
    t2=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')
    runs+=("$(awk -v n="$total" -v a="$run" -v b="$t2" 'BEGIN {printf "%.1f", (b > a) ? n / (b - a) : 0}')")
  done
  printf '%s\n' "${runs[@]}" | median
}

for size in 640x480 1280x720; do
  w=${size%x*}
  h=${size#*x}
  frame=$((w * h * 2))
  # Passes over the 60 camera frames: once.yuv holds loops passes, twice.yuv twice as many.
  if [ "$size" = 640x480 ]; then loops=10; else loops=4; fi
  total=$((FRAMES * loops))
  "$BIN" --dump="$WORK/frames.yuv:$size:$FRAMES"
  for _ in $(seq "$loops"); do cat "$WORK/frames.yuv"; done >"$WORK/once.yuv"
  cat "$WORK/once.yuv" "$WORK/once.yuv" >"$WORK/twice.yuv"
  recording=$(value "recording_${size}_fps")

  if [ $have_ffmpeg = 1 ]; then
    # Its best quality; 4:2:0 full range like the codec library's pictures.
    fps=$(peer_fps ffmpeg -hide_banner -loglevel error -threads 1 -f rawvideo -pix_fmt yuyv422 \
      -video_size "$size" -framerate 30 -i {} -threads 1 -pix_fmt yuvj420p -c:v mjpeg -q:v 1 \
      -f mjpeg -y "$WORK/ffmpeg.mjpeg")
    echo "ffmpeg_mjpeg_${size}_fps: $fps"
    echo "ffmpeg_mjpeg_${size}_bytes_per_frame: $(( $(stat -c %s "$WORK/ffmpeg.mjpeg") / (2 * total) ))"
    awk -v r="$recording" -v p="$fps" -v s="$size" \
      'BEGIN {if (p > 0) printf "recording_vs_ffmpeg_mjpeg_%s: %.3f\n", s, r / p}'
  fi

  if [ $have_gst = 1 ]; then
    # Quality 100: what the codec library's rate control settles at on these frames; 4:2:0 as
    # the recording converts to.
    fps=$(peer_fps gst-launch-1.0 -q filesrc location={} blocksize="$frame" ! \
      rawvideoparse format=yuy2 width="$w" height="$h" framerate=30/1 ! videoconvert n-threads=1 ! \
      video/x-raw,format=I420 ! jpegenc quality=100 ! filesink location="$WORK/gst.mjpeg")
    echo "gstreamer_jpegenc_${size}_fps: $fps"
    echo "gstreamer_jpegenc_${size}_bytes_per_frame: $(( $(stat -c %s "$WORK/gst.mjpeg") / (2 * total) ))"
    awk -v r="$recording" -v p="$fps" -v s="$size" \
      'BEGIN {if (p > 0) printf "recording_vs_gstreamer_jpegenc_%s: %.3f\n", s, r / p}'
  fi
  rm -f "$WORK"/*.mjpeg "$WORK"/*.yuv
done
