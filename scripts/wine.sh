#!/usr/bin/env bash
# Runs Wine in the project's own prefixes, under build/, never in the user's.
#
#   wine.sh start                 Creates the prefixes if need be, and starts their servers and the
#                                 display of the one that has a display.
#   wine.sh run PROGRAM [ARG...]  Runs a Windows program: in build/wine, or in build/wine-display
#                                 under on-display.
#   wine.sh on-display COMMAND... Runs a Linux command whose Windows programs are to find a graphics
#                                 adapter: on the virtual display, in the prefix that has it.
#   wine.sh stop                  Ends the servers, every process of the prefixes, and the display.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
# A crash must end the process rather than open Wine's debugger, and a new prefix must neither ask
# for .NET and a browser engine nor add menu entries to the user's desktop.
export WINEDLLOVERRIDES='winedbg.exe,winemenubuilder.exe,mscoree,mshtml=d'
# Wine converts file names with the character set of the locale.
export LC_ALL=C.UTF-8

# A process lists graphics adapters only where Wine's desktop process has a display, and the
# desktop of a prefix takes the display of whichever process first needs it, and goes when that
# process ends. So the programs that need an adapter run in a prefix of their own, booted on a
# virtual display (never the user's) that lives as long as its server, and every other program
# runs in a prefix that never has one, where the probe finds no adapter whichever test runs first. The display file holds the display's
# name and the process id of its server.
plain_prefix=$root/build/wine
display_prefix=$root/build/wine-display
display_file=$root/build/wine.display
export XAUTHORITY=$root/build/wine.xauthority
if [[ ${TALLYHOLD_WINE_ON_DISPLAY:-} == 1 ]]; then
  export WINEPREFIX=$display_prefix
else
  export WINEPREFIX=$plain_prefix
fi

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

# stop_server PREFIX
stop_server() {
  [[ -d $1 ]] || return 0
  WINEPREFIX=$1 wineserver --kill || true # It fails when no server runs.
  WINEPREFIX=$1 wineserver --wait
}

# boot PREFIX DISPLAY: creates the prefix if need be, and starts its server and services.
#
# The first program of a new server boots the prefix itself, creating or updating it, and runs only
# once that is done, so the program run here does nothing else. A wineboot of our own would start a
# second service manager beside the first: the two then take turns answering, a service that one
# starts reports to the other, and each start of a service (such as the one that COM waits for, at
# every start of the desktop) fails only after a time-out.
boot() {
  [[ -d $1 ]] || echo "Creating the Wine prefix $(basename "$1")"
  mkdir -p "$1"
  { WINEPREFIX=$1 wineserver --persistent && WINEPREFIX=$1 DISPLAY=$2 wine cmd /c exit; } \
    </dev/null >>"$log" 2>&1
}

stop() {
  stop_server "$plain_prefix"
  stop_server "$display_prefix"
  stop_display
}

case ${1:-} in
  start)
    stop
    # Wine's services inherit the streams of the program that starts them. Were that a test, CTest
    # would wait for them to close its pipes.
    log=$root/build/wine.log
    : >"$log"
    start_display || {
      echo "error: the virtual display did not start. See $log." >&2
      exit 1
    }
    read -r display _ <"$display_file"
    boot "$plain_prefix" "" && boot "$display_prefix" "$display" || {
      echo "error: Wine did not start. See $log, or remove build/wine* and try again." >&2
      exit 1
    }
    ;;
  run)
    exec wine "${@:2}"
    ;;
  on-display)
    [[ -f $display_file ]] || {
      echo "error: the display of $display_prefix is not started: run $0 start" >&2
      exit 1
    }
    read -r DISPLAY _ <"$display_file"
    export DISPLAY TALLYHOLD_WINE_ON_DISPLAY=1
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
