#!/usr/bin/env bash
# Installs the build under /usr and /usr/local into temporary roots and checks that the program
# runs and that each shell's completion script lies where that shell looks; then builds the
# Debian package, checks its fields and contents, runs the program from the unpacked package and
# passes it through lintian.
# Usage: package_test.sh <build dir>
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/oxlen-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
export HOME=$work/home LC_ALL=C.UTF-8
unset XDG_DATA_DIRS OXLEN_CONFIG

failures=0
ok() { echo "ok   $1"; }
fail() {
  echo "FAIL $1"
  shift
  if (($#)); then printf '  %s\n' "$@"; fi
  failures=$((failures + 1))
}
# check WHAT WANT GOT
check() { if [[ $2 == "$3" ]]; then ok "$1"; else fail "$1" "want: $(printf %q "$2")" "got:  $(printf %q "$3")"; fi; }

# The directories each shell reads completion scripts from on this machine, without set-up.
bash_dirs=$(for d in /usr/local/share /usr/share; do echo "$d/bash-completion/completions"; done)
zsh_dirs=$(zsh -f -c 'print -l $fpath')
fish_dirs=$(fish -c 'printf "%s\n" $fish_complete_path')
# looked_in SHELL FILE: FILE's directory is one that SHELL reads.
looked_in() {
  local dirs
  case $1 in
    bash) dirs=$bash_dirs ;;
    zsh) dirs=$zsh_dirs ;;
    fish) dirs=$fish_dirs ;;
  esac
  grep -qxF "$(dirname "$2")" <<<"$dirs"
}

# has_symbols FILE: the file still has its symbol table.
has_symbols() { readelf -S "$1" | grep -q '\.symtab'; }

# check_pages DIR: every page under DIR renders without a warning, and there is one for the
# program itself.
check_pages() {
  local page warnings bad=0 count=0
  for page in "$1"/*.1.gz; do
    count=$((count + 1))
    warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || { fail "page $page renders cleanly" "$warnings"; bad=1; }
  done
  ((bad)) || ok "$count pages under $1 render cleanly"
  [[ -f $1/oxlen-console.1.gz && -f $1/oxlen-console-domain-deploy.1.gz ]] ||
    fail "pages of the program and its commands under $1"
}

# ---- cmake --install ------------------------------------------------------------------------------

# install_at PREFIX ROOT ZSH-FILE FISH-FILE [--strip]: installs into ROOT as if at PREFIX.
install_at() {
  local prefix=$1 root=$2 zsh_file=$3 fish_file=$4
  shift 4
  if ! DESTDIR=$root cmake --install "$build" --prefix "$prefix" "$@" >"$work/install.log" 2>&1; then
    fail "cmake --install --prefix $prefix $*" "$(cat "$work/install.log")"
    return
  fi
  check "version from $prefix" "console v0.2.0 (linux/amd64)" "$("$root$prefix/bin/oxlen-console" version)"
  local shell file
  for shell in bash zsh fish; do
    case $shell in
      bash) file=$prefix/share/bash-completion/completions/oxlen-console ;;
      zsh) file=$zsh_file ;;
      fish) file=$fish_file ;;
    esac
    if [[ -f $root$file ]] && looked_in "$shell" "$file"; then
      ok "$shell finds $file"
    else
      fail "$shell finds $file"
    fi
  done
  check_pages "$root$prefix/share/man/man1"
}

install_at /usr "$work/usr" /usr/share/zsh/vendor-completions/_oxlen-console \
  /usr/share/fish/vendor_completions.d/oxlen-console.fish
install_at /usr/local "$work/local" /usr/local/share/zsh/site-functions/_oxlen-console \
  /etc/fish/completions/oxlen-console.fish --strip
if has_symbols "$work/local/usr/local/bin/oxlen-console"; then fail "--strip strips the program"; else ok "--strip strips the program"; fi

# ---- the Debian package ---------------------------------------------------------------------------

if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") >"$work/cpack.log" 2>&1; then
  fail "cpack -G DEB" "$(cat "$work/cpack.log")"
  exit 1
fi
debs=("$work"/pkg/*.deb)
check "one package" "oxlen-console_0.2.0_amd64.deb" "$(basename "${debs[*]}")"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
for want in "libcurl4 (>= 7.86.0)" "libssl3 (>= 3.0.0)" "zlib1g" "ca-certificates" "libc6 (>= "; do
  if [[ $depends == *"$want"* ]]; then ok "depends on $want"; else fail "depends on $want" "Depends: $depends"; fi
done

root=$work/unpacked
dpkg-deb -x "$deb" "$root"
for file in usr/bin/oxlen-console usr/share/bash-completion/completions/oxlen-console \
  usr/share/zsh/vendor-completions/_oxlen-console usr/share/fish/vendor_completions.d/oxlen-console.fish \
  usr/share/doc/oxlen-console/copyright usr/share/doc/oxlen-console/changelog.gz; do
  [[ -f $root/$file ]] && ok "package holds /$file" || fail "package holds /$file"
done
check_pages "$root/usr/share/man/man1"
if has_symbols "$root/usr/bin/oxlen-console"; then fail "packaged program is stripped"; else ok "packaged program is stripped"; fi

# The program runs from the unpacked package, signed out: no configuration, no server.
check "version from the package" "console v0.2.0 (linux/amd64)" "$("$root/usr/bin/oxlen-console" version)"
out=$("$root/usr/bin/oxlen-console" domain list 2>&1)
check "signed-out domain list from the package" \
  "error: not logged in; run \`oxlen-console auth login\` first" "$out"
check "completion helper from the package" $'delete\ndeploy' \
  "$("$root/usr/bin/oxlen-console" __complete domain de | cut -f1)"

if lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  ok "lintian finds no error"
else
  fail "lintian finds no error" "$(cat "$work/lintian.log")"
fi
sed 's/^/  lintian: /' "$work/lintian.log"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all package checks passed"
