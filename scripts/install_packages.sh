#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing.
set -euo pipefail

fail() {
  printf 'error: %s\n' "$*" >&2
  exit 1
}

command -v dpkg-query >/dev/null ||
  fail "the build needs Debian 12. Run it in a Debian 12 container or virtual machine."

missing=()
for package in "$@"; do
  status=$(dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
((${#missing[@]} > 0)) || exit 0

apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get --quiet)
((EUID == 0)) || apt_get=(sudo "${apt_get[@]}")

echo "Installing ${missing[*]}"
# An unreachable third-party repository fails the update without harming the installation.
"${apt_get[@]}" update || true
"${apt_get[@]}" install --yes --no-install-recommends "${missing[@]}" ||
  fail "installation failed. As root, run: apt-get install ${missing[*]}"
