#!/bin/sh
# Times the whole `notagrille-cli export` of the largest project against python3-openpyxl and
# python3-xlsxwriter writing the same grid from the same project file, runs alternating, and
# prints the medians (wall and CPU), the ratios and the peak resident memory of each process.
# The peers' workbooks are first checked to hold the same sheet as ours (bench/peers_match.py):
# a comparison with a peer that writes less would flatter us.
#
#   bench/compare.sh [RUNS]        (5 by default; BUILD names the build folder, "build" by default)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${1:-5}
cli="$root/${BUILD:-build}/notagrille-cli"
project="$here/largest_project.ng.json"
python=/usr/bin/python3

for tool in "$cli" /usr/bin/time "$python"; do
    if [ ! -x "$tool" ]; then
        echo "missing: $tool" >&2
        exit 2
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/notagrille_compare.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# One run under GNU time: appends "wall user+sys peak_kB" to $work/<name>.times.
measure() {
    name=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.out" "$@" >/dev/null
    awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' "$work/time.out" >>"$work/$name.times"
}

"$cli" export "$project" "$work/notagrille.xlsx"
"$python" "$here/openpyxl_grid.py" "$work/openpyxl.xlsx" 1 "$project" >/dev/null
"$python" "$here/xlsxwriter_grid.py" "$work/xlsxwriter.xlsx" 1 "$project" >/dev/null
if ! "$python" "$here/peers_match.py" "$work/notagrille.xlsx" "$work/openpyxl.xlsx" \
    "$work/xlsxwriter.xlsx"; then
    echo "the peers do not write the same sheet as notagrille: no timing" >&2
    exit 1
fi

i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    measure notagrille "$cli" export "$project" "$work/notagrille.xlsx"
    measure openpyxl "$python" "$here/openpyxl_grid.py" "$work/openpyxl.xlsx" 1 "$project"
    measure xlsxwriter "$python" "$here/xlsxwriter_grid.py" "$work/xlsxwriter.xlsx" 1 "$project"
done

"$python" - "$work" "$runs" <<'PY'
import statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
rows = {}
for name in ("notagrille", "openpyxl", "xlsxwriter"):
    with open("%s/%s.times" % (work, name)) as f:
        values = [tuple(float(v) for v in line.split()) for line in f]
    rows[name] = [statistics.median(v[k] for v in values) for k in range(3)]
print("largest grid, %d alternating runs each (medians)" % runs)
print("%-12s %10s %10s %10s" % ("", "wall ms", "CPU ms", "peak MB"))
for name, (wall, cpu, peak) in rows.items():
    print("%-12s %10.0f %10.0f %10.1f" % (name, wall * 1000, cpu * 1000, peak / 1024))
ours = rows["notagrille"]
for peer in ("openpyxl", "xlsxwriter"):
    print("%s / notagrille: %.1f× wall, %.1f× CPU" % (
        peer, rows[peer][0] / max(ours[0], 1e-3), rows[peer][1] / max(ours[1], 1e-3)))
PY
