#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under /usr and checks what lands there: the
# programs, the man page, and with the editor its desktop entry, icons and AppStream file,
# validated by the tools that are present (each missing tool is named and its check skipped).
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

expected=(bin/orvelin-conv share/man/man1/orvelin-conv.1
          share/bash-completion/completions/orvelin-conv)
if [[ $gui == ON ]]; then
  expected+=(bin/orvelin share/applications/org.orvelin.Orvelin.desktop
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

page=$usr/share/man/man1/orvelin-conv.1
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || fail "groff failed"
  [[ -z $warnings ]] || fail "groff warns: $warnings"
else
  skip "groff is not installed"
fi
if command -v man >/dev/null; then
  rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>"$stage/man.err") || fail "man -l failed"
  [[ ! -s $stage/man.err ]] || fail "man warns: $(cat "$stage/man.err")"
  grep -q 'EXIT STATUS' <<<"$rendered" || fail "the man page has no EXIT STATUS section"
else
  skip "man is not installed"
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
