#!/usr/bin/env bash
# Times whole conversions of a 24-megapixel mosaic with zentavo-convert (TIFF
# and DNG) against dcraw_emu on the same file, and the peak memory of each.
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

read -r tiff tiffMb < <(measure "$convert" -w -o 1 -6 -T --out "$work/out" "$work/bench24.dng")
read -r dng dngMb < <(measure "$convert" --dng -w -o 1 -6 -T --out "$work/out" "$work/bench24.dng")
read -r dcraw dcrawMb < <(measure dcraw_emu -T -6 -w -o 1 -q 3 "$work/bench24.dng")

printf '%-36s %10s %10s %10s\n' "24 MP mosaic, $runs runs" "median s" "peak MB" "vs dcraw"
row() { printf '%-36s %10s %10s %10s\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$dcraw" 'BEGIN {printf "%.2f", a / b}')"; }
row "zentavo-convert -w -o 1 -6 -T" "$tiff" "$tiffMb"
row "zentavo-convert --dng -w -o 1 -6 -T" "$dng" "$dngMb"
row "dcraw_emu -T -6 -w -o 1 -q 3" "$dcraw" "$dcrawMb"
