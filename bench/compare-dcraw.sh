#!/usr/bin/env bash
# Times whole conversions of 24-megapixel Bayer and X-Trans mosaics with
# zentavo-convert (TIFF, DNG, every demosaic choice) against dcraw_emu on the
# same files, and the peak memory of each.
# Usage: bench/compare-dcraw.sh [BUILD_DIR] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
runs=${2:-5}
mkraw=$build/bin/mkraw
convert=$build/bin/zentavo-convert
for tool in "$mkraw" "$convert"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build)" >&2; exit 1; }
done
command -v dcraw_emu >/dev/null || { echo "dcraw_emu missing (libraw-bin)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkraw" --size 6000x4000 --preview none "$work/bench24.dng" >/dev/null
"$mkraw" --size 6032x4032 --pattern xtrans --preview none "$work/xtrans24.dng" >/dev/null
mkdir -p "$work/out"

# Runs a command $runs times; prints the median seconds and the largest peak
# resident size in MB.
measure() {
    local times=() peak=0
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
            { cat "$work/err" >&2; exit 1; }
        read -r seconds kb <"$work/time"
        times+=("$seconds")
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
    echo "$median $((peak / 1024))"
}

printf '%-44s %10s %10s %10s\n' "24 MP mosaics, $runs runs" "median s" "peak MB" "vs dcraw"
# row LABEL REFERENCE_SECONDS COMMAND...
row() {
    local label=$1 reference=$2
    shift 2
    read -r seconds mb < <(measure "$@")
    printf '%-44s %10s %10s %10s\n' "$label" "$seconds" "$mb" \
        "$(awk -v a="$seconds" -v b="$reference" 'BEGIN {printf "%.2f", a / b}')"
}
for mosaic in bench24 xtrans24; do
    file=$work/$mosaic.dng
    read -r dcraw _ < <(measure dcraw_emu -T -6 -w -o 1 -q 3 "$file")
    echo "$mosaic.dng"
    row "  dcraw_emu -T -6 -w -o 1 -q 3" "$dcraw" dcraw_emu -T -6 -w -o 1 -q 3 "$file"
    row "  zentavo-convert -w -o 1 -6 -T" "$dcraw" "$convert" -w -o 1 -6 -T --out "$work/out" "$file"
    row "  zentavo-convert --dng -w -o 1 -6 -T" "$dcraw" "$convert" --dng -w -o 1 -6 -T --out "$work/out" "$file"
    if [ "$mosaic" = xtrans24 ]; then
        row "  zentavo-convert --dng --xtrans-high" "$dcraw" "$convert" --dng --xtrans-high -w -o 1 -6 -T --out "$work/out" "$file"
    else
        for quality in 0 1 2 3; do
            row "  zentavo-convert --dng --bayer-quality $quality" "$dcraw" "$convert" --dng --bayer-quality "$quality" -w -o 1 -6 -T --out "$work/out" "$file"
        done
    fi
done
