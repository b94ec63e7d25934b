#!/usr/bin/env bash
# Builds Orvelin for 64-bit Windows on Debian 12, from Debian's packages only:
#   tools/build-windows.sh [deps|build|test|package|all]   (default: all but test)
#     deps     Qt's qtbase, QScintilla, libdatrie and libthai cross-built from Debian's
#              source packages with mingw-w64, into the cache (skipped when cached)
#     build    orvelin.exe, orvelin-conv.exe and the tests, in build-windows/
#     test     the tests under Wine (ctest in build-windows/)
#     package  the installer and the portable zip in build-windows/dist/
#     check    build, test, package, then the installer end to end; the tests compare
#              orvelin-conv.exe -r over a tree, and the installer's editor's saves, with the
#              Linux build's programs (ORVELIN_LINUX_BUILD, default build/): what
#              tools/test.sh runs
#     all      deps, build, package
#
# The sources come through a private apt configuration made from the machine's own (its main
# archive's stanza with Types: deb-src), so nothing under /etc changes. The libraries built from
# them are cached under ${ORVELIN_WINDOWS_CACHE:-~/.cache/orvelin-windows}, one folder per
# library keyed by its version and the options it was built with: a second run, in any clone,
# reuses them. The versions are pinned to Debian 12's; when the archive offers another, the
# script says so and keeps to the pinned one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# ---- What is built, pinned to Debian 12 (bookworm) ----
qt_version=6.4.2+dfsg-10
qscintilla_version=2.13.3+dfsg-3
libthai_version=0.1.29-1
libdatrie_version=0.2.13-2
triple=x86_64-w64-mingw32
jobs=${ORVELIN_WINDOWS_JOBS:-$(nproc)}

cache=${ORVELIN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvelin-windows}
build=${ORVELIN_WINDOWS_BUILD:-$root/build-windows}
toolchain=$root/cmake/MinGW64.cmake

say() { echo "build-windows: $*" >&2; }
die() { say "$*"; exit 1; }

# The options each library is built with; a change to them, to the version or to the compiler
# makes a new cache key.
qt_features=(sql network dbus opengl vulkan xml concurrent icu glib zstd pkg_config tabletevent
  dynamicgl)
qt_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DFEATURE_printsupport=ON -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON)
for f in "${qt_features[@]}"; do qt_options+=("-DFEATURE_$f=OFF"); done

compiler_id() { "$triple-g++-posix" -dumpfullversion 2>/dev/null || echo none; }
key_of() { # name version options... -> name-version-hash
  local name=$1 version=$2; shift 2
  local hash
  hash=$(printf '%s\n' "$version" "$(compiler_id)" "$@" | sha256sum | cut -c1-12)
  echo "$name-${version//[^A-Za-z0-9.]/_}-$hash"
}

# ---- Sources through a private apt configuration ----
apt_dir=
apt_options=()
apt_ready() {
  [[ -n $apt_dir ]] && return 0
  apt_dir=$cache/apt
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial"
  local sources=/etc/apt/sources.list.d/debian.sources
  [[ -r $sources ]] || die "no $sources to take the archive's address from"
  # The stanza of the main archive (the one whose suites include plain "bookworm"), made a
  # source stanza for bookworm's main component.
  awk 'BEGIN { RS = ""; FS = "\n" }
    {
      uris = ""; suites = ""; signed = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^URIs:/) uris = $i
        else if ($i ~ /^Suites:/) suites = $i
        else if ($i ~ /^Signed-By:/) signed = $i
      }
      if (suites ~ /[ \t]bookworm([ \t]|$)/ && uris != "") {
        print "Types: deb-src"; print uris; print "Suites: bookworm"; print "Components: main"
        if (signed != "") print signed
        exit
      }
    }' "$sources" >"$apt_dir/parts/orvelin-src.sources"
  [[ -s $apt_dir/parts/orvelin-src.sources ]] || die "found no bookworm stanza in $sources"
  apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1)
  # Root's downloads stay root's: apt's _apt user cannot write into a private cache folder.
  ((EUID == 0)) && apt_options+=(-o APT::Sandbox::User=root)
  mkdir -p "$apt_dir/cache/archives/partial"
  say "reading the source lists (private apt configuration in $apt_dir)"
  apt-get "${apt_options[@]}" -qq update
}

# Warns when the archive's version of a source package is not the pinned one.
check_version() { # package pinned
  local offered
  offered=$(apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' |
    sort -V | tail -1)
  if [[ -z $offered ]]; then
    say "the archive does not list the source package $1"
  elif [[ $offered != "$2" ]]; then
    say "NOTE: the archive now offers $1 $offered; this build keeps to the pinned $2" \
      "(change the pin in tools/build-windows.sh to move)"
  fi
}

# The source packages whose Debian tarball the archive does not serve (it answers 404): their
# upstream tarball is enough. Every other package must come whole, Debian's patches with it.
upstream_only=(libthai libdatrie)

# Downloads a source package's files into $cache/sources/NAME-VERSION and prints that folder.
# apt checks each file against the archive's signed index as it downloads it.
fetch_source() { # package version
  local package=$1 version=$2 dir=$cache/sources/$1-$2
  if [[ ! -e $dir/.complete ]]; then
    apt_ready
    check_version "$package" "$version"
    rm -rf "$dir" && mkdir -p "$dir"
    say "fetching the source package $package $version"
    if ! (cd "$dir" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version" >&2); then
      [[ " ${upstream_only[*]} " == *" $package "* ]] ||
        die "apt-get could not fetch the source package $package $version"
      say "only the upstream tarball of $package came, as expected"
    fi
    compgen -G "$dir/*.orig.tar.*" >/dev/null || die "no upstream tarball of $package $version came"
    touch "$dir/.complete"
  fi
  echo "$dir"
}

# Unpacks a source package into a fresh folder under DIR, Debian's patches applied where the
# Debian part came, and prints the folder.
unpack_source() { # package version into
  local package=$1 version=$2 into=$3 files
  [[ -e $cache/sources/$package-$version/.complete ]] || apt_ready
  files=$(fetch_source "$package" "$version")
  rm -rf "$into" && mkdir -p "$into"
  if compgen -G "$files/*.dsc" >/dev/null && compgen -G "$files/*.debian.tar.*" >/dev/null; then
    # apt checked the files against the signed index already; dpkg-source would look for the
    # uploader's key, which the machine need not have.
    dpkg-source --no-check -x "$files"/*.dsc "$into/src" >/dev/null
  else
    mkdir -p "$into/src"
    tar -xf "$files"/*.orig.tar.* -C "$into/src" --strip-components=1
  fi
  echo "$into/src"
}

# ---- The libraries ----
work=$cache/work

build_libdatrie() {
  local key prefix src
  key=$(key_of libdatrie "$libdatrie_version" static=no dict=none)
  prefix=$cache/$key
  datrie_prefix=$prefix
  [[ -e $prefix/.complete ]] && return 0
  say "building libdatrie $libdatrie_version"
  src=$(unpack_source libdatrie "$libdatrie_version" "$work/libdatrie")
  rm -rf "$prefix"
  (cd "$src" &&
    ac_cv_func_iconv_open=yes datrie_cv_langinfo_codeset=yes ./configure -q --host=$triple \
      --prefix="$prefix" --disable-static --disable-doxygen-doc &&
    make -s -j"$jobs" -C datrie && make -s -C datrie install && make -s install-pkgconfigDATA) >/dev/null
  touch "$prefix/.complete"
  rm -rf "$work/libdatrie"
}

build_libthai() {
  local key prefix src
  key=$(key_of libthai "$libthai_version" "$(basename "$datrie_prefix")" static=no dict=host thai.dll)
  prefix=$cache/$key
  thai_prefix=$prefix
  [[ -e $prefix/.complete ]] && return 0
  say "building libthai $libthai_version"
  src=$(unpack_source libthai "$libthai_version" "$work/libthai")
  rm -rf "$prefix"
  (cd "$src" &&
    PKG_CONFIG_LIBDIR=$datrie_prefix/lib/pkgconfig PKG_CONFIG_PATH= \
      ./configure -q --host=$triple --prefix="$prefix" --disable-static --disable-dict \
      --disable-doxygen-doc &&
    make -s -j"$jobs" -C src && make -s -C src install && make -s -C include install &&
    make -s install-pkgconfigDATA) >/dev/null
  # The dictionary is the same file on every system: Debian's libthai-data has it.
  local dict=/usr/share/libthai/thbrk.tri
  [[ -r $dict ]] || die "no $dict: install libthai-data (tools/install-deps.sh windows)"
  mkdir -p "$prefix/share/libthai" && cp "$dict" "$prefix/share/libthai/"
  # Qt opens libthai by the name thai.dll for Thai word breaks: the tests find it here.
  cp "$prefix"/bin/libthai-*.dll "$prefix/bin/thai.dll"
  touch "$prefix/.complete"
  rm -rf "$work/libthai"
}

build_qt() {
  local key prefix src
  key=$(key_of qtbase "$qt_version" "${qt_options[@]}")
  prefix=$cache/$key
  qt_prefix=$prefix
  [[ -e $prefix/.complete ]] && return 0
  say "building Qt's qtbase $qt_version (about 20 minutes of one core's time)"
  src=$(unpack_source qt6-base "$qt_version" "$work/qtbase")
  rm -rf "$prefix" "$work/qtbase-build"
  cmake -S "$src" -B "$work/qtbase-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${qt_options[@]}" >"$work/qtbase-configure.log" 2>&1 ||
    { tail -40 "$work/qtbase-configure.log" >&2; die "Qt's configure failed (log: $work/qtbase-configure.log)"; }
  cmake --build "$work/qtbase-build" -j "$jobs" >"$work/qtbase-build.log" 2>&1 ||
    { tail -40 "$work/qtbase-build.log" >&2; die "Qt's build failed (log: $work/qtbase-build.log)"; }
  cmake --install "$work/qtbase-build" >/dev/null
  touch "$prefix/.complete"
  rm -rf "$work/qtbase" "$work/qtbase-build"
}

build_qscintilla() {
  local key prefix src
  key=$(key_of qscintilla "$qscintilla_version" "$(basename "$qt_prefix")" shared)
  prefix=$cache/$key
  qsci_prefix=$prefix
  [[ -e $prefix/.complete ]] && return 0
  say "building QScintilla $qscintilla_version"
  src=$(unpack_source qscintilla2 "$qscintilla_version" "$work/qscintilla")
  rm -rf "$prefix" "$work/qscintilla-build"
  cmake -S "$root/tools/windows/qscintilla" -B "$work/qscintilla-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$qt_prefix" -DORVELIN_WINDOWS_PREFIX="$qt_prefix" -DQSCINTILLA_SOURCE="$src" \
    -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/qscintilla.log" 2>&1 &&
    cmake --build "$work/qscintilla-build" -j "$jobs" >>"$work/qscintilla.log" 2>&1 &&
    cmake --install "$work/qscintilla-build" >>"$work/qscintilla.log" 2>&1 ||
    { tail -40 "$work/qscintilla.log" >&2; die "QScintilla's build failed (log: $work/qscintilla.log)"; }
  touch "$prefix/.complete"
  rm -rf "$work/qscintilla" "$work/qscintilla-build"
}

deps() {
  command -v "$triple-g++-posix" >/dev/null ||
    die "no $triple-g++-posix: run tools/install-deps.sh windows"
  # The cross-built Qt runs the host's moc, rcc and uic, which must be of its version.
  local tools
  tools=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
  [[ $tools == "${qt_version%%+*}"* ]] ||
    die "the host's Qt tools (qt6-base-dev-tools) are '${tools:-missing}', the cross-built Qt is ${qt_version}: they must match"
  mkdir -p "$cache" "$work"
  build_libdatrie
  build_libthai
  build_qt
  build_qscintilla
  say "libraries: $qt_prefix $qsci_prefix $thai_prefix $datrie_prefix"
}

# ---- Orvelin ----
configure() { # more cmake options...
  deps
  local dlls="$qt_prefix/bin;$qsci_prefix/bin;$thai_prefix/bin;$datrie_prefix/bin"
  PKG_CONFIG_LIBDIR=$thai_prefix/lib/pkgconfig:$datrie_prefix/lib/pkgconfig PKG_CONFIG_PATH= \
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=${ORVELIN_WINDOWS_BUILD_TYPE:-RelWithDebInfo} \
    -DCMAKE_PREFIX_PATH="$qt_prefix;$qsci_prefix" \
    -DORVELIN_WINDOWS_PREFIX="$qt_prefix;$qsci_prefix;$thai_prefix;$datrie_prefix" \
    -DORVELIN_WINDOWS_DLL_PATH="$dlls" -DORVELIN_LIBTHAI_DICTDIR="$thai_prefix/share/libthai" \
    -DORVELIN_WERROR=${ORVELIN_WINDOWS_WERROR:-ON} "${@}" >/dev/null
}

build_orvelin() {
  configure
  cmake --build "$build" -j "$jobs"
}

# At most 8 tests at once: with more, one Wine server now and then fails to start a program
# (an exit with no output at all, or CreateProcessW's internal error), which no test can tell
# from its own failure.
test_orvelin() {
  ctest --test-dir "$build" -j "$((jobs < 8 ? jobs : 8))" --output-on-failure --timeout 600 "$@"
}

# ---- The installer and the portable zip ----
# The folder a user gets: the two programs, the DLLs they load (Qt's, QScintilla's, libthai's
# with its dictionary, the mingw runtime), Qt's Windows platform and style plugins, the fonts,
# the licence; every executable stripped. Every DLL the programs import must be in it or be one
# of Windows' own (Wine's list of them), or the step fails naming it.
stage() {
  local version=$1 dir=$2
  rm -rf "$dir" && mkdir -p "$dir/platforms" "$dir/styles" "$dir/libthai" "$dir/fonts"
  cp "$build/app/orvelin.exe" "$build/cli/orvelin-conv.exe" "$dir/"
  local dll
  for dll in Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport; do cp "$qt_prefix/bin/$dll.dll" "$dir/"; done
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$dir/platforms/"
  cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$dir/styles/"
  cp "$qsci_prefix/bin/libqscintilla2_qt6.dll" "$dir/"
  cp "$thai_prefix"/bin/libthai-*.dll "$thai_prefix/bin/thai.dll" "$datrie_prefix"/bin/libdatrie-*.dll "$dir/"
  cp "$thai_prefix/share/libthai/thbrk.tri" "$dir/libthai/"
  # (libssp: the stack protector of the hardened build)
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libssp-0.dll; do
    cp "$("$triple-g++-posix" -print-file-name=$dll)" "$dir/"
  done
  if compgen -G "$build/fonts/*" >/dev/null; then cp "$build"/fonts/* "$dir/fonts/"; fi
  rmdir "$dir/fonts" 2>/dev/null || true
  cp "$root/LICENSE" "$dir/LICENSE.txt"
  find "$dir" -name '*.exe' -o -name '*.dll' | xargs "$triple-strip" --strip-unneeded
  check_imports "$dir"
}

check_imports() { # folder
  local system=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows missing=() name
  [[ -d $system ]] || system=/usr/lib/wine/x86_64-windows
  while read -r name; do
    [[ -z $name ]] && continue
    compgen -G "$1/$name" >/dev/null && continue
    [[ -n $(find "$1" "$system" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null) ]] && continue
    [[ $name == api-ms-win-* || $name == ext-ms-* ]] && continue
    missing+=("$name")
  done < <(find "$1" -name '*.exe' -o -name '*.dll' | xargs "$triple-objdump" -p |
    awk '/DLL Name:/ { print $3 }' | sort -u)
  ((${#missing[@]} == 0)) || die "DLLs imported but not shipped: ${missing[*]}"
}

package() {
  [[ -x $build/app/orvelin.exe ]] || build_orvelin
  deps >/dev/null 2>&1
  command -v makensis >/dev/null || die "no makensis: run tools/install-deps.sh windows"
  local version dist name
  version=$(awk -F= '/^CMAKE_PROJECT_VERSION:/ { print $2 }' "$build/CMakeCache.txt")
  dist=$build/dist
  name=orvelin-$version-win64
  mkdir -p "$dist"
  stage "$version" "$dist/$name"
  (cd "$dist" && rm -f "$name.zip" && cmake -E tar cf "$name.zip" --format=zip "$name")
  # The installer's lists: the files to put in place, and the same to take away.
  local files=$dist/files.nsh remove=$dist/remove.nsh f
  : >"$files"; : >"$remove"
  while read -r f; do
    f=${f#./}
    local folder=${f%/*}
    [[ $folder == "$f" ]] && folder=
    echo "SetOutPath \"\$INSTDIR${folder:+\\${folder//\//\\}}\"" >>"$files"
    echo "File \"$dist/$name/$f\"" >>"$files"
    echo "Delete \"\$INSTDIR\\${f//\//\\}\"" >>"$remove"
  done < <(cd "$dist/$name" && find . -type f | sort)
  echo 'SetOutPath "$INSTDIR"' >>"$files"
  while read -r f; do
    f=${f#./}
    echo "RMDir \"\$INSTDIR\\${f//\//\\}\"" >>"$remove"
  done < <(cd "$dist/$name" && find . -mindepth 1 -type d | sort -r)
  local icon=()
  [[ -f $build/app/orvelin.ico ]] && icon=(-DICON="$build/app/orvelin.ico")
  local size_kb
  size_kb=$(du -sk "$dist/$name" | cut -f1)
  makensis -V2 -DVERSION="$version" -DFILES="$files" -DREMOVE="$remove" -DSIZE_KB="$size_kb" \
    -DOUTFILE="$dist/orvelin-setup-$version-win64.exe" "${icon[@]}" "$root/tools/windows/orvelin.nsi"
  say "$(cd "$dist" && du -h "orvelin-setup-$version-win64.exe" "$name.zip" | tr '\t\n' '  ')"
}

# Wine must start here, or the tests under it cannot pass: say so and fail.
wine_ready() {
  local wine
  wine=$(command -v wine64 || { [[ -x /usr/lib/wine/wine64 ]] && echo /usr/lib/wine/wine64; } || true)
  [[ -n $wine ]] || die "no wine64: run tools/install-deps.sh windows"
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    die "no Xvfb or xdotool for the installer's test: run tools/install-deps.sh"
  local probe
  probe=$(mktemp -d)
  WINEPREFIX=$probe/prefix WINEDEBUG=-all "$wine" cmd /c echo wine-works 2>/dev/null | grep -q wine-works ||
    { rm -rf "$probe"; die "Wine does not run programs on this machine (wine64 cmd /c echo failed)"; }
  WINEPREFIX=$probe/prefix wineserver -k 2>/dev/null || true
  rm -rf "$probe"
}

check() {
  local linux=${ORVELIN_LINUX_BUILD:-$root/build} status=0
  [[ -x $linux/app/orvelin && -x $linux/cli/orvelin-conv ]] ||
    die "no Linux build in $linux (app/orvelin, cli/orvelin-conv) to compare with"
  wine_ready
  # The converter's tree test (ctest's cli.conv-tree) compares with the Linux converter.
  configure -DORVELIN_LINUX_CONV="$linux/cli/orvelin-conv"
  cmake --build "$build" -j "$jobs" || return 1
  test_orvelin || status=1
  package
  local version
  version=$(awk -F= '/^CMAKE_PROJECT_VERSION:/ { print $2 }' "$build/CMakeCache.txt")
  bash "$root/tests/windows/installer-test.sh" "$build/dist/orvelin-setup-$version-win64.exe" \
    "$linux/app/orvelin" "$build/dist/installed-editor.png" || status=1
  return $status
}

step=${1:-all}
shift || true
case $step in
  deps) deps ;;
  build) build_orvelin ;;
  test) test_orvelin "$@" ;;
  package) package ;;
  check) check ;;
  all) build_orvelin && package ;;
  *) die "unknown step '$step' (deps, build, test, package, all)" ;;
esac
