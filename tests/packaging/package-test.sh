#!/usr/bin/env bash
# Builds the Debian package of the build with cpack into a temporary folder and runs lintian on
# it: any error (E:) or warning (W:) fails, informational tags are printed and pass. Skips (77)
# where cpack's DEB generator cannot run (dpkg-deb, dpkg-shlibdeps) or lintian is absent.
#   package-test.sh <build dir> <project version>
set -euo pipefail
build=$1 version=$2

for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done

out=$(mktemp -d /tmp/orvelin-package-XXXXXX)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(find "$out" -maxdepth 1 -name "orvelin_${version}_*.deb")
[[ -n $deb && -f $deb ]] || { ls "$out"; echo "FAIL: no orvelin_${version}_*.deb"; exit 1; }

# The tags decide, not lintian's exit status (which by default ignores warnings): with
# --fail-on none it is non-zero only when lintian could not do its work.
report=$(lintian --fail-on none --info --display-info "$deb" 2>&1) ||
  { echo "$report"; echo "FAIL: lintian did not run to its end"; exit 1; }
tags=$(grep -v -e '^N:' -e 'running with root privileges' <<<"$report" || true)
[[ -z $tags ]] || echo "$tags"
if grep -qE '^[EW]: ' <<<"$tags"; then
  echo "FAIL: lintian reports errors or warnings for $(basename "$deb")"
  exit 1
fi
echo "lintian: no error and no warning for $(basename "$deb")"
