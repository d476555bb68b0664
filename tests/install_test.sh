#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed korven on
# the installed examples.
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null || exit 1
for f in bin/korven share/man/man1/korven.1.gz share/doc/korven/examples/TELIX.USE \
         share/doc/korven/examples/KORVEN.PAY share/doc/korven/LICENSE share/doc/korven/README.md \
         share/bash-completion/completions/korven; do
    [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
[ "$("$prefix/bin/korven" --version)" = "korven @PROJECT_VERSION@" ] || { echo "wrong version"; exit 1; }
work=$prefix/work
mkdir "$work" && cp "$prefix"/share/doc/korven/examples/* "$work"/
(cd "$work" && "$prefix/bin/korven" /P /D > out 2> err)
status=$?
[ $status -eq 0 ] || { echo "installed korven ended with $status"; cat "$work/err"; exit 1; }
grep -q 'Night Owl BBS' "$work/KORVEN.TLC" || { echo "no listing"; exit 1; }
