#!/usr/bin/env bash
# Makes the .deb and the .tar.gz, installs the .deb into a scratch root (its
# libraries are those of this system, so their packages are taken as there)
# and runs korven from it; the .deb carries the licence as Debian has it, and
# lintian finds no error in it that we can mend.
set -u
build=$1
hardened=${2:-1} # 0 for a sanitizer's build, which leaves the checked functions out
command -v dpkg > /dev/null || { echo "no dpkg here"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G "DEB;TGZ" -B "$work/out" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/korven_*.deb) && tgz=$(ls "$work"/out/korven-*.tar.gz) || exit 1
tar -tzf "$tgz" | grep -q '/bin/korven$' || { echo "no bin/korven in $tgz"; exit 1; }
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root -i "$deb" > "$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; exit 1; }
dpkg --root="$root" -s korven | grep -q '^Status: install ok installed' || exit 1
[ -f "$root/usr/share/man/man1/korven.1.gz" ] || { echo "no man page in the package"; exit 1; }
grep -q '^License: Expat' "$root/usr/share/doc/korven/copyright" || { echo "no copyright file"; exit 1; }
[ -f "$root/usr/share/bash-completion/completions/korven" ] || { echo "no bash completion in the package"; exit 1; }
# What lintian finds, but the maintainer's address, which only the
# maintainers can give: no error, and no hardening missing, with the
# informational tags shown too.
if command -v lintian > /dev/null; then
    lintian -I --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1
    if grep '^E:' "$work/lintian.log" | grep -v -e 'malformed-contact' -e 'bogus-mail-host'; then
        echo "lintian errors:"; cat "$work/lintian.log"; exit 1
    fi
    if [ "$hardened" = 1 ] && grep 'hardening-' "$work/lintian.log"; then
        echo "lintian finds hardening missing:"; cat "$work/lintian.log"; exit 1
    fi
fi
"$root/usr/bin/korven" --version | grep -q '^korven ' || { echo "korven from the .deb does not run"; exit 1; }
# With a maintainer given, as whoever publishes the package builds it:
# the control file and the changelog name them, and lintian finds no error
# and no warning at all.
if command -v lintian > /dev/null && [ "$hardened" = 1 ]; then
    src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
    published=$work/published
    cmake -S "$src" -B "$published" -DKORVEN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
        -DKORVEN_MAINTAINER="Ada Example <ada@example.org>" > "$work/configure.log" 2>&1 &&
        cmake --build "$published" -j "$(nproc)" --target korven > "$work/build.log" 2>&1 &&
        cpack --config "$published/CPackConfig.cmake" -G DEB -B "$work/published-out" \
            > "$work/cpack2.log" 2>&1 || { cat "$work"/configure.log "$work"/build.log; exit 1; }
    deb=$(ls "$work"/published-out/korven_*.deb) || exit 1
    dpkg-deb -f "$deb" Maintainer | grep -qx 'Ada Example <ada@example.org>' ||
        { echo "the control file does not name the maintainer"; exit 1; }
    lintian -I --tag-display-limit 0 "$deb" > "$work/lintian2.log" 2>&1
    if grep -E '^(E|W):' "$work/lintian2.log"; then
        echo "lintian, with a maintainer given:"; cat "$work/lintian2.log"; exit 1
    fi
fi
