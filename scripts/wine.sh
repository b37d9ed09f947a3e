#!/usr/bin/env bash
# Runs Wine in the project's own prefix, build/wine, never in the user's.
#
#   wine.sh start                 Creates the prefix if need be, and starts Wine's server.
#   wine.sh run PROGRAM [ARG...]  Runs a Windows program.
#   wine.sh stop                  Ends the server and every process of the prefix.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=$root/build/wine
export WINEDEBUG=${WINEDEBUG:--all}
# A crash must end the process rather than open Wine's debugger, and a new prefix must neither ask
# for .NET and a browser engine nor add menu entries to the user's desktop.
export WINEDLLOVERRIDES='winedbg.exe,winemenubuilder.exe,mscoree,mshtml=d'
# Wine converts file names with the character set of the locale.
export LC_ALL=C.UTF-8

stop() {
  [[ -d $WINEPREFIX ]] || return 0
  wineserver --kill || true # It fails when no server runs.
  wineserver --wait
}

case ${1:-} in
  start)
    stop
    [[ -d $WINEPREFIX ]] || echo "Creating the Wine prefix"
    mkdir -p "$WINEPREFIX"
    # Wine's services inherit the streams of the program that starts them. Were that a test, CTest
    # would wait for them to close its pipes.
    log=$root/build/wine.log
    { wineserver --persistent && DISPLAY= wine wineboot --init; } </dev/null >"$log" 2>&1 || {
      echo "error: Wine did not start. See $log, or remove $WINEPREFIX and try again." >&2
      exit 1
    }
    ;;
  run)
    exec wine "${@:2}"
    ;;
  stop)
    stop
    ;;
  *)
    echo "Usage: wine.sh start | run PROGRAM [ARG...] | stop" >&2
    exit 2
    ;;
esac
