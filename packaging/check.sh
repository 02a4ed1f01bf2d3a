#!/usr/bin/env bash
# Checks the installation and the Debian package without installing anything on the system:
# a Release build without tests in a scratch folder with Debian's build flags, `cmake --install`
# into a scratch prefix, `cpack -G DEB`, the unpacked package's binary and manual page, and
# lintian on the package, which must report no error and no warning.
#
#   packaging/check.sh
#
# The scratch folder is removed after a success and kept, with its logs, after a failure.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/razadaruz-package-check.XXXXXX")
build="$scratch/build"
prefix="$scratch/prefix"
unpacked="$scratch/unpacked"
logs="$scratch/logs"
mkdir -p "$logs"

fail() {
  echo "packaging check FAILED: $*" >&2
  echo "the scratch folder is kept: $scratch" >&2
  exit 1
}

# Runs a command with its output in a log; on failure shows the log's end and stops.
step() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@" >"$logs/$name.log" 2>&1; then
    tail -n 40 "$logs/$name.log" >&2
    fail "$name: '$*' failed (log: $logs/$name.log)"
  fi
}

for tool in cmake cpack dpkg-deb dpkg-shlibdeps dpkg dpkg-buildflags make file gzip lintian; do
  command -v "$tool" >/dev/null ||
    fail "'$tool' is missing (Debian packages cmake, dpkg-dev, make, file, lintian)"
done

step configure cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRAZADARUZ_TESTS=OFF \
  -DRAZADARUZ_DEBIAN_BUILDFLAGS=ON
step build cmake --build "$build" -j "$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "the project's version is not in $build/CMakeCache.txt"
release=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE \([0-9]*\))$/\1/p' "$source_dir/CMakeLists.txt")
[[ -n $release ]] || fail "CMakeLists.txt sets no CPACK_DEBIAN_PACKAGE_RELEASE"
arch=$(dpkg --print-architecture)
echo "   version $version, package release $release, architecture $arch"

# The manual page names the same version as the project.
manual_source="$source_dir/doc/razadaruz.1"
grep -q "^\.TH RAZADARUZ 1 .*\"razadaruz $version\"" "$manual_source" ||
  fail "doc/razadaruz.1: its .TH line does not name razadaruz $version"

# cmake --install lays out the program, the manual page and the README under the prefix.
step install cmake --install "$build" --prefix "$prefix"
[[ -x $prefix/bin/razadaruz ]] || fail "cmake --install: no executable bin/razadaruz"
for file in share/man/man1/razadaruz.1.gz share/doc/razadaruz/README.md.gz \
  share/doc/razadaruz/copyright share/doc/razadaruz/changelog.Debian.gz; do
  [[ -f $prefix/$file ]] || fail "cmake --install: no $file"
done
# The compressed manual page is the one of the sources.
cmp -s <(gzip -dc "$prefix/share/man/man1/razadaruz.1.gz") "$manual_source" ||
  fail "cmake --install: share/man/man1/razadaruz.1.gz is not doc/razadaruz.1"
installed_programs=$(ls "$prefix/bin")
[[ $installed_programs == razadaruz ]] ||
  fail "cmake --install: bin/ holds more than razadaruz: $installed_programs"

# The package.
step cpack bash -c 'cd "$1" && cpack -G DEB' cpack "$build"
deb="$build/razadaruz_${version}-${release}_${arch}.deb"
[[ -f $deb ]] || fail "cpack made no $(basename "$deb"); it made: $(cd "$build" && ls -- *.deb 2>/dev/null)"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == razadaruz ]] || fail "the package's name is '$(field Package)'"
[[ $(field Version) == "$version-$release" ]] || fail "the package's version is '$(field Version)'"
[[ $(field Maintainer) == "The Razadaruz Developers <"*">" ]] ||
  fail "the package's maintainer is '$(field Maintainer)'"
[[ -n $(field Section) ]] || fail "the package has no section"
[[ -n $(field Description) ]] || fail "the package has no description"
depends=$(field Depends)
# The C++ runtime is linked into the program (see CMakeLists.txt), so it needs no libstdc++6.
for package in mtools dosfstools libc6 libncursesw6 libtinfo6; do
  [[ $depends == *"$package"* ]] || fail "the package does not depend on $package: '$depends'"
done
[[ $(field Recommends) == *qemu-utils* ]] ||
  fail "the package does not recommend qemu-utils: '$(field Recommends)'"

step unpack dpkg-deb -x "$deb" "$unpacked"
packaged="$unpacked/usr/bin/razadaruz"
[[ -x $packaged ]] || fail "the package holds no executable usr/bin/razadaruz"
packaged_programs=$(ls "$unpacked/usr/bin")
[[ $packaged_programs == razadaruz ]] ||
  fail "the package's usr/bin holds more than razadaruz: $packaged_programs"
output=$("$packaged" --version 2>&1) || fail "the packaged razadaruz --version failed: $output"
[[ ${output%%$'\n'*} == "razadaruz $version" ]] ||
  fail "the packaged razadaruz --version printed '${output%%$'\n'*}', not 'razadaruz $version'"
[[ $output == *"License MIT"* ]] || fail "the packaged razadaruz --version names no licence"
"$packaged" --help >/dev/null 2>&1 || fail "the packaged razadaruz --help failed"

manual="$unpacked/usr/share/man/man1/razadaruz.1.gz"
[[ -f $manual ]] || fail "the package holds no usr/share/man/man1/razadaruz.1.gz"
[[ -f $unpacked/usr/share/doc/razadaruz/README.md.gz ]] ||
  fail "the package holds no usr/share/doc/razadaruz/README.md.gz"
[[ -f $unpacked/usr/share/bash-completion/completions/razadaruz ]] ||
  fail "the package holds no usr/share/bash-completion/completions/razadaruz"
[[ -f $unpacked/usr/share/zsh/vendor-completions/_razadaruz ]] ||
  fail "the package holds no usr/share/zsh/vendor-completions/_razadaruz"
copyright="$unpacked/usr/share/doc/razadaruz/copyright"
[[ -f $copyright ]] || fail "the package holds no usr/share/doc/razadaruz/copyright"
grep -q "^License: Expat$" "$copyright" || fail "the copyright file names no Expat (MIT) licence"
# The package's changelog starts with the package's version.
changelog_head=$(gzip -dc "$unpacked/usr/share/doc/razadaruz/changelog.Debian.gz" | head -n 1)
[[ $changelog_head == "razadaruz ($version-$release) "* ]] ||
  fail "the changelog starts with '$changelog_head', not version $version-$release"
if command -v groff >/dev/null; then
  warnings=$(gzip -dc "$manual" | groff -man -ww -z 2>&1) || fail "groff cannot format the manual page"
  [[ -z $warnings ]] || fail "groff warns about the manual page: $warnings"
else
  echo "   groff is missing: the manual page is not formatted"
fi

# lintian: Debian's checks of a package. Any error or warning fails; informational notes pass.
echo "== lintian"
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$logs/lintian.log" 2>&1 || lintian_status=$?
sed 's/^/   /' "$logs/lintian.log"
((lintian_status == 0)) || fail "lintian reports errors or warnings (log: $logs/lintian.log)"

echo "packaging check passed: $(basename "$deb")"
rm -rf "$scratch"
