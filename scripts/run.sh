#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts Morvane inside a working folder
# (default ~/Morvane) that holds icons/, the knowledge-base jars and the projects folders.
#   scripts/run.sh [--workdir DIR]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

workdir=${MORVANE_WORKDIR:-$HOME/Morvane}
while [ $# -gt 0 ]; do
    case "$1" in
        --workdir) workdir=$2; shift 2 ;;
        --workdir=*) workdir=${1#*=}; shift ;;
        -h|--help) sed -n '2,4p' "$0"; exit 0 ;;
        *) echo "run.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
    esac
done

install_missing_packages
build_morvane

workdir=$(mkdir -p "$workdir" && cd "$workdir" && pwd)
case "$workdir/" in
    "$MORVANE_BUILD"/*) echo "run.sh: the working folder must not lie inside $MORVANE_BUILD" >&2; exit 2 ;;
esac
mkdir -p "$workdir/icons"
cp -f "$MORVANE_BUILD"/icons/*.png "$workdir/icons/"
# The knowledge-base tools are looked for in the folder that holds the projects folders.
for jar in AddToRepository.jar AskToRepository.jar; do
    if [ -f "$MORVANE_BUILD/$jar" ]; then
        cp -f "$MORVANE_BUILD/$jar" "$workdir/"
    else
        echo "run.sh: $MORVANE_BUILD/$jar was not built; the knowledge base will not work" >&2
    fi
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display to open a window on; start it on a virtual one with: xvfb-run -a $0 $*" >&2
    exit 1
fi

cd "$workdir"
exec "$MORVANE_BUILD/morvane"
