#!/usr/bin/env bash
# The recording path beside the peers, on the same raw frames and one core: bench_recording (the
# program's graph, and the writer taking YUY2 itself), GStreamer's jpegenc with a clock and a
# text overlay at the quality the recorder chose, FFmpeg's mjpeg with two drawtext filters, and
# libjpeg-turbo's tjbench compressing one of the frames at that quality. Bytes per frame and luma
# PSNR of the recording beside GStreamer's jpegenc at quality 75.
#
#   bench/recording/run.sh [BUILD_DIR]      (default: build; needs BUILD_DIR/bin/bench_recording)
#
# The frames are ffmpeg's testsrc2 at 640x480 and 1280x720, plain and with noise=alls=40:allf=t
# (the worst case for JPEG), made once per run. ROUNDS (default 5) rounds run every tool once in
# turn, the order rotating from round to round; figures are medians over the rounds, a ratio the
# median of the rounds' own ratios. Each figure comes in wall time and in processor time (user and
# system of the tool and all it starts): on a machine whose cores are shared with other work the
# processor time is the steadier one, and the ratios are taken by it (wall time beside). A peer's
# frames per second leave out its start-up: (frames of the whole file - frames of its first
# eighth) / (time of the whole file - time of the first eighth); tjbench's are its own figure
# (its processor figure scaled by its wall over processor time); the recorder's are its own, from
# Run until Stop has returned. Run it on a core of its own choosing (taskset -c N run.sh; core 0
# takes the machine's interrupts): everything runs on the first core the script may use. Installs the peers with apt-get when they are missing
# (Debian packages ffmpeg, gstreamer1.0-tools, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good,
# gstreamer1.0-x, libjpeg-turbo-progs, fonts-dejavu-core). Prints "name: value" lines.
set -euo pipefail

BUILD=${1:-build}
BIN=$BUILD/bin/bench_recording
ROUNDS=${ROUNDS:-5}
if [ ! -x "$BIN" ]; then
  echo "run.sh: $BIN not found (ninja -C $BUILD bench_recording)" >&2
  exit 1
fi

# ---- The peers ------------------------------------------------------------------------------------
have_peers() {
  command -v ffmpeg >/dev/null && command -v gst-launch-1.0 >/dev/null && command -v tjbench >/dev/null &&
    gst-inspect-1.0 jpegenc >/dev/null 2>&1 && gst-inspect-1.0 clockoverlay >/dev/null 2>&1 &&
    gst-inspect-1.0 rawvideoparse >/dev/null 2>&1 && [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ]
}
if ! have_peers; then
  packages="ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-x
            libjpeg-turbo-progs fonts-dejavu-core"
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq >/dev/null
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $packages >/dev/null
  else
    # shellcheck disable=SC2086
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $packages >/dev/null
  fi
  have_peers || { echo "run.sh: the peers could not be installed" >&2; exit 1; }
fi
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# The first core this shell may use: the script and every tool it starts run there.
CPU=$(taskset -cp $$ | sed 's/.*: //' | cut -d, -f1 | cut -d- -f1)
taskset -cp "$CPU" $$ >/dev/null
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
OUT=$WORK/out
mkdir -p "$OUT"

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
now() { date +%s.%N; }
field() { awk -F': ' -v k="$1" '$1 == k {print $2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.3f", a / b; else print 0}'; }
clear_out() { rm -f "$OUT"/*; }

# "WALL CPU": the seconds a command (or function) takes, and the processor seconds (user and
# system) it and everything it starts use. The core is shared with whatever else the machine
# runs, so the processor time is the steadier figure.
measure() {
  local t0 t1 cpu
  t0=$(now)
  cpu=$( ("$@" >/dev/null 2>&1 || echo "run.sh: $1 failed" >&2; times) | tail -1 |
         awk '{s = 0; for (i = 1; i <= 2; ++i) {split($i, p, "m"); s += p[1] * 60 + p[2]}; print s}')
  t1=$(now)
  awk -v a="$t0" -v b="$t1" -v c="$cpu" 'BEGIN {print b - a, c}'
}

# A peer's "WALL_FPS CPU_FPS" without its start-up: peer_fps FUNCTION, which runs the peer on the
# file given as its argument.
peer_fps() {
  local whole head
  whole=$(measure "$1" "$WORK/frames.yuv")
  head=$(measure "$1" "$WORK/head.yuv")
  awk -v n="$((FRAMES - HEAD))" -v w="$whole" -v h="$head" 'BEGIN {
    split(w, a, " "); split(h, b, " ");
    printf "%.1f %.1f", (a[1] > b[1]) ? n / (a[1] - b[1]) : 0, (a[2] > b[2]) ? n / (a[2] - b[2]) : 0}'
}

# ---- The tools on the frames of one case (W, H, FRAMES, QUALITY set by the loop) -----------------
recorder() {  # recorder GRAPH FILE COUNT: its "name: value" lines
  clear_out
  "$BIN" "$2" "$W" "$H" "$3" "$OUT" --graph="$1"
}
gst_stamped() {
  gst-launch-1.0 -q filesrc location="$1" blocksize=$((W * H * 2)) ! \
    rawvideoparse format=yuy2 width="$W" height="$H" framerate=30/1 ! videoconvert n-threads=1 ! \
    video/x-raw,format=I420 ! \
    clockoverlay time-format="%d.%m.%Y %H:%M:%S" halignment=left valignment=top font-desc="Sans Bold 9" ! \
    textoverlay text=Trovena halignment=left valignment=bottom font-desc="Sans Bold 9" ! \
    jpegenc quality="$QUALITY" ! filesink location="$WORK/gst.mjpeg"
}
ffmpeg_drawtext() {
  ffmpeg -hide_banner -loglevel error -threads 1 -filter_threads 1 -f rawvideo -pix_fmt yuyv422 \
    -video_size "${W}x${H}" -framerate 30 -i "$1" \
    -vf "drawtext=fontfile=$FONT:text='%{localtime\:%d.%m.%Y %H\\\\\:%M\\\\\:%S}':x=2:y=2:fontsize=12:fontcolor=white:borderw=1,drawtext=fontfile=$FONT:text=Trovena:x=2:y=h-th-2:fontsize=12:fontcolor=white:borderw=1" \
    -threads 1 -pix_fmt yuvj420p -c:v mjpeg -q:v 2 -f mjpeg -y "$WORK/ffmpeg.mjpeg"
}
tj_run() {
  tjbench "$WORK/frame.ppm" "$QUALITY" -subsamp 420 -componly -benchtime 1 -warmup 0.3 -nowrite \
    -quiet "$@" >"$WORK/tj.txt"
}
# tj [-fastdct]: "WALL_FPS CPU_FPS" of tjbench compressing the first frame at the quality; its own
# figure, and that figure scaled by its run's wall time over its processor time.
tj() {
  local times fps
  times=$(measure tj_run "$@")
  fps=$(awk -v px="$((W * H))" '$1 ~ /^(BGR|RGB)/ {v = $7} END {printf "%.1f", v * 1e6 / px}' "$WORK/tj.txt")
  awk -v f="$fps" -v t="$times" 'BEGIN {split(t, a, " "); printf "%.1f %.1f", f, (a[2] > 0) ? f * a[1] / a[2] : 0}'
}
luma_psnr() {  # luma_psnr REFERENCE_INPUT_ARGS... -i DECODED: the average luma PSNR
  ffmpeg -hide_banner -nostats "$@" -lavfi "[0:v]extractplanes=y[a];[1:v]extractplanes=y[b];[a][b]psnr" \
    -f null - 2>&1 | grep -o 'average:[0-9.inf]*' | tail -1 | cut -d: -f2
}

for size in 640x480 1280x720; do
  W=${size%x*}
  H=${size#*x}
  if [ "$size" = 640x480 ]; then FRAMES=480; else FRAMES=240; fi
  HEAD=$((FRAMES / 8))
  for content in pattern noisy; do
    case_name=${content}_${size}
    filter="testsrc2=size=$size:rate=30"
    [ "$content" = noisy ] && filter="$filter,noise=alls=40:allf=t"
    ffmpeg -hide_banner -loglevel error -f lavfi -i "$filter" -frames:v "$FRAMES" -pix_fmt yuyv422 \
      -f rawvideo -y "$WORK/frames.yuv"
    head -c $((HEAD * W * H * 2)) "$WORK/frames.yuv" >"$WORK/head.yuv"
    ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt yuyv422 -video_size "$size" -i "$WORK/frames.yuv" \
      -frames:v 1 -pix_fmt rgb24 -y "$WORK/frame.ppm"

    # Quality, bytes and PSNR (not timed): the recording against the luma its encoders were given,
    # GStreamer's jpegenc at 75 against the I420 luma it was given (the frames' own).
    clear_out
    ours=$("$BIN" "$WORK/frames.yuv" "$W" "$H" "$FRAMES" "$OUT" --graph=direct \
           --given="$WORK/given.y" --mjpeg="$WORK/rec.mjpeg")
    QUALITY=$(field recording_quality <<<"$ours")
    echo "quality_${case_name}: $QUALITY"
    echo "recording_${case_name}_bytes_per_frame: $(field recording_bytes_per_frame <<<"$ours")"
    echo "recording_${case_name}_luma_psnr: $(luma_psnr -f rawvideo -pix_fmt gray -video_size "$size" \
      -i "$WORK/given.y" -i "$WORK/rec.mjpeg")"
    gst-launch-1.0 -q filesrc location="$WORK/frames.yuv" blocksize=$((W * H * 2)) ! \
      rawvideoparse format=yuy2 width="$W" height="$H" framerate=30/1 ! videoconvert n-threads=1 ! \
      video/x-raw,format=I420 ! jpegenc quality=75 ! filesink location="$WORK/gst75.mjpeg"
    echo "gstreamer_q75_${case_name}_bytes_per_frame: $(( $(stat -c %s "$WORK/gst75.mjpeg") / FRAMES ))"
    echo "gstreamer_q75_${case_name}_luma_psnr: $(luma_psnr -f rawvideo -pix_fmt yuyv422 -video_size "$size" \
      -i "$WORK/frames.yuv" -i "$WORK/gst75.mjpeg")"
    rm -f "$WORK/given.y" "$WORK/rec.mjpeg" "$WORK/gst75.mjpeg"

    # Each round runs every tool once, in an order that turns from round to round; a round's
    # ratios come from its own runs, and each figure is the median over the rounds.
    declare -A fig=()
    tools=(program direct gst ffmpeg tj)
    for round in $(seq 0 $((ROUNDS - 1))); do
      declare -A now_=()
      for k in 0 1 2 3 4; do
        tool=${tools[$(((k + round) % 5))]}
        case $tool in
          program | direct)
            r=$(recorder "$tool" "$WORK/frames.yuv" "$FRAMES")
            now_[$tool]="$(field recording_fps <<<"$r") $(field recording_cpu_fps <<<"$r")"
            fig[rss]+="$(field recording_peak_rss_kb <<<"$r") " ;;
          gst) now_[gst]=$(peer_fps gst_stamped) ;;
          ffmpeg) now_[ffmpeg]=$(peer_fps ffmpeg_drawtext) ;;
          tj) now_[tj]=$(tj); now_[tjfast]=$(tj -fastdct) ;;
        esac
      done
      for tool in program direct gst ffmpeg tj tjfast; do
        read -r wall cpu <<<"${now_[$tool]}"
        fig[${tool}_wall]+="$wall "
        fig[${tool}_cpu]+="$cpu "
      done
      for graph in program direct; do
        read -r gw gc <<<"${now_[$graph]}"
        for peer in tj tjfast gst ffmpeg; do
          read -r pw pc <<<"${now_[$peer]}"
          fig[${graph}_vs_${peer}_cpu]+="$(ratio "$gc" "$pc") "
          fig[${graph}_vs_${peer}_wall]+="$(ratio "$gw" "$pw") "
        done
      done
      unset now_
    done
    clear_out
    med() { tr ' ' '\n' <<<"${fig[$1]}" | grep . | median; }
    declare -A names=([program]=recording_program [direct]=recording_direct [gst]=gstreamer_stamped
           [ffmpeg]=ffmpeg_drawtext [tj]=tjbench [tjfast]=tjbench_fastdct)
    for tool in program direct gst ffmpeg tj tjfast; do
      echo "${names[$tool]}_${case_name}_fps: $(med "${tool}_wall") (processor time: $(med "${tool}_cpu"))"
    done
    # Left by its last run, on the first eighth of the frames.
    echo "ffmpeg_drawtext_${case_name}_bytes_per_frame: $(( $(stat -c %s "$WORK/ffmpeg.mjpeg") / HEAD ))"
    echo "recording_peak_rss_kb_${case_name}: $(tr ' ' '\n' <<<"${fig[rss]}" | grep . | sort -g | tail -1)"
    for graph in program direct; do
      for peer in tj tjfast gst ffmpeg; do
        echo "ratio_${graph}_vs_${names[$peer]}_${case_name}: $(med "${graph}_vs_${peer}_cpu")" \
             "(wall time: $(med "${graph}_vs_${peer}_wall"))"
      done
    done
    unset fig
    rm -f "$WORK"/*.yuv "$WORK"/*.mjpeg "$WORK/frame.ppm"
  done
done
