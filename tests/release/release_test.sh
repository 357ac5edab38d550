#!/usr/bin/env bash
# The release as users get it (scripts/release.sh's dist/):
#   artifacts   both programs fully static and of their machine, SHA256SUMS, release.json, the
#               tarballs' contents, their manual pages clean under mandoc's lint;
#   empty root  the amd64 program through the end-to-end tour (tests/e2e/e2e.sh) over http and
#               over https under the name localhost, and through the built-program tests,
#               while it runs in a root that holds only the program, a throwaway CA as the
#               certificate store, /etc/hosts and /etc/resolv.conf (and /proc for upgrade), against
#               the stand-in console outside it;
#   hostile     the tour over https in such a root whose nsswitch.conf asks for myhostname and
#               whose openssl.cnf activates the legacy provider and a provider module that ends
#               any process loading it, with the host libraries that glibc's resolver and
#               OpenSSL would load;
#   upgrade     a program of another version, in the empty root, upgrades from the stand-in's
#               release.json to the released amd64 program, which then runs;
#   arm64       the arm64 program under qemu-user: version, llms, sign-in, domain list, and
#               upgrade --force picking the arm64 asset;
#   bullseye    the amd64 program lists domains over https in a Debian 11 root
#               (debootstrap --variant=minbase with libnss-myhostname, cached beside the libcurl
#               builds) and fails cleanly on a name that only glibc's myhostname module knows.
# Usage: tests/release/release_test.sh DIST BUILD RELEASE-BUILD
#   BUILD is the normal build (the stand-in console, test_built_program); RELEASE-BUILD is
#   build-release/amd64 (oxlen-console-next: the program under another version, also static).
# Runs as root (chroot, mount namespace). Prints each part's result and time; exits 1 when a
# part failed.
set -euo pipefail

if (($# != 3)); then
  echo "usage: $0 DIST BUILD RELEASE-BUILD" >&2
  exit 2
fi
[[ $(id -u) -eq 0 ]] || { echo "release_test: needs root (chroot)" >&2; exit 2; }
# Mounts made here (/proc in the roots, the Debian 11 root's binds) stay in a mount namespace of
# this run and vanish with it.
if [[ -z ${OXLEN_RELEASE_TEST_NS:-} ]]; then
  OXLEN_RELEASE_TEST_NS=1 exec unshare --mount --propagation private "$0" "$@"
fi

src=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1")
build=$(realpath "$2")
release_build=$(realpath "$3")
version=$(sed -n 's/^project(oxlen_console VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
amd64=$dist/oxlen-console_${version}_linux_amd64
arm64=$dist/oxlen-console_${version}_linux_arm64
next=$release_build/oxlen-console-next
dev=$build/devconsole/oxlen-console-dev
cache=${OXLEN_RELEASE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oxlen-console-release}
for f in "$amd64" "$arm64" "$next" "$dev" "$build/tests/e2e/test_built_program"; do
  [[ -x $f ]] || { echo "release_test: missing $f" >&2; exit 2; }
done
for tool in debootstrap qemu-aarch64-static mandoc openssl readelf; do
  if ! command -v $tool >/dev/null; then
    echo "release_test: needs $tool (scripts/release.sh --packages-only; apt-get install debootstrap)" >&2
    exit 2
  fi
done

base=$(mktemp -d "${TMPDIR:-/tmp}/oxlen-release-test.XXXXXX")
server_pid=
cleanup() {
  if [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null; then wait "$server_pid" || true; fi
  wait || true  # the Debian 11 root, when a part failed before it was made
  # The roots' /proc first, so that removing them never walks into it.
  grep -o " $base/[^ ]*" /proc/self/mounts | sort -r | while read -r m; do umount -l "$m"; done
  rm -rf "$base"
}
trap cleanup EXIT
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY SSL_CERT_FILE SSL_CERT_DIR
export NO_PROXY=127.0.0.1,localhost,::1 no_proxy=127.0.0.1,localhost,::1

# ---- parts and checks -----------------------------------------------------------------------------

failed_parts=()
results=()
# part NAME FUNCTION: runs FUNCTION in a subshell, timed; a failed check or command fails it.
part() {
  local start=$SECONDS rc=0
  echo "== $1"
  ("$2") || rc=$?
  local took=$((SECONDS - start))
  if ((rc == 0)); then
    results+=("PASS  $1 (${took} s)")
  else
    results+=("FAIL  $1 (${took} s)")
    failed_parts+=("$1")
  fi
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# check WHAT EXPECTED ACTUAL
check() { [[ $2 == "$3" ]] || fail "$1: expected $(printf %q "$2"), got $(printf %q "$3")"; }
# contains WHAT NEEDLE HAYSTACK
contains() { [[ $3 == *"$2"* ]] || fail "$1: $(printf %q "$2") not in: $3"; }

# ---- fixtures -----------------------------------------------------------------------------------

# A throwaway authority and a certificate it signed for localhost (and 127.0.0.1).
ca=$base/ca
mkdir "$ca"
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $key -days 2 -subj /CN=oxlen-release-test-ca -keyout "$ca/ca.key" \
  -out "$ca/ca.pem" 2>/dev/null
openssl req -x509 $key -days 1 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -CA "$ca/ca.pem" -CAkey "$ca/ca.key" \
  -keyout "$ca/key.pem" -out "$ca/cert.pem" 2>/dev/null
# The stand-in console over https, as e2e.sh starts it (it adds its own flags).
dev_https=$base/oxlen-console-dev-https
printf '#!/bin/sh\nexec %q --tls-cert %q --tls-key %q "$@"\n' "$dev" "$ca/cert.pem" "$ca/key.pem" \
  >"$dev_https"
chmod +x "$dev_https"

# make_root DIR: a root holding the release programs, the throwaway CA as Debian's store (bundle
# and hashed name), /etc/hosts, /etc/resolv.conf, /tmp and /proc. DIR's own path inside it
# leads back to its top, so that a path under DIR means the same inside the root and outside
# (the tour's temporary files, which the programs inside and the tests outside both use).
make_root() {
  local r=$1
  mkdir -p "$r/etc/ssl/certs" "$r/tmp" "$r/proc" "$r$(dirname "$r")"
  chmod 1777 "$r/tmp"
  ln -s / "$r$r"
  install -m 0755 "$amd64" "$r/oxlen-console"
  install -m 0755 "$next" "$r/oxlen-console-next"
  install -m 0644 "$ca/ca.pem" "$r/etc/ssl/certs/ca-certificates.crt"
  ln -s ca-certificates.crt "$r/etc/ssl/certs/$(openssl x509 -hash -noout -in "$ca/ca.pem").0"
  printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$r/etc/hosts"
  printf 'nameserver 127.0.0.1\n' >"$r/etc/resolv.conf"
  mount -t proc proc "$r/proc"
}

# A script that runs its arguments inside root DIR (for tests that take one program path).
launcher() {
  printf '#!/bin/sh\nexec /usr/sbin/chroot %q %q "$@"\n' "$1" "$1/oxlen-console" >"$2"
  chmod +x "$2"
}

# start_dev URL_VAR FLAGS...: starts the stand-in console on a free port; sets URL_VAR.
start_dev() {
  local var=$1 out
  out=$(mktemp "$base/dev.out.XXXXXX")
  shift
  "$@" --listen 127.0.0.1:0 --auto-approve 1 --ready-after 0 >"$out" 2>"$base/dev.err" &
  server_pid=$!
  until [[ -s $out ]] || ! kill -0 "$server_pid" 2>/dev/null; do sleep 0.1; done
  local line
  read -r line <"$out" || true
  [[ $line == "listening on "* ]] || fail "the stand-in console did not start: $(cat "$base/dev.err")"
  printf -v "$var" '%s' "${line#listening on }"
}
stop_dev() {
  kill "$server_pid" && wait "$server_pid" || true
  server_pid=
}

# ---- the parts ----------------------------------------------------------------------------------

artifacts() {
  local f
  for f in "$amd64" "$arm64"; do
    local elf
    elf=$(readelf -l -d -W "$f")
    [[ $elf != *INTERP* && $elf != *"(NEEDED)"* ]] || fail "$f is not fully static"
  done
  contains "amd64 machine" "X86-64" "$(readelf -h "$amd64")"
  contains "arm64 machine" "AArch64" "$(readelf -h "$arm64")"
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
  check "SHA256SUMS names" "$(cd "$dist" && ls oxlen-console_* | sort)" \
    "$(awk '{print $2}' "$dist/SHA256SUMS" | sort)"
  local manifest
  manifest=$(tr -d ' \n' <"$dist/release.json")
  contains "manifest version" "\"version\":\"v$version\"" "$manifest"
  local arch
  for arch in amd64 arm64; do
    local file=oxlen-console_${version}_linux_$arch
    contains "manifest asset $arch" "{\"os\":\"linux\",\"arch\":\"$arch\",\"filename\":\"$file\",\"sha256\":\"$(sha256sum <"$dist/$file" | cut -d' ' -f1)\",\"size\":$(stat -c %s "$dist/$file"),\"url\":\"/api/v1/cli/download/linux-$arch\"}" "$manifest"
    local unpacked=$base/unpacked-$arch
    mkdir "$unpacked"
    tar -C "$unpacked" -xzf "$dist/$file.tar.gz"
    local top=$unpacked/$file
    cmp "$top/bin/oxlen-console" "$dist/$file" || fail "$file.tar.gz holds another program"
    local item
    for item in share/bash-completion/completions/oxlen-console \
      share/zsh/site-functions/_oxlen-console share/fish/vendor_completions.d/oxlen-console.fish \
      README.md share/man/man1/oxlen-console.1.gz; do
      [[ -s $top/$item ]] || fail "$file.tar.gz lacks $item"
    done
    check "pages in $file.tar.gz" 20 "$(ls "$top/share/man/man1" | wc -l)"
    local page
    for page in "$top"/share/man/man1/*.1.gz; do
      zcat "$page" >"${page%.gz}"
      check "mandoc -T lint ${page##*/}" "" "$(mandoc -T lint "${page%.gz}" 2>&1)"
    done
  done
}

e2e_in_root() {  # $1: the stand-in console to start
  local r=$base/root-e2e-$RANDOM
  make_root "$r"
  TMPDIR=$r/tmp OXLEN_E2E_LAUNCHER="/usr/sbin/chroot $r" \
    "$src/tests/e2e/e2e.sh" "$r/oxlen-console" "$1" "$r/oxlen-console-next"
}
e2e_http() { e2e_in_root "$dev"; }
e2e_https() { e2e_in_root "$dev_https"; }

built_program_tests() {
  local r=$base/root-built
  make_root "$r"
  launcher "$r" "$base/in-root"
  TMPDIR=$r/tmp OXLEN_TEST_PROGRAM=$base/in-root "$build/tests/e2e/test_built_program"
}

hostile() {
  local r=$base/root-hostile multi=x86_64-linux-gnu
  make_root "$r"
  # What the two traps load: glibc's NSS module for myhostname (from Debian's package, unpacked
  # and cached, not installed), OpenSSL's legacy provider, and the shared libraries under them.
  local nss=$cache/deb/libnss-myhostname
  if [[ ! -f $nss/.ready ]]; then
    rm -rf "$nss"
    mkdir -p "$nss"
    (cd "$nss" && apt-get download -qq -o APT::Sandbox::User=root libnss-myhostname) ||
      fail "cannot download libnss-myhostname"
    dpkg-deb -x "$nss"/*.deb "$nss"
    touch "$nss/.ready"
  fi
  mkdir -p "$r/usr/lib/$multi/ossl-modules" "$r/usr/lib/ssl" "$r/lib64"
  ln -s usr/lib "$r/lib"
  cp "$(find "$nss" -name 'libnss_myhostname.so.2')" "$r/usr/lib/$multi/"
  cp /usr/lib/$multi/ossl-modules/legacy.so "$r/usr/lib/$multi/ossl-modules/"
  cp /usr/lib/$multi/libc.so.6 /usr/lib/$multi/libcrypto.so.3 /usr/lib/$multi/ld-linux-x86-64.so.2 \
    "$r/usr/lib/$multi/"
  cp /lib64/ld-linux-x86-64.so.2 "$r/lib64/"
  # (libcurl answers the tour's localhost itself; a name that only myhostname knows is tried in
  # the Debian 11 root, whose older glibc makes loading the module abort a static program.)
  printf 'passwd: files\ngroup: files\nhosts: files dns myhostname\n' >"$r/etc/nsswitch.conf"
  # A provider built for another OpenSSL than the program's own crashed a program that read this
  # file; this one ends the process with status 42 as soon as it is loaded, on any host.
  printf '%s\n' '__attribute__((constructor)) static void loaded(void) {' \
    '  __asm__ volatile("mov $231, %%eax\n mov $42, %%edi\n syscall" ::: "rax", "rdi", "memory");' \
    '}' >"$base/exit42.c"
  cc -shared -fPIC -nostdlib -o "$r/usr/lib/$multi/ossl-modules/exit42.so" "$base/exit42.c"
  cat >"$r/etc/ssl/openssl.cnf" <<EOF
openssl_conf = openssl_init
[openssl_init]
providers = provider_sect
[provider_sect]
default = default_sect
legacy = legacy_sect
exit42 = exit42_sect
[default_sect]
activate = 1
[legacy_sect]
activate = 1
[exit42_sect]
module = /usr/lib/$multi/ossl-modules/exit42.so
activate = 1
EOF
  ln -s /etc/ssl/openssl.cnf "$r/usr/lib/ssl/openssl.cnf"
  TMPDIR=$r/tmp OXLEN_E2E_LAUNCHER="/usr/sbin/chroot $r" \
    "$src/tests/e2e/e2e.sh" "$r/oxlen-console" "$dev_https" "$r/oxlen-console-next"
}

upgrade_from_manifest() {
  local r=$base/root-upgrade url
  make_root "$r"
  mkdir -p "$r/tmp/bin" "$r/tmp/home"
  cp "$r/oxlen-console-next" "$r/tmp/bin/oxlen-console"
  start_dev url "$dev_https" --release-file "$dist/release.json"
  local out rc=0
  out=$(HOME=$r/tmp/home chroot "$r" "$r/tmp/bin/oxlen-console" --server "$url" upgrade 2>&1) ||
    rc=$?
  check "upgrade exit status (output: $out)" 0 "$rc"
  check "upgrade output" "Current: v0.2.1-next
Latest:  v$version
Downloading oxlen-console_${version}_linux_amd64 (linux/amd64)…

✓ Upgraded v0.2.1-next → v$version
Run \`oxlen-console version\` to confirm." "$out"
  cmp "$r/tmp/bin/oxlen-console" "$amd64" || fail "the installed program is not the released one"
  check "installed mode" 755 "$(stat -c %a "$r/tmp/bin/oxlen-console")"
  check "the new program runs" "console v$version (linux/amd64)" \
    "$(chroot "$r" "$r/tmp/bin/oxlen-console" version)"
  stop_dev
}

arm64_under_qemu() {
  local home=$base/arm64-home url
  mkdir -p "$home" "$base/arm64-bin"
  local run=(env HOME="$home" qemu-aarch64-static)
  check "version" "console v$version (linux/arm64)" "$("${run[@]}" "$arm64" version)"
  contains "llms platform" '- **Platform:** `linux/arm64`' "$("${run[@]}" "$arm64" llms)"
  start_dev url "$dev" --release-file "$dist/release.json"
  "${run[@]}" "$arm64" --server "$url" auth login >/dev/null
  "${run[@]}" "$arm64" domain deploy web --image nginx:1.27 --namespace demo >/dev/null
  local list
  list=$("${run[@]}" "$arm64" domain list)
  check "domain list header" "ID NAME" "$(head -1 <<<"$list" | awk '{print $1, $2}')"
  check "domain list row" "web" "$(sed -n 2p <<<"$list" | awk '{print $2}')"
  cp "$arm64" "$base/arm64-bin/oxlen-console"
  local out
  out=$("${run[@]}" "$base/arm64-bin/oxlen-console" upgrade --force)
  contains "upgrade picks the arm64 asset" \
    "Downloading oxlen-console_${version}_linux_arm64 (linux/arm64)…" "$out"
  cmp "$base/arm64-bin/oxlen-console" "$arm64" || fail "upgrade installed another file"
  check "the upgraded program runs" "console v$version (linux/arm64)" \
    "$("${run[@]}" "$base/arm64-bin/oxlen-console" version)"
  stop_dev
}

# Debian 11 with glibc's myhostname module, as many hosts have it; cached: debootstrap runs once
# per cache. Prints the root's path.
bullseye_root() {
  local r=$cache/debian-bullseye-minbase-myhostname-amd64
  if [[ ! -f $r/.ready ]]; then
    rm -rf "$r"
    debootstrap --variant=minbase --include=libnss-myhostname bullseye "$r" \
      http://deb.debian.org/debian >"$base/debootstrap.log" 2>&1 ||
      { tail -20 "$base/debootstrap.log" >&2; fail "debootstrap of bullseye failed"; }
    touch "$r/.ready"
  fi
  mkdir -p "$r/etc/ssl/certs" "$r/mnt/w"  # where this run's files are bound
  local f
  for f in hosts resolv.conf nsswitch.conf; do [[ -e $r/etc/$f ]] || touch "$r/etc/$f"; done
  echo "$r"
}

bullseye() {
  local r url
  r=$(cat "$base/bullseye-root")
  [[ -n $r ]] || fail "no Debian 11 root (its error is above)"
  contains "a Debian 11 root" "bullseye" "$(cat "$r/etc/os-release")"
  local w=$base/bullseye
  mkdir -p "$w/home" "$w/certs"
  install -m 0755 "$amd64" "$w/oxlen-console"
  install -m 0755 "$build/oxlen-console" "$w/oxlen-console-dynamic"
  cp "$ca/ca.pem" "$w/certs/ca-certificates.crt"
  printf '127.0.0.1\tlocalhost\n' >"$w/hosts"
  printf 'nameserver 127.0.0.1\n' >"$w/resolv.conf"  # no query leaves the machine
  printf 'passwd: files\ngroup: files\nhosts: files dns myhostname\n' >"$w/nsswitch.conf"
  # The throwaway CA as the root's store, the work directory at /mnt/w: mounts of this run only.
  mount --bind "$w/certs" "$r/etc/ssl/certs"
  local f
  for f in hosts resolv.conf nsswitch.conf; do mount --bind "$w/$f" "$r/etc/$f"; done
  mount --bind "$w" "$r/mnt/w"
  start_dev url "$dev_https"
  local in_root=(env -i HOME=/mnt/w/home PATH=/usr/bin:/bin /usr/sbin/chroot "$r")
  "${in_root[@]}" /mnt/w/oxlen-console --server "$url" auth login >/dev/null
  "${in_root[@]}" /mnt/w/oxlen-console domain deploy web --image nginx:1.27 --namespace demo \
    >/dev/null
  local list
  list=$("${in_root[@]}" /mnt/w/oxlen-console domain list)
  check "domain list over https in Debian 11" "web" "$(sed -n 2p <<<"$list" | awk '{print $2}')"
  # The machine's own name is known here only to glibc's myhostname module, which a static
  # program must never load (with this root's older glibc it aborts): a clear error instead.
  local host rc=0 out
  host=$(uname -n)
  if [[ $host != localhost && $host != *.localhost ]]; then
    out=$("${in_root[@]}" /mnt/w/oxlen-console --server "https://$host:1" domain list 2>&1) || rc=$?
    check "a name only myhostname knows: exit status (output: $out)" 1 "$rc"
    contains "a name only myhostname knows" "could not resolve host $host" "$out"
    check "one error line" "1 error:" "$(wc -l <<<"$out") $(cut -c1-6 <<<"$out")"
  fi
  echo "glibc in the root: $("${in_root[@]}" /usr/bin/ldd --version | head -1)"
  echo "the normal build in the root: $("${in_root[@]}" /mnt/w/oxlen-console-dynamic version 2>&1 | head -1)"
  stop_dev
  umount "$r/mnt/w" "$r/etc/hosts" "$r/etc/resolv.conf" "$r/etc/nsswitch.conf" "$r/etc/ssl/certs"
}

# The Debian 11 root is made while the other parts run: debootstrap mostly waits on the network.
bullseye_root >"$base/bullseye-root" &
bullseye_pid=$!

part "artifacts" artifacts
part "empty root: end-to-end tour over http" e2e_http
part "empty root: end-to-end tour over https (localhost)" e2e_https
part "empty root: built-program tests" built_program_tests
part "hostile nsswitch.conf and openssl.cnf: tour over https" hostile
part "upgrade from release.json in the empty root" upgrade_from_manifest
part "arm64 under qemu-user" arm64_under_qemu
wait "$bullseye_pid" || true  # a failure is the part's
part "Debian 11 root: domain list over https" bullseye

echo
printf '%s\n' "${results[@]}"
if ((${#failed_parts[@]})); then
  echo "release tests: ${#failed_parts[@]} part(s) failed" >&2
  exit 1
fi
echo "release tests: all parts passed"
