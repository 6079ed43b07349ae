#!/bin/sh
# Soak run: orvo (sanitizer build) plays itself through orvo-match, over kiv
# or with one side over DXP. Every engine start is logged, sanitizer reports
# go to files, and a summary of failures is printed at the end.
#
# usage: tools/soak/run.sh kiv|dxp GAMES CONCURRENCY WORKDIR [orvo-match options...]
# Environment: ORVO (engine, default build/test/orvo), MATCH (runner, default
# build/release/orvo-match), DEPTH (kiv depth limit, default 4), PORT (first
# DXP port, default 41000), BB (bb-size, default 4), TT (tt-size, default 18),
# SETS (extra engine fields for the kiv engines, e.g. ",set.threads=4").
set -eu
case ${1:-} in -h|--help) sed -n 6,10p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
[ $# -ge 4 ] || { sed -n 6,10p "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
mode=$1 games=$2 conc=$3 work=$4
shift 4
root=$(cd "$(dirname "$0")/../.." && pwd)
orvo=${ORVO:-$root/build/test/orvo}
match=${MATCH:-$root/build/release/orvo-match}
depth=${DEPTH:-4} port=${PORT:-41000} bb=${BB:-4} tt=${TT:-18} sets=${SETS:-}
case $work in "$root"|"$root"/*) echo "WORKDIR must lie outside the repository" >&2; exit 2 ;; esac
[ -x "$orvo" ] && [ -x "$match" ] || { echo "build $orvo and $match first" >&2; exit 2; }

mkdir -p "$work/san"
[ -d "$work/data" ] || cp -r "$root/data" "$work/data"
# Every start of an engine leaves a line, so restarts show as extra lines.
# Unrecoverable UBSan reports ignore log_path and go to standard error, so
# each engine's standard error is kept in a file of its own.
cat > "$work/orvo.sh" <<WRAP
#!/bin/sh
echo "\$\$ \$(date +%s) \$PWD \$*" >> "$work/starts.log"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:log_path=$work/san/asan
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$work/san/ubsan
exec "$orvo" "\$@" 2>> "$work/san/stderr.\$\$"
WRAP
chmod +x "$work/orvo.sh"

engine_dir() { # DIR [EXTRA-SETTINGS]
    mkdir -p "$1"
    ln -sfn "$work/data" "$1/data"
    printf 'book = false\nbb-size = %s\ntt-size = %s\nthreads = 1\n%s' "$bb" "$tt" "${2:-}" > "$1/orvo.ini"
}

engine_dir "$work/a"
first="name=OrvoA,cmd=$work/orvo.sh kiv,dir=$work/a,depth=$depth$sets"
if [ "$mode" = kiv ]; then
    engine_dir "$work/b"
    second="name=OrvoB,cmd=$work/orvo.sh kiv,dir=$work/b,depth=$depth$sets"
elif [ "$mode" = dxp ]; then
    i=0
    while [ $i -lt "$conc" ]; do
        p=$((port + i))
        engine_dir "$work/dxp/$p" "dxp-server = true
dxp-port = $p
"
        i=$((i + 1))
    done
    second="name=OrvoD,dxp=127.0.0.1:$port,cmd=$work/orvo.sh dxp,dir=$work/dxp/{port}"
else
    echo "mode is kiv or dxp" >&2; exit 2
fi

: > "$work/starts.log"
start=$(date +%s)
set +e
"$match" --engine "$first" --engine "$second" --games "$games" --concurrency "$conc" \
    --openings "$work/data/openings" --pdn "$work/games.pdn" "$@" > "$work/match.out" 2> "$work/match.err"
code=$?
set -e
end=$(date +%s)

echo "runner exit code $code, wall $((end - start)) s"
tail -n 1 "$work/match.out"
echo "engine starts: $(wc -l < "$work/starts.log") (two per slot when nothing was restarted)"
echo "games with a fault:"
grep -E '^Game [0-9]+ .*\{.*(illegal|unreadable|exited|hung|lost on time|protocol|could not start|ended the game|resigned)' "$work/match.out" || echo "  none"
echo "sanitizer reports and engine error output:"
reports=$(find "$work/san" -type f -size +0 | sort)
[ -n "$reports" ] && echo "$reports" | sed 's/^/  /' || echo "  none"
[ -s "$work/match.err" ] && { echo "runner error output:"; cat "$work/match.err"; }
exit 0
