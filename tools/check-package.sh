#!/usr/bin/env bash
# The Debian package and the source archive of a build:
#   tools/check-package.sh BUILD_DIR SOURCE_DIR VERSION HARDENED(0|1)
# lintian must find no error or warning (and, for a hardened build, no
# hardening tag); the source archives hold the repository's own files under
# kvor-VERSION/. Exit 77 (skipped) where lintian is missing.
set -euo pipefail
build=$1 source=$2 version=$3 hardened=$4
if ! command -v lintian >/dev/null; then
  echo "SKIPPED: lintian is not installed (tools/deps.sh installs it)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kvor-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; exit 1; }
deb=$(ls "$work"/deb/kvor_*.deb)
lintian --pedantic --info --display-info "$deb" >"$work/lintian.txt" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.txt" || true
grep -q '^E: ' "$work/lintian.txt" && fail "lintian errors"
grep -q '^W: ' "$work/lintian.txt" && fail "lintian warnings"
if [ "$hardened" = 1 ] && grep -q 'hardening-' "$work/lintian.txt"; then
  fail "a hardened build without its hardening"
fi
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in usr/share/doc/kvor/copyright usr/share/doc/kvor/changelog.gz \
         usr/share/doc/kvor/changelog.Debian.gz usr/bin/kvor usr/bin/kvor-station; do
  grep -qx "./$f" <<<"$contents" || fail "the package lacks $f"
done
dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*\..*>' || fail "no maintainer address"

# CPack's source archive: rooted at kvor-VERSION/, no build trees or packages.
(cd "$build" && cpack --config CPackSourceConfig.cmake -B "$work/src" >"$work/cpack-src.log" 2>&1) ||
  { cat "$work/cpack-src.log"; fail "cpack source"; exit 1; }
tar tzf "$work/src/kvor-$version.tar.gz" >"$work/cpack-src.txt"
grep -v "^kvor-$version/" "$work/cpack-src.txt" | head -3 | sed 's/^/outside the root: /' | grep . &&
  fail "source archive entries outside kvor-$version/"
grep -E "^kvor-$version/(build[^/]*/|.*\\.deb$|.*_CPack_Packages)" "$work/cpack-src.txt" | head -3 |
  grep . && fail "build trees or packages in the source archive"
for f in LICENSE CHANGELOG.md CMakeLists.txt src/main.cpp; do
  grep -qx "kvor-$version/$f" "$work/cpack-src.txt" || fail "the source archive lacks $f"
done

# git archive: exactly the committed files.
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$source" archive --format=tar --prefix="kvor-$version/" HEAD |
    tar t | grep -v '/$' | sed "s|^kvor-$version/||" | sort >"$work/archive.txt"
  git -C "$source" ls-tree -r --name-only HEAD | sort >"$work/tracked.txt"
  diff -q "$work/archive.txt" "$work/tracked.txt" >/dev/null ||
    fail "git archive differs from the committed files"
fi
[ "$failed" = 0 ] && echo "package and source archives: fine"
exit "$failed"
