#!/usr/bin/env bash
# The README's install lines, run as written on a fresh copy of the tree
# (the files git tracks, or would), with a scratch folder for ~/.local:
# they install the binary, the manual, the licence, the README, the
# examples and the bash completion. Plain build only: it builds korven anew.
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree" "$work/prefix"
if git -C "$src" rev-parse --git-dir > /dev/null 2>&1; then
    (cd "$src" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$work/tree") ||
        exit 1
else
    cp -r "$src/." "$work/tree" && rm -rf "$work/tree"/build*
fi
# The lines between the fence after the heading and "make package".
lines=$(awk '/^## Install$/ { on = 1; next }
             on && /^```/ { if (fence++) exit; next }
             on && fence && /^make package/ { exit }
             on && fence { sub(/[ ]+#.*/, ""); print }' "$src/README.md")
[ -n "$lines" ] || { echo "no install lines in the README"; exit 1; }
echo "$lines" | grep -q '^cmake --install' || { echo "no cmake --install line: $lines"; exit 1; }
cd "$work/tree" || exit 1
while IFS= read -r line; do
    line=${line//\~\/.local/$work/prefix}
    bash -c "$line" > "$work/log" 2>&1 || { echo "failed: $line"; tail -n 20 "$work/log"; exit 1; }
done <<< "$lines"
fail=0
for f in bin/korven share/man/man1/korven.1.gz share/doc/korven/LICENSE share/doc/korven/README.md \
         share/doc/korven/examples/TELIX.USE share/doc/korven/examples/KORVEN.PAY \
         share/bash-completion/completions/korven; do
    [ -f "$work/prefix/$f" ] || { echo "not installed: $f"; fail=1; }
done
"$work/prefix/bin/korven" --version | grep -q '^korven ' || { echo "the installed korven does not run"; fail=1; }
exit $fail
