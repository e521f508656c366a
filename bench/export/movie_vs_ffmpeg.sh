#!/bin/sh
# Times the render tool writing an H.264 1080p movie against the ffmpeg command line encoding
# the same frames (raw BGRA from the tool's --raw) with the same settings: libx264 Baseline at
# 5,000,000 bit/s, BT.709 limited range, bicubic conversion, QuickTime. Four designs: the
# light benchmark design (27 elements), a heavy design of 500 still elements, the same with
# every element animated, and "texts": 500 animated elements of which a fifth are texts. The
# runs alternate (engine, ffmpeg, engine, …) so that both sides see the same machine; each
# design ends with the medians of both and the median of the run-by-run ratios (whole-process
# wall time; peak memory as GNU time reports it). For "texts" every round also exports the
# same design with rectangles in the texts' places, and a second line gives the median of the
# run-by-run ratios texts ÷ rectangles (what text costs over a shape).
#
#   bench/export/movie_vs_ffmpeg.sh BUILD_DIR [FRAMES] [RUNS] [DESIGNS]
#
# BUILD_DIR is a build folder with the tavrello-render target built. DESIGNS is a list of
# light, still, animated and texts (default all four). Needs ffmpeg and GNU time, and about
# FRAMES × 8 MB of free space in the temporary folder.
set -eu
build=$1
frames=${2:-300}
runs=${3:-5}
designs=${4:-light still animated texts}
tool="$build/bin/tavrello-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds and peak KiB of one run, appended to the file $1.
time_it() {
    log=$1
    shift
    /usr/bin/time -a -o "$log" -f "%e %M" "$@" >/dev/null 2>&1
}

median() { # the median of the first column of a file
    sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

for design in $designs; do
    case $design in
    light) "$tool" --make-bench-project "$work/$design" >"$work/path" 2>/dev/null ;;
    still) "$tool" --make-bench-project "$work/$design" --elements 500 --still >"$work/path" 2>/dev/null ;;
    animated) "$tool" --make-bench-project "$work/$design" --elements 500 >"$work/path" 2>/dev/null ;;
    texts)
        "$tool" --make-bench-project "$work/$design" --elements 500 --texts-every 5 >"$work/path" 2>/dev/null
        "$tool" --make-bench-project "$work/rectangles" --elements 500 --texts-every 5 --texts-as-rectangles \
            >"$work/shapes" 2>/dev/null
        ;;
    *)
        echo "unknown design $design (light, still, animated, texts)" >&2
        exit 2
        ;;
    esac
    project=$(cat "$work/path")
    shapes=
    if [ "$design" = texts ]; then shapes=$(cat "$work/shapes"); fi
    "$tool" "$project" --raw "$work/frames.bgra" --frames "$frames" >/dev/null 2>&1
    : >"$work/engine.log"
    : >"$work/ffmpeg.log"
    : >"$work/shapes.log"
    i=0
    while [ "$i" -lt "$runs" ]; do
        rm -f "$work/engine.mov" "$work/ffmpeg.mov"
        time_it "$work/engine.log" "$tool" "$project" --out "$work/engine.mov" --format h264 --frames "$frames" \
            --quiet
        time_it "$work/ffmpeg.log" ffmpeg -v error -f rawvideo -pix_fmt bgra -s 1920x1080 -r 30 \
            -i "$work/frames.bgra" -frames:v "$frames" \
            -vf "scale=flags=bicubic:out_color_matrix=bt709:out_range=tv" -c:v libx264 -profile:v baseline \
            -b:v 5000000 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
            -color_range tv -f mov "$work/ffmpeg.mov"
        if [ -n "$shapes" ]; then
            rm -f "$work/engine.mov"
            time_it "$work/shapes.log" "$tool" "$shapes" --out "$work/engine.mov" --format h264 --frames "$frames" \
                --quiet
        fi
        i=$((i + 1))
    done
    paste "$work/engine.log" "$work/ffmpeg.log" | awk '{ print $1 / $3 }' >"$work/ratio"
    echo "$design: engine $(median "$work/engine.log") s (peak $(awk '{ print $2 }' "$work/engine.log" |
        sort -n | tail -1) KiB), ffmpeg $(median "$work/ffmpeg.log") s, ratio $(median "$work/ratio")" \
        "(load $(cut -d' ' -f1-3 /proc/loadavg))"
    if [ -n "$shapes" ]; then
        paste "$work/engine.log" "$work/shapes.log" | awk '{ print $1 / $3 }' >"$work/ratio"
        echo "$design with rectangles for texts: engine $(median "$work/shapes.log") s," \
            "ratio texts/rectangles $(median "$work/ratio")"
    fi
    rm -f "$work/frames.bgra"
done
