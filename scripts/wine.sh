#!/usr/bin/env bash
# Runs Wine in the project's own prefix, build/wine, never in the user's.
#
#   wine.sh start                 Creates the prefix if need be, and starts Wine's server and the
#                                 prefix's display.
#   wine.sh run PROGRAM [ARG...]  Runs a Windows program.
#   wine.sh on-display COMMAND... Runs a Linux command on the prefix's display, where a Windows
#                                 program that it runs finds a graphics adapter.
#   wine.sh stop                  Ends the server, every process of the prefix, and the display.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=$root/build/wine
export WINEDEBUG=${WINEDEBUG:--all}
# A crash must end the process rather than open Wine's debugger, and a new prefix must neither ask
# for .NET and a browser engine nor add menu entries to the user's desktop.
export WINEDLLOVERRIDES='winedbg.exe,winemenubuilder.exe,mscoree,mshtml=d'
# Wine converts file names with the character set of the locale.
export LC_ALL=C.UTF-8

# A process lists graphics adapters only on a display. A virtual one serves the programs that need
# it, never the user's, and the others run on none. It lives as long as Wine's server: Wine's
# desktop process takes the display of whichever process first needs it, and when that display
# ends, the desktop ends with it and the processes after it wait for a new one. The file holds the
# display's name and the process id of its server.
display_file=$root/build/wine.display
export XAUTHORITY=$root/build/wine.xauthority

start_display() {
  # A cookie that fits any display number, since the server picks a free one itself.
  local cookie
  cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
  (umask 077 && : >"$XAUTHORITY")
  # Fields: the family (any), the address and the display number (both empty), and the cookie.
  echo "ffff 0000 0000 0012 $(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n') 0010 $cookie" |
    xauth -q -f "$XAUTHORITY" nmerge -
  local ready=$root/build/wine.display.ready
  rm -f "$ready"
  mkfifo "$ready"
  Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 640x480x24 3>"$ready" \
    </dev/null >>"$log" 2>&1 &
  local server=$! number=
  read -r number <"$ready" || true
  rm -f "$ready"
  [[ -n $number ]] || return 1
  echo ":$number $server" >"$display_file"
}

stop_display() {
  [[ -f $display_file ]] || return 0
  local name server
  read -r name server <"$display_file"
  rm -f "$display_file"
  # Only the server that start_display started, should its process id have gone to another.
  [[ $(ps -o comm= -p "$server" || true) == Xvfb ]] && kill "$server"
  return 0
}

stop() {
  if [[ -d $WINEPREFIX ]]; then
    wineserver --kill || true # It fails when no server runs.
    wineserver --wait
  fi
  stop_display
}

case ${1:-} in
  start)
    stop
    [[ -d $WINEPREFIX ]] || echo "Creating the Wine prefix"
    mkdir -p "$WINEPREFIX"
    # Wine's services inherit the streams of the program that starts them. Were that a test, CTest
    # would wait for them to close its pipes.
    log=$root/build/wine.log
    : >"$log"
    start_display || {
      echo "error: the virtual display did not start. See $log." >&2
      exit 1
    }
    { wineserver --persistent && DISPLAY= wine wineboot --init; } </dev/null >>"$log" 2>&1 || {
      echo "error: Wine did not start. See $log, or remove $WINEPREFIX and try again." >&2
      exit 1
    }
    ;;
  run)
    exec wine "${@:2}"
    ;;
  on-display)
    [[ -f $display_file ]] || {
      echo "error: the display of $WINEPREFIX is not started: run $0 start" >&2
      exit 1
    }
    read -r DISPLAY _ <"$display_file"
    export DISPLAY
    exec "${@:2}"
    ;;
  stop)
    stop
    ;;
  *)
    echo "Usage: wine.sh start | run PROGRAM [ARG...] | on-display COMMAND... | stop" >&2
    exit 2
    ;;
esac
