#!/bin/sh
# Runs a command on a virtual X display of its own. The server picks a free
# display number itself and reports it (-displayfd), so tests that start
# their own servers at the same time never race for one number.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1600x1000x24 3>"$work/number" >/dev/null 2>&1 &
server=$!
number=""
tries=0
while [ -z "$number" ]; do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "with-xvfb: the X server did not start" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
        echo "with-xvfb: the X server gave no display number in 30 s" >&2
        kill "$server" 2>/dev/null || true
        exit 1
    fi
    sleep 0.1
    number=$(head -n 1 "$work/number" 2>/dev/null || true)
done
status=0
DISPLAY=":$number" "$@" || status=$?
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
exit "$status"
