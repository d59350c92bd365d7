#!/usr/bin/env bash
# Whole conversions of 24-megapixel Bayer and X-Trans mosaics with
# zentavo-convert (every Bayer quality and both X-Trans passes, TIFF and DNG)
# against the peer converters on the same files: dcraw_emu -q 3 (AHD),
# rawtherapee-cli (AMaZE, 3-pass X-Trans) and darktable-cli (its defaults)
# when installed. All commands run interleaved, one of each per round, so that
# every ratio compares runs made under the same conditions; the ratio of a
# pair is the median of its per-round ratios (ours / peer, below 1: ours is
# faster). Then the same rounds again with a busy loop on every processor,
# the pinned case (taskset -c 0) and bench_demosaic's AMaZE scaling.
# A benchmark, not a test: nothing here is checked against a limit.
#
# Usage: bench/compare-peers.sh [--quick | --full] [--rounds N] [--build DIR]
#                               [--install-peers]
#   --quick          3 rounds (default)      --full  9 rounds
#   --install-peers  install the missing peers first (scripts/install-deps --bench)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
rounds=3
install=0
while [ $# -gt 0 ]; do
    case $1 in
    --quick) rounds=3 ;;
    --full) rounds=9 ;;
    --rounds) rounds=$2; shift ;;
    --build) build=$2; shift ;;
    --install-peers) install=1 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
[ "$install" = 1 ] && "$top/scripts/install-deps" --bench

mkraw=$build/bin/mkraw
convert=$build/bin/zentavo-convert
demosaic_bench=$build/bin/bench_demosaic
for tool in "$mkraw" "$convert"; do
    [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build)" >&2; exit 1; }
done
command -v dcraw_emu >/dev/null || { echo "dcraw_emu missing (libraw-bin)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (package time)" >&2; exit 1; }
have_rt=0; command -v rawtherapee-cli >/dev/null && have_rt=1
have_dt=0; command -v darktable-cli >/dev/null && have_dt=1
[ "$have_rt" = 1 ] ||
    echo "rawtherapee-cli missing: scripts/install-deps --bench (or --install-peers) installs it" >&2

# Files in memory where the machine has a tmpfs, so that the disk does not
# time the writers.
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/zentavo-peers.XXXXXX")
busy_pids=()
stop_load() {
    local pid
    for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy_pids=()
}
cleanup() {
    stop_load
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# One busy loop pinned to each processor the machine has.
start_load() {
    local cpu cpus
    cpus=$(getconf _NPROCESSORS_ONLN)
    for ((cpu = 0; cpu < cpus; cpu++)); do
        taskset -c "$cpu" bash -c 'while :; do :; done' &
        busy_pids+=($!)
    done
}

# A real picture when the test data has one, else mkraw's chart.
picture=()
kodak=$top/../shared/testdata/kodak/kodim01.png
[ -f "$kodak" ] && picture=(--from "$kodak")
echo "making the 24 MP mosaics in $work ..."
"$mkraw" "${picture[@]}" --size 6000x4000 --preview none "$work/bayer24.dng" >/dev/null
"$mkraw" "${picture[@]}" --size 6032x4032 --pattern xtrans --preview none "$work/xtrans24.dng" >/dev/null
cat >"$work/amaze.pp3" <<'EOF'
[Version]
AppVersion=5.9
Version=346

[RAW Bayer]
Method=amaze

[RAW X-Trans]
Method=3-pass (best)
EOF
mkdir -p "$work/out" "$work/rt" "$work/dt" "$work/home"

# The commands, by label; run_command LABEL runs one and appends
# "LABEL SECONDS PEAK_KB" to $results.
declare -A commands peer_of
labels=()
add() { # LABEL COMMAND [peer]
    labels+=("$1")
    commands[$1]=$2
    peer_of[$1]=${3:-}
}
ours="$convert -w -o 1 -6 -T --out $work/out/"
for mosaic in bayer24 xtrans24; do
    file=$work/$mosaic.dng
    if [ "$mosaic" = bayer24 ]; then
        for q in 0 1 2 3; do
            name=(AMaZE AFD LMMSE AHD-mod)
            add "$mosaic ${name[$q]} TIFF" "$ours --bayer-quality $q $file"
            add "$mosaic ${name[$q]} DNG" "$ours --dng --bayer-quality $q $file"
        done
    else
        add "$mosaic 1-pass TIFF" "$ours $file"
        add "$mosaic 1-pass DNG" "$ours --dng $file"
        add "$mosaic 3-pass TIFF" "$ours --xtrans-high $file"
        add "$mosaic 3-pass DNG" "$ours --dng --xtrans-high $file"
    fi
    add "$mosaic dcraw_emu" "dcraw_emu -T -6 -w -o 1 -q 3 $file" peer
    [ "$have_rt" = 1 ] &&
        add "$mosaic rawtherapee" "env HOME=$work/home rawtherapee-cli -o $work/rt/ -p $work/amaze.pp3 -t -b16 -Y -c $file" peer
    [ "$have_dt" = 1 ] &&
        add "$mosaic darktable" "darktable-cli $file $work/dt/$mosaic.tif --core --configdir $work/home/dt --library :memory: --disable-opencl --conf plugins/imageio/format/tiff/bpp=16 --conf plugins/imageio/format/tiff/compress=0" peer
done

run_command() {
    local label=$1 prefix=${2:-} start end
    rm -f "$work"/dt/*.tif
    start=$EPOCHREALTIME
    # shellcheck disable=SC2086 # the command lines are word lists
    /usr/bin/time -f "%M" -o "$work/peak" $prefix ${commands[$label]} >/dev/null 2>"$work/err" || {
        echo "failed: $label" >&2
        cat "$work/err" >&2
        exit 1
    }
    end=$EPOCHREALTIME
    echo "$label|$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}')|$(cat "$work/peak")" >>"$results"
}

# Every command once per round, each round starting one further along.
run_rounds() {
    local round i n=${#labels[@]}
    for ((round = 0; round < rounds; round++)); do
        echo "  round $((round + 1)) of $rounds" >&2
        for ((i = 0; i < n; i++)); do
            run_command "${labels[(i + round) % n]}"
        done
    done
}

median() { sort -g | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print ""}'; }
seconds_of() { awk -F'|' -v l="$1" '$1 == l {print $2}' "$2"; }
peak_mb_of() { awk -F'|' -v l="$1" '$1 == l && $3 > m {m = $3} END {printf "%d", m / 1024}' "$2"; }
# Median over the rounds of ours / peer, round by round (the n-th run of each).
ratio_of() {
    local ours=$1 peer=$2 file=$3
    paste <(seconds_of "$ours" "$file") <(seconds_of "$peer" "$file") |
        awk 'NF == 2 && $2 > 0 {printf "%.4f\n", $1 / $2}' | median |
        awk '{if ($1 == "") print "-"; else printf "%.2f", $1}'
}

print_table() {
    local file=$1 label mosaic peers=() peer header
    for mosaic in bayer24 xtrans24; do
        peers=("$mosaic dcraw_emu")
        [ "$have_rt" = 1 ] && peers+=("$mosaic rawtherapee")
        [ "$have_dt" = 1 ] && peers+=("$mosaic darktable")
        header=$(printf '| %-24s | %8s | %7s |' "$mosaic.dng" "median s" "peak MB")
        for peer in "${peers[@]}"; do header+=$(printf ' %14s |' "vs ${peer#* }"); done
        echo "$header"
        echo "${header//[^|]/-}"
        for label in "${labels[@]}"; do
            [ "${label%% *}" = "$mosaic" ] || continue
            local row
            row=$(printf '| %-24s | %8s | %7s |' "${label#* }" \
                "$(seconds_of "$label" "$file" | median)" "$(peak_mb_of "$label" "$file")")
            for peer in "${peers[@]}"; do
                if [ -n "${peer_of[$label]}" ]; then
                    row+=$(printf ' %14s |' "")
                else
                    row+=$(printf ' %14s |' "$(ratio_of "$label" "$peer" "$file")")
                fi
            done
            echo "$row"
        done
        echo
    done
}

cpus=$(getconf _NPROCESSORS_ONLN)
echo "$rounds rounds, $cpus processors, ${#labels[@]} commands a round"
quiet=$work/quiet.txt loaded=$work/loaded.txt
results=$quiet
echo "quiet machine:"
run_rounds
print_table "$quiet"

echo "with a busy loop on each of the $cpus processors:"
results=$loaded
start_load
run_rounds
stop_load
print_table "$loaded"

# One processor for both: the per-thread cost, without any parallel help.
pinned=$work/pinned.txt
results=$pinned
for ((round = 0; round < rounds; round++)); do
    run_command "bayer24 AFD TIFF" "taskset -c 0"
    run_command "bayer24 dcraw_emu" "taskset -c 0"
done
pinned_ratio=$(ratio_of "bayer24 AFD TIFF" "bayer24 dcraw_emu" "$pinned")

amaze_scaling="-"
if [ -x "$demosaic_bench" ]; then
    # Medians need two repetitions at least.
    amaze_scaling=$("$demosaic_bench" --benchmark_filter='^AMaZE/' --benchmark_format=csv \
        --benchmark_repetitions=$((rounds > 1 ? rounds : 2)) \
        --benchmark_report_aggregates_only=true 2>/dev/null |
        awk -F, '$1 ~ /_median"$/ {split($1, n, "[:/]"); t[n[3] + 0] = $3}
                 END {for (k in t) if (k > 1) m = k; if (t[1] && t[m]) printf "%.2fx (%d threads)", t[1] / t[m], m}')
fi
[ -n "$amaze_scaling" ] || amaze_scaling="-"

target() { # CASE OURS PEER NOW QUIET_TARGET LOAD_TARGET
    local rt_missing=""
    [[ "$3" == *rawtherapee ]] && [ "$have_rt" = 0 ] && rt_missing=" (no rawtherapee-cli)"
    printf '| %-48s | %5s | %6s | %13s | %6s | %14s |\n' "$1$rt_missing" "$4" \
        "$(ratio_of "$2" "$3" "$quiet")" "$5" "$(ratio_of "$2" "$3" "$loaded")" "$6"
}
echo "Targets (ratios ours/peer, median of paired runs; issue: as measured when the work began):"
printf '| %-48s | %5s | %6s | %13s | %6s | %14s |\n' case issue quiet "target quiet" loaded "target loaded"
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..50})" "-------" "--------" \
    "---------------" "--------" "----------------"
target "AMaZE -> DNG vs dcraw_emu -q 3" "bayer24 AMaZE DNG" "bayer24 dcraw_emu" 1.15 "<= 0.50" "<= 0.8"
target "AMaZE -> TIFF vs rawtherapee-cli" "bayer24 AMaZE TIFF" "bayer24 rawtherapee" 0.65 "<= 0.40" "<= 0.8"
target "AFD -> TIFF vs dcraw_emu -q 3" "bayer24 AFD TIFF" "bayer24 dcraw_emu" 0.98 "<= 0.45" "<= 0.8"
target "X-Trans 3-pass -> TIFF vs rawtherapee-cli" "xtrans24 3-pass TIFF" "xtrans24 rawtherapee" 0.64 "<= 0.45" "<= 0.6"
printf '| %-48s | %5s | %6s | %13s | %6s | %14s |\n' "AMaZE alone, 1 -> all threads (bench_demosaic)" \
    2.6x "$amaze_scaling" ">= 10x" "" "-"
printf '| %-48s | %5s | %6s | %13s | %6s | %14s |\n' "pinned to one CPU, AFD -> TIFF vs dcraw_emu -q 3" \
    1.08 "$pinned_ratio" "<= 0.8" "" "-"
peak=$(for label in "${labels[@]}"; do
    if [ "${label%% *}" = bayer24 ] && [ -z "${peer_of[$label]}" ]; then
        peak_mb_of "$label" "$quiet"
        echo
    fi
done | sort -n | tail -1)
printf '| %-48s | %5s | %6s | %13s | %6s | %14s |\n' "peak memory at 24 MP (MB, Bayer, ours)" 234 "$peak" "<= 260" "" "-"
