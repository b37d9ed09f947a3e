#!/usr/bin/env bash
# The time that the linker stamps into the DLLs, so that one commit links the same bytes anywhere.
#
#   link_time.sh write FILE             Puts the link time into FILE, leaving FILE untouched when it
#                                       holds that time already.
#   link_time.sh run FILE COMMAND...    Runs COMMAND, which writes a DLL, with the time that FILE
#                                       holds: the linker, or objcopy, which stamps what it copies.
#
# The link time is SOURCE_DATE_EPOCH when it is set, else the time of the commit checked out, else
# 0 outside a Git checkout. Every build writes it afresh, so that a DLL relinks when it changes,
# whether the build came through ./dev or straight from CMake.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

link_time() {
  if [[ -n ${SOURCE_DATE_EPOCH:-} ]]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0
  fi
}

case ${1:-} in
  write)
    (($# == 2)) || exec "$0"
    time=$(link_time)
    [[ $time =~ ^[0-9]+$ ]] || {
      echo "error: SOURCE_DATE_EPOCH must be a whole number of seconds, not \"$time\"" >&2
      exit 1
    }
    # An unchanged file keeps its age, and the DLLs their link.
    [[ -f $2 && $(<"$2") == "$time" ]] || echo "$time" >"$2"
    ;;
  run)
    (($# >= 3)) || exec "$0"
    SOURCE_DATE_EPOCH=$(<"$2") exec "${@:3}"
    ;;
  *)
    echo "Usage: link_time.sh write FILE | run FILE COMMAND..." >&2
    exit 2
    ;;
esac
