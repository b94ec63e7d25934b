#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under /usr and checks what lands there: the
# programs, the man pages (compressed, reproducibly), the copyright file and the changelog, and
# with the editor its desktop entry, icons and AppStream file, validated by the tools that are
# present (each missing tool is named and its check skipped).
#   install-test.sh <build dir> <GUI built: ON|OFF> <project version>
set -euo pipefail
build=$1 gui=$2 version=$3

stage=$(mktemp -d /tmp/orvelin-install-XXXXXX)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
skip() { echo "skip: $*"; }
usr=$stage/usr

expected=(bin/orvelin-conv share/man/man1/orvelin-conv.1.gz
          share/bash-completion/completions/orvelin-conv
          share/doc/orvelin/copyright share/doc/orvelin/changelog.gz)
pages=(orvelin-conv)
if [[ $gui == ON ]]; then
  pages+=(orvelin)
  expected+=(bin/orvelin share/man/man1/orvelin.1.gz share/applications/org.orvelin.Orvelin.desktop
             share/metainfo/org.orvelin.Orvelin.metainfo.xml)
  for size in 16 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/orvelin.png")
  done
fi
for f in "${expected[@]}"; do
  [[ -f $usr/$f ]] || fail "not installed: /usr/$f"
done
# Nothing beside the expected files, and nothing outside the prefix.
unexpected=$(cd "$stage" && find . -type f -o -type l | sed 's|^\./usr/||' | sort |
             comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[[ -z $unexpected ]] || fail "installed but not expected: $unexpected"
[[ -x $usr/bin/orvelin-conv ]] || fail "orvelin-conv is not executable"

got=$("$usr/bin/orvelin-conv" --version) || fail "the installed orvelin-conv does not run"
[[ ${got%%$'\n'*} == "orvelin-conv (Orvelin) $version" ]] || fail "version: '$got'"
# The completion file is bash that defines the completion.
bash -c "source '$usr/share/bash-completion/completions/orvelin-conv' && complete -p orvelin-conv" \
  >/dev/null || fail "the bash completion does not load"

# Compressed without a name or a time stamp (gzip -n): the header's MTIME field (bytes 4-7)
# is zero and the FNAME flag (bit 3 of byte 3) is clear, so every build gives the same bytes.
for gz in "$usr"/share/man/man1/*.gz "$usr/share/doc/orvelin/changelog.gz"; do
  [[ -f $gz ]] || continue
  gzip -t "$gz" || fail "$gz is not a whole gzip file"
  read -r flags mtime < <(od -An -tu1 -j3 -N5 "$gz" |
                          awk '{ print $1, $2 + 256 * ($3 + 256 * ($4 + 256 * $5)) }')
  (((flags & 8) == 0 && mtime == 0)) || fail "$gz carries a name or a time (gzip without -n)"
done

for name in "${pages[@]}"; do
  page=$usr/share/man/man1/$name.1.gz
  [[ -f $page ]] || continue
  if command -v groff >/dev/null; then
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff failed on $name.1"
    [[ -z $warnings ]] || fail "groff warns on $name.1: $warnings"
  else
    skip "groff is not installed"
  fi
  if command -v man >/dev/null; then
    rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>"$stage/man.err") || fail "man -l $name.1 failed"
    [[ ! -s $stage/man.err ]] || fail "man warns on $name.1: $(cat "$stage/man.err")"
    grep -q 'EXIT STATUS' <<<"$rendered" || fail "$name.1 has no EXIT STATUS section"
    # Every option the program's --help names is in its page.
    for option in $("$usr/bin/$name" --help | grep -Eo -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u); do
      grep -qe "$option" <<<"$rendered" || fail "$name.1 does not name $option"
    done
  else
    skip "man is not installed"
  fi
done

# The copyright file is machine-readable (a Format line first) and names the licence; the
# changelog's latest entry is this version.
copyright=$usr/share/doc/orvelin/copyright
if [[ -f $copyright ]]; then
  [[ $(head -1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file does not begin with its Format line"
  grep -q '^License: GPL-3+$' "$copyright" || fail "the copyright file names no GPL-3+ licence"
fi
changelog=$usr/share/doc/orvelin/changelog.gz
if [[ -f $changelog ]]; then
  top=$(gzip -dc "$changelog" | head -1)
  [[ $top == "orvelin ($version) "* ]] || fail "the changelog begins with '$top', not with $version"
  if command -v dpkg-parsechangelog >/dev/null; then
    got=$(gzip -dc "$changelog" | dpkg-parsechangelog -l - -S Version 2>&1) || fail "dpkg-parsechangelog: $got"
    [[ $got == "$version" ]] || fail "dpkg-parsechangelog reads version '$got'"
  fi
fi

if [[ $gui == ON ]]; then
  if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$usr/share/applications/org.orvelin.Orvelin.desktop" 2>&1) ||
      fail "desktop-file-validate: $out"
    [[ -z $out ]] || fail "desktop-file-validate warns: $out"
  else
    skip "desktop-file-validate is not installed (desktop-file-utils)"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$usr/share/metainfo/org.orvelin.Orvelin.metainfo.xml" ||
      fail "appstreamcli validate"
    # The tree check also finds the desktop entry the metainfo names as its launchable.
    appstreamcli validate-tree --no-net "$usr" || fail "appstreamcli validate-tree"
  else
    skip "appstreamcli is not installed (appstream)"
  fi
fi

((failures == 0)) && echo "install check passed (GUI $gui)"
exit $((failures > 0))
