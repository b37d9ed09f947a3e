#!/usr/bin/env bash
# Unpacks the upstream sources of the dependencies into DIRECTORY, unless they are there already.
#
# They are the unpatched tarballs of Debian's source packages, fetched with an apt configuration of
# our own, so that the machine's package lists are not touched and no privilege is needed.
set -euo pipefail

readonly directory=${1:?Usage: fetch_dependencies.sh DIRECTORY}
readonly suite=trixie
readonly keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# Source package, upstream version, SHA-256 of the upstream tarball.
readonly pins="\
abseil 20240722.0 df6d1f5ef540725f3851201176a60486aab332410788465c9877910bb471c34a
benchmark 1.9.1 32131c08ee31eeff2c8968d7e874f3cb648034377dfc32a4c377fa8796d84981
farmhash 0~git20190513.0d859a8 e2fc97337d22a598d1b35697c20a9a9c638abccff2793e2cab12d01eec5bc496
googletest 1.16.0 2f54382b5d13d6cd0be2afc524f1e510d37f8ba78c2d439c5bea64ef37e30d01
icu 76.1 dfacb46bfe4747410472ce3e1144bf28a102feeaa4e3875bac9b4c6cf30f4f3e
protobuf 3.21.12 930c2c3b5ecc6c9c12615cf5ad93f1cd6e12d0aba862b572e076259970ac3a53"

fail() {
  printf 'error: %s\n' "$*" >&2
  exit 1
}

machine_mirror() {
  # Left to itself, apt lists only the sources whose indexes have been downloaded.
  apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' |
    awk -v release="$(. /etc/os-release && echo "$VERSION_CODENAME")" \
      '$2 == release && !found++ { print $1 }'
}

private_apt_get() {
  apt-get --quiet -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=- \
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" \
    -o APT::Sandbox::User="$(id --user --name)" "$@" </dev/null
}

prepare_apt() {
  local mirror=${DEBIAN_MIRROR:-$(machine_mirror)}
  [[ -n $mirror ]] || fail "apt's sources name no Debian mirror. Set DEBIAN_MIRROR to one."
  work=$(mktemp --directory --tmpdir="$directory")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  echo "deb-src [signed-by=$keyring] $mirror $suite main" >"$work/sources.list"
  private_apt_get update --error-on=any ||
    fail "cannot list $suite on $mirror. Update debian-archive-keyring, or set DEBIAN_MIRROR."
}

# fetch PACKAGE VERSION SHA256
fetch() {
  [[ -v work ]] || prepare_apt
  (cd "$work" && private_apt_get source --download-only --tar-only "$1") ||
    fail "cannot download $1. Check the network, or set DEBIAN_MIRROR."
  local tarball=("$work/$1_$2".orig.tar.?z)
  sha256sum --check --status <<<"$3  ${tarball[0]}" ||
    fail "$suite no longer has $1 $2 as pinned. Review its current version and update $0."
  mkdir "$work/$1"
  tar --extract --no-same-owner --strip-components=1 --file="${tarball[0]}" --directory="$work/$1"
  echo "$3" >"$work/$1/.sha256"
  rm -rf "${directory:?}/$1"
  mv "$work/$1" "$directory/$1"
}

mkdir -p "$directory"
exec {lock}>"$directory/.lock"
flock "$lock"

while read -r package version sha256; do
  grep --quiet --no-messages --line-regexp "$sha256" "$directory/$package/.sha256" ||
    fetch "$package" "$version" "$sha256"
done <<<"$pins"
