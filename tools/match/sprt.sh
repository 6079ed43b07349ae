#!/bin/sh
# Tests whether a candidate build plays stronger than the base it would
# replace: a sequential probability ratio test over games from the openings
# file, each opening twice with colours exchanged, at a fixed time control.
#   sprt.sh WORK_DIR CANDIDATE BASE
# CANDIDATE and BASE are each a directory with a built tree (build/release/orvo,
# orvo.ini and data/, as the repository root after the release build) or a
# revision of this repository, which is exported to WORK_DIR and built there.
# The games go to WORK_DIR/games.pdn; run the same command again to resume.
# Prints the verdict last and exits with 0 when the candidate passed.
set -eu
usage() {
  cat <<EOF
usage: tools/match/sprt.sh WORK_DIR CANDIDATE BASE
  CANDIDATE, BASE   a directory with a built tree, or a revision of this repository
Environment, with defaults:
  SPRT=0,5,0.05,0.05   ELO0,ELO1,ALPHA,BETA of the test
  TC=10+0.1            time control of each game (orvo-match --tc)
  GAMES=20000          games at the most
  CONCURRENCY=         games at once (default: the cores this process may use)
  TT_SIZE=20           each engine's tt-size (2^N entries)
  BB_SIZE=             each engine's bb-size (default: as its orvo.ini says)
  OPENINGS=            openings file (default: data/openings of this repository)
  MATCH=               orvo-match to run (default: build/release/orvo-match here)
EOF
}
case ${1:-} in -h|--help) usage; exit 0 ;; esac
[ $# -eq 3 ] || { usage >&2; exit 2; }
repo=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)
sprt=${SPRT:-0,5,0.05,0.05}
tc=${TC:-10+0.1}
games=${GAMES:-20000}
concurrency=${CONCURRENCY:-$(nproc)}
openings=${OPENINGS:-$repo/data/openings}
runner=${MATCH:-$repo/build/release/orvo-match}

say() { echo "$(date -u +%H:%M:%S) $*"; }

# The tree of a side: the directory itself, or the revision exported and
# built, with the repository's six-piece bitbases (which git does not keep).
tree() { # argument
  if [ -d "$1" ]; then
    (cd "$1" && pwd)
    return
  fi
  commit=$(git -C "$repo" rev-parse --verify --quiet "$1^{commit}") || {
    echo "sprt.sh: \"$1\" is neither a directory nor a revision" >&2
    exit 2
  }
  dir=$work/$commit
  if [ ! -x "$dir/build/release/orvo" ]; then
    say "building $1 ($commit) in $dir" >&2
    rm -rf "$dir" && mkdir -p "$dir"
    git -C "$repo" archive "$commit" | tar -x -C "$dir"
    [ ! -d "$repo/data/bb/6" ] || ln -sfn "$repo/data/bb/6" "$dir/data/bb/6"
    (cd "$dir" && cmake --preset release > build.log 2>&1 &&
      cmake --build build/release --target orvo -j "$concurrency" >> build.log 2>&1) || {
      echo "sprt.sh: the build of $1 failed, see $dir/build.log" >&2
      exit 2
    }
  fi
  echo "$dir"
}

candidate=$(tree "$2")
base=$(tree "$3")
for dir in "$candidate" "$base"; do
  [ -x "$dir/build/release/orvo" ] || { echo "sprt.sh: no build/release/orvo in $dir" >&2; exit 2; }
done

# A work directory holds one test: resuming it with other sides is refused.
what="candidate $2 ($candidate), base $3 ($base), tc $tc, sprt $sprt"
if [ -f "$work/test" ]; then
  [ "$(cat "$work/test")" = "$what" ] || {
    echo "sprt.sh: $work holds another test: $(cat "$work/test")" >&2
    exit 2
  }
else
  echo "$what" > "$work/test"
fi

engine() { # name tree
  echo "name=$1,cmd=$2/build/release/orvo kiv,dir=$2,set.tt-size=${TT_SIZE:-20}${BB_SIZE:+,set.bb-size=$BB_SIZE}"
}

say "$what"
status=0
(cd "$work" && "$runner" --engine "$(engine candidate "$candidate")" --engine "$(engine base "$base")" \
  --openings "$openings" --games "$games" --tc "$tc" --sprt "$sprt" --concurrency "$concurrency" \
  --pdn "$work/games.pdn" --resume) >> "$work/match.log" || status=$?
grep '^Not played' -A 3 "$work/match.log" | tail -n 4 >&2 || true
score=$(grep '^Score of' "$work/match.log" | tail -n 1)
llr=$(grep '^SPRT (' "$work/match.log" | tail -n 1)
echo "$score"
echo "$llr"
[ "$status" -eq 0 ] || { echo "verdict: none, orvo-match failed (exit $status), see $work/match.log"; exit 2; }
case $(grep '^SPRT: H' "$work/match.log" | tail -n 1) in
  *H1*) echo "verdict: pass (H1, the candidate is stronger)"; exit 0 ;;
  *H0*) echo "verdict: fail (H0, the candidate is not stronger)"; exit 1 ;;
  *) echo "verdict: undecided after $games games at the most; raise GAMES and run again to go on"; exit 1 ;;
esac
