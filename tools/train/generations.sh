#!/bin/sh
# Trains evaluation weights over generations of self-play:
#   generations.sh REPOSITORY BUILD_DIR WORK_DIR [FIRST [LAST]]
# Generation 0 is the weights file START, or the material-only weights made
# from data/material.txt. Generation g plays GAMES games with the best weights
# so far (one side at DEPTH, the other at DEPTH + 1, from openings varied by
# two random moves), fits new weights on the games of all generations up to g,
# then plays MEASURE games against the best so far and against material-only
# at DEPTH. It becomes the best when it scores above 50% against the best so
# far. Every step leaves its output in WORK_DIR/g<g> and is skipped when that
# output exists, and the games of a stopped match are kept and not played
# again, so a stopped run resumes where it stopped. A match in which a game
# could not be played fails the run and leaves its step undone.
set -eu
usage() {
  cat <<EOF
usage: tools/train/generations.sh REPOSITORY BUILD_DIR WORK_DIR [FIRST [LAST]]
  FIRST, LAST    generations to run (default 1 and 3)
Environment, with defaults:
  START=           weights of generation 0 (default: material-only)
  GAMES=3000       self-play games per generation
  DEPTH=10         search depth of one side (the other plays at DEPTH + 1)
  MEASURE=400      games of each measuring match
  CONCURRENCY=     games played at once (default: the cores this process may use)
  BITBASES=6       bitbase pieces for the engines, the runner's adjudication and
                   the fit (which leaves out the positions they decide)
  FIT_OPTIONS=     more orvo-train fit options, e.g. "--epochs 20"
EOF
}
case ${1:-} in -h|--help) usage; exit 0 ;; esac
[ $# -ge 3 ] || { usage >&2; exit 2; }
repo=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
mkdir -p "$3"
work=$(cd "$3" && pwd)
first=${4:-1}
last=${5:-3}
games=${GAMES:-3000}
depth=${DEPTH:-10}
measure=${MEASURE:-400}
concurrency=${CONCURRENCY:-$(nproc)}
bitbases=${BITBASES:-6}

say() { echo "$(date -u +%H:%M:%S) $*"; }

# An engine directory: its own data/eval, the repository's settings and
# every other data file they may call for (book, bitbases), shared.
engine_dir() {
  mkdir -p "$work/g$1/data"
  for f in "$repo"/data/*; do
    [ "$(basename "$f")" = eval ] || ln -sfn "$f" "$work/g$1/data/$(basename "$f")"
  done
  cp "$repo/orvo.ini" "$work/g$1/orvo.ini"
}

engine() { # name generation depth
  echo "name=$1,cmd=$build/orvo kiv,dir=$work/g$2,depth=$3,set.bb-size=$bitbases"
}

match() { # log pdn engine engine games openings
  if ! (cd "$work" && "$build/orvo-match" --engine "$3" --engine "$4" --games "$5" --openings "$6" \
    --concurrency "$concurrency" --tc 600+5 --bitbases "$bitbases" --pdn "$2" --resume) > "$1.tmp" ||
    grep -q '^Not played' "$1.tmp"; then
    grep -A 3 '^Not played' "$1.tmp" >&2 || tail -n 3 "$1.tmp" >&2
    say "match failed, see $1.tmp" >&2
    exit 1
  fi
  mv "$1.tmp" "$1"
  tail -n 1 "$1"
}

mkdir -p "$work/data"
ln -sfn "$repo/data/bb" "$work/data/bb"  # the runner adjudicates with them
engine_dir material
[ -f "$work/gmaterial/data/eval" ] || "$build/orvo-weights" "$repo/data/material.txt" "$work/gmaterial/data/eval"
engine_dir 0
[ -f "$work/g0/data/eval" ] || cp "${START:-$work/gmaterial/data/eval}" "$work/g0/data/eval"
[ -f "$work/best" ] || echo 0 > "$work/best"

g=$first
while [ "$g" -le "$last" ]; do
  best=$(cat "$work/best")
  engine_dir "$g"
  dir=$work/g$g
  if [ ! -f "$dir/games.pdn.done" ]; then
    say "generation $g: playing $games games with generation $best"
    [ -f "$dir/openings" ] ||
      "$build/orvo-train" vary --openings "$repo/data/openings" --out "$dir/openings" --count "$games" --seed "$g"
    match "$dir/play.log" "$dir/games.pdn" "$(engine a "$best" "$depth")" \
      "$(engine b "$best" $((depth + 1)))" "$games" "$dir/openings"
    touch "$dir/games.pdn.done"
  fi
  if [ ! -f "$dir/data/eval" ]; then
    say "generation $g: fitting"
    pdns=""
    i=1
    while [ "$i" -le "$g" ]; do pdns="$pdns --pdn $work/g$i/games.pdn"; i=$((i + 1)); done
    # shellcheck disable=SC2086
    "$build/orvo-train" fit $pdns --init "$work/g$best/data/eval" --out "$dir/eval.tmp" \
      --bitbases "$bitbases" ${FIT_OPTIONS:-} > "$dir/fit.log.tmp"
    mv "$dir/fit.log.tmp" "$dir/fit.log"
    tail -n 3 "$dir/fit.log"
    mv "$dir/eval.tmp" "$dir/data/eval"
  fi
  if [ ! -f "$dir/vs-best.log" ]; then
    say "generation $g: measuring against generation $best"
    match "$dir/vs-best.log" "$dir/vs-best.pdn" "$(engine "g$g" "$g" "$depth")" \
      "$(engine "g$best" "$best" "$depth")" "$measure" "$repo/data/openings"
  fi
  if [ ! -f "$dir/vs-material.log" ] && ! cmp -s "$work/g$best/data/eval" "$work/gmaterial/data/eval"; then
    say "generation $g: measuring against material-only"
    match "$dir/vs-material.log" "$dir/vs-material.pdn" "$(engine "g$g" "$g" "$depth")" \
      "$(engine material material "$depth")" "$measure" "$repo/data/openings"
  fi
  # "Score of A vs B: W - L - D [score] Elo: ..." on the last line.
  score=$(tail -n 1 "$dir/vs-best.log" | sed 's/.*\[\([0-9.]*\)\].*/\1/')
  if awk "BEGIN { exit !($score > 0.5) }"; then
    echo "$g" > "$work/best"
    say "generation $g kept (score $score against generation $best)"
  else
    say "generation $g dropped (score $score against generation $best)"
  fi
  g=$((g + 1))
done
