#!/usr/bin/env bash
# Builds the release of the current version into dist/: a fully static program for linux/amd64 and
# linux/arm64 with a minimal libcurl (built from Debian's own curl source: OpenSSL, zlib and
# c-ares, nothing else) linked in, a tarball of each with the manual pages, the completion scripts
# and the README, SHA256SUMS, and release.json, the console's release manifest of the two bare
# programs. Installs what it needs with apt-get, as scripts/setup.sh does (as root).
#
# Usage: scripts/release.sh [--packages-only | --libcurl-only]
# Environment:
#   OXLEN_RELEASE_CACHE   where libcurl builds are kept, keyed by curl's source version and the
#                         options (default ${XDG_CACHE_HOME:-~/.cache}/oxlen-console-release);
#                         a second run only relinks the programs
#   OXLEN_RELEASE_ARCHES  the architectures to build (default "amd64 arm64"; amd64 is always
#                         among them: its program writes the pages and completion scripts)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

arches=(${OXLEN_RELEASE_ARCHES:-amd64 arm64})
[[ ${arches[0]} == amd64 ]] || { echo "release: OXLEN_RELEASE_ARCHES must start with amd64" >&2; exit 1; }
cache=${OXLEN_RELEASE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oxlen-console-release}
jobs=$(nproc)
log() { echo "release: $*"; }
die() { echo "release: $*" >&2; exit 1; }
# Seconds since the script started, for the stage lines.
stage() { log "$1 ($SECONDS s)"; }

triplet() {
  case $1 in
    amd64) echo x86_64-linux-gnu ;;
    arm64) echo aarch64-linux-gnu ;;
    *) die "no release build for architecture $1" ;;
  esac
}

# --- what the build needs ---------------------------------------------------------------------

# Other apt-get runs on this machine may hold dpkg's lock for a while: wait rather than fail.
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

install_packages() {
  scripts/setup.sh --packages-only
  local want=(autoconf automake libtool make patch dpkg-dev binutils libc-ares-dev zlib1g-dev
    libssl-dev libyaml-cpp-dev mandoc)
  local arch
  for arch in "${arches[@]}"; do
    [[ $arch == amd64 ]] && continue
    local multi
    multi=$(triplet "$arch")
    # Only Multi-Arch: same packages go beside the amd64 ones; libyaml-cpp-dev is not (its arm64
    # package would replace the amd64 one), see yaml_cpp.
    want+=("crossbuild-essential-$arch" qemu-user-static "libssl-dev:$arch" "zlib1g-dev:$arch"
      "libc-ares-dev:$arch")
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      [[ $(id -u) -eq 0 ]] || die "run as root to add the $arch architecture (dpkg --add-architecture $arch)"
      log "adding the $arch architecture to dpkg (for the $multi libraries)"
      dpkg --add-architecture "$arch"
      apt_get update -qq
    fi
  done
  local missing=() p
  for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  [[ $(id -u) -eq 0 ]] || die "missing Debian packages: ${missing[*]} (run as root, or apt-get install them)"
  log "installing ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq "${missing[@]}" >/dev/null
}

# --- libcurl ----------------------------------------------------------------------------------

# Only what the transport uses: HTTP and HTTPS over OpenSSL, gzip answers, and c-ares for names
# (glibc's resolver would load the host's NSS modules into a static program). The trust store's
# compiled-in default is Debian's; the program probes the other distributions' layouts itself.
curl_options=(--disable-shared --enable-static --with-openssl --with-zlib --enable-ares
  --with-ca-bundle=/etc/ssl/certs/ca-certificates.crt --with-ca-path=/etc/ssl/certs
  --without-ca-fallback --disable-ldap --disable-ldaps --without-librtmp --without-libssh2
  --without-libssh --without-libidn2 --without-libpsl --without-brotli --without-zstd
  --without-nghttp2 --without-nghttp3 --without-ngtcp2 --without-quiche --without-gssapi
  --without-libgsasl --disable-dict --disable-file --disable-ftp --disable-gopher --disable-imap
  --disable-mqtt --disable-pop3 --disable-rtsp --disable-smb --disable-smtp --disable-telnet
  --disable-tftp --disable-manual --disable-netrc --disable-ntlm --disable-ntlm-wb
  --disable-unix-sockets --disable-dependency-tracking)
# Debian's patches that rename the library for its other TLS flavours; undone, last first.
curl_unpatch=(99_nss.patch 90_gnutls.patch)

# The curl source version is that of the libcurl this machine runs (libcurl4-openssl-dev, which
# setup.sh installs): the release gets the same fixes as the system.
curl_version() { dpkg-query -W -f='${source:Version}' libcurl4-openssl-dev; }

# The cache key: the source version and a digest of everything that shapes the library.
curl_key() {
  local arch=$1 compiler
  compiler=$("$(triplet "$arch")-gcc" --version | head -1)
  printf '%s\n' "$arch" "$compiler" "${curl_options[@]}" "${curl_unpatch[@]}" |
    sha256sum | cut -c1-16
}

# Debian's curl source, unpacked and patched once per version under the cache. apt-get runs with
# a private sources list (deb-src of the system's own archives) and private lists: nothing under
# /etc/apt changes.
curl_source() {
  local version=$1 dir=$cache/src/curl-$1
  if [[ ! -f $dir/.ready ]]; then
    local tmp=$cache/src/tmp.$$ apt
    rm -rf "$cache"/src/tmp.*  # what a stopped run left (runs hold the cache's lock)
    mkdir -p "$tmp/sources" "$tmp/lists/partial" "$tmp/get"
    # Debian's archives as the system names them, in either format, with their sources too.
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      sed 's/^Types:.*/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources \
        >"$tmp/sources/debian.sources"
    fi
    if [[ -f /etc/apt/sources.list ]]; then
      sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$tmp/sources.list"
    fi
    [[ -s $tmp/sources/debian.sources || -s $tmp/sources.list ]] ||
      die "no Debian archive in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"
    touch "$tmp/sources.list"
    apt=(-o "Dir::Etc::SourceParts=$tmp/sources" -o "Dir::Etc::SourceList=$tmp/sources.list"
      -o "Dir::State::Lists=$tmp/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
    log "fetching Debian's curl $version source" >&2
    apt-get "${apt[@]}" update -qq >&2
    (cd "$tmp/get" && apt-get "${apt[@]}" source -qq "curl=$version" >&2) ||
      die "cannot fetch the source of curl $version (apt-get source curl=$version)"
    local src
    src=$(find "$tmp/get" -mindepth 1 -maxdepth 1 -type d -name 'curl-*')
    local p
    for p in "${curl_unpatch[@]}"; do
      patch -R -p1 -s -d "$src" <"$src/debian/patches/$p" >&2
    done
    (cd "$src" && autoreconf -fi >/dev/null 2>&1) || die "autoreconf of curl $version failed"
    rm -rf "$dir"
    mv "$src" "$dir"
    rm -rf "$tmp"
    touch "$dir/.ready"
  fi
  echo "$dir"
}

# One run at a time uses the cache (another may be building what this one needs).
lock_cache() {
  mkdir -p "$cache"
  exec {cache_lock}>"$cache/.lock"
  flock "$cache_lock"
}

# Builds (once) the static libcurl for one architecture and prints its prefix.
libcurl() {
  local arch=$1 version key multi
  version=$(curl_version)
  key=$(curl_key "$arch")
  multi=$(triplet "$arch")
  local prefix=$cache/libcurl/$version-$key/$arch
  if [[ -f $prefix/.ready ]]; then
    log "libcurl $version for $arch: cached in $prefix" >&2
    echo "$prefix"
    return
  fi
  local src
  src=$(curl_source "$version")
  local work=$cache/libcurl/tmp.$arch.$$
  rm -rf "$cache"/libcurl/tmp."$arch".*  # what a stopped build left (runs hold the cache's lock)
  mkdir -p "$work/build"
  log "building libcurl $version for $arch (a few minutes)" >&2
  local host=()
  [[ $arch == amd64 ]] || host=(--host="$multi")
  (
    cd "$work/build"
    export CC=$multi-gcc PKG_CONFIG_LIBDIR=/usr/lib/$multi/pkgconfig:/usr/share/pkgconfig
    "$src/configure" --prefix="$prefix" "${host[@]}" "${curl_options[@]}" >configure.log 2>&1 ||
      { tail -40 configure.log >&2; exit 1; }
    make -C lib -j"$jobs" >make.log 2>&1 || { tail -40 make.log >&2; exit 1; }
    rm -rf "$prefix"
    make -C lib install >/dev/null && make -C include install >/dev/null &&
      make install-pkgconfigDATA install-binSCRIPTS >/dev/null
  ) || die "the libcurl build for $arch failed (log above)"
  rm -rf "$work"
  touch "$prefix/.ready"
  # Builds of older versions or options for this architecture are not used again.
  local old
  for old in "$cache"/libcurl/*/"$arch"; do
    [[ $old == "$prefix" ]] || rm -rf "$(dirname "$old")"
  done
  echo "$prefix"
}

# The static yaml-cpp for an architecture: the system's for amd64; for another, the library of
# Debian's package of the same version, unpacked under the cache rather than installed.
yaml_cpp() {
  local arch=$1 multi
  multi=$(triplet "$arch")
  if [[ $arch == amd64 ]]; then
    echo "/usr/lib/$multi/libyaml-cpp.a"
    return
  fi
  local version dir
  version=$(dpkg-query -W -f='${Version}' libyaml-cpp-dev)
  dir=$cache/deb/libyaml-cpp-dev_${version}_$arch
  if [[ ! -f $dir/.ready ]]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get download -qq -o APT::Sandbox::User=root "libyaml-cpp-dev:$arch=$version") >&2 ||
      die "cannot download libyaml-cpp-dev:$arch=$version"
    dpkg-deb -x "$dir"/*.deb "$dir"
    touch "$dir/.ready"
  fi
  echo "$dir/usr/lib/$multi/libyaml-cpp.a"
}

# --- the programs -----------------------------------------------------------------------------

# Configures (once) and builds the static programs of one architecture in build-release/ARCH.
build_programs() {
  local arch=$1 prefix=$2 dir=build-release/$1
  local args=(-DOXLEN_STATIC_CURL="$prefix" -DCMAKE_BUILD_TYPE=Release
    -DYAML_CPP_STATIC="$(yaml_cpp "$arch")")
  command -v ccache >/dev/null && args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  [[ $arch == amd64 ]] || args+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake")
  cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
  # The pages and the completion scripts come from the build machine's own program; the
  # next-version program serves the release tests' upgrade.
  local targets=(oxlen-console)
  [[ $arch == amd64 ]] && targets+=(oxlen-console-next man_pages completion_scripts)
  # glibc's link-time notes about its functions that load NSS modules (c-ares, OpenSSL) are left
  # out of the log shown on failure: the program never calls those paths.
  ninja -C "$dir" "${targets[@]}" >"$dir/release-build.log" 2>&1 || {
    grep -v -e "in statically linked applications requires" -e ": in function \`" \
      "$dir/release-build.log" | tail -40 >&2
    die "the build for $arch failed (log above, whole in $dir/release-build.log)"
  }
}

# The tarball of one architecture: the program, its manual pages and completion scripts where a
# prefix keeps them, and the README; owners, times and order fixed, so the same tree gives the
# same bytes.
package() {
  local arch=$1 name=oxlen-console_${version}_linux_$1 pages=build-release/amd64
  local stage=build-release/stage/$name
  rm -rf "$stage"
  mkdir -p "$stage/bin" "$stage/share/man/man1" "$stage/share/bash-completion/completions" \
    "$stage/share/zsh/site-functions" "$stage/share/fish/vendor_completions.d"
  install -m 0755 "dist/$name" "$stage/bin/oxlen-console"
  install -m 0644 "$pages"/man/man1/*.1.gz "$stage/share/man/man1/"
  install -m 0644 "$pages/completion/oxlen-console.bash" \
    "$stage/share/bash-completion/completions/oxlen-console"
  install -m 0644 "$pages/completion/oxlen-console.zsh" "$stage/share/zsh/site-functions/_oxlen-console"
  install -m 0644 "$pages/completion/oxlen-console.fish" \
    "$stage/share/fish/vendor_completions.d/oxlen-console.fish"
  install -m 0644 README.md "$stage/README.md"
  find "$stage" -type d -exec chmod 0755 {} +
  tar -C build-release/stage --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" --format=gnu -cf - "$name" | gzip -9n >"dist/$name.tar.gz"
}

# release.json: the console's release manifest of the bare programs. The url is where the
# stand-in console serves each (oxlen-console-dev --release-file dist/release.json).
manifest() {
  local published sep= arch file
  published=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)
  printf '{\n  "version": "v%s",\n  "publishedAt": "%s",\n  "releaseUrl": "/releases/v%s",\n  "assets": [' \
    "$version" "$published" "$version"
  for arch in "${arches[@]}"; do
    file=oxlen-console_${version}_linux_$arch
    printf '%s\n    {"os": "linux", "arch": "%s", "filename": "%s", "sha256": "%s", "size": %s, "url": "/api/v1/cli/download/linux-%s"}' \
      "$sep" "$arch" "$file" "$(sha256sum "dist/$file" | cut -d' ' -f1)" "$(stat -c %s "dist/$file")" "$arch"
    sep=,
  done
  printf '\n  ]\n}\n'
}

# Builds (once) the libcurl of every architecture and sets prefixes to their prefixes. The builds
# run side by side: most of a build is curl's configure script, which keeps one core busy. The
# source is fetched first, once, for both.
all_libcurl() {
  lock_cache
  curl_source "$(curl_version)" >/dev/null
  local builds=() i arch
  prefix_files=$(mktemp -d)  # global: the exit trap reads it after the function returned
  trap 'rm -rf "$prefix_files"' EXIT
  for arch in "${arches[@]}"; do
    libcurl "$arch" >"$prefix_files/$arch" &
    builds+=($!)
  done
  prefixes=()
  for i in "${!arches[@]}"; do
    wait "${builds[$i]}" || die "no libcurl for ${arches[$i]}"
    prefixes+=("$(cat "$prefix_files/${arches[$i]}")")
    stage "libcurl for ${arches[$i]} ready"
  done
}

case ${1:-} in
  --packages-only)
    install_packages
    exit 0
    ;;
  --libcurl-only)
    install_packages
    all_libcurl
    exit 0
    ;;
  "") ;;
  *) die "usage: scripts/release.sh [--packages-only | --libcurl-only]" ;;
esac

install_packages
stage "packages ready"
version=$(sed -n 's/^project(oxlen_console VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ -n $version ]] || die "no project version in CMakeLists.txt"
# The release's date is its changelog entry's: archives and pages carry it, not the build day.
SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*  //p' packaging/changelog.in | head -1)" +%s)
export SOURCE_DATE_EPOCH

all_libcurl

rm -rf dist
mkdir dist
for i in "${!arches[@]}"; do
  arch=${arches[$i]}
  build_programs "$arch" "${prefixes[$i]}"
  "$(triplet "$arch")-strip" -o "dist/oxlen-console_${version}_linux_$arch" \
    "build-release/$arch/oxlen-console"
  stage "program for $arch built"
done
for arch in "${arches[@]}"; do package "$arch"; done
manifest >dist/release.json
(cd dist && sha256sum oxlen-console_* >SHA256SUMS)
stage "dist/ written"
ls -l dist
