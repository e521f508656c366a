#!/bin/sh
# Times the export engine writing a PNG image sequence against the ffmpeg command line
# writing the same frames, as PNG, from raw BGRA input; then the engine with one drawing
# thread. The runs alternate so that both sides see the same machine.
#
#   bench/export/png_sequence_vs_ffmpeg.sh BUILD_DIR [FRAMES] [RUNS]
#
# BUILD_DIR is a build folder with the tavrello-render target built. Needs ffmpeg and
# GNU time, and about FRAMES × 8 MB of free space in the temporary folder.
set -eu
build=$1
frames=${2:-300}
runs=${3:-3}
tool="$build/bin/tavrello-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" --make-bench-project "$work/project" >/dev/null
"$tool" "$work/project/bench.quennet" --raw "$work/frames.bgra" --frames "$frames" >/dev/null

time_it() { # label, command...
    label=$1
    shift
    /usr/bin/time -f "$label: %e s wall, %U s user, %S s sys, %M KiB peak" "$@" >/dev/null
}

i=0
while [ "$i" -lt "$runs" ]; do
    rm -rf "$work/engine" "$work/ffmpeg" "$work/one" && mkdir "$work/ffmpeg"
    time_it "engine      " "$tool" "$work/project/bench.quennet" --out "$work/engine" --frames "$frames" --quiet
    time_it "ffmpeg      " ffmpeg -v error -f rawvideo -pix_fmt bgra -s 1920x1080 -r 30 -i "$work/frames.bgra" \
        -frames:v "$frames" "$work/ffmpeg/frame_%04d.png"
    time_it "engine, 1 worker" "$tool" "$work/project/bench.quennet" --out "$work/one" --frames "$frames" --quiet \
        --workers 1
    i=$((i + 1))
done
