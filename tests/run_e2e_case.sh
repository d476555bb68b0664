#!/usr/bin/env bash
# Runs korven on one end-to-end case and compares all it wrote with the
# case's expected files, byte for byte.
#
# A case folder holds:
#   why        one line: what the case catches
#   unix_only  present when the case needs a Unix system (devices, links,
#              argument bytes): it is not run on Windows
#   args       the arguments, one a line (optional; none when missing)
#   stdin      what korven reads on standard input (optional; empty)
#   stdout_to  a device standard output goes to, such as /dev/full
#              (optional; expected/stdout is then empty)
#   setup      a bash script run in the scratch folder first (optional);
#              what it makes counts as input
#   expected/  stdout, stderr, status, and every file korven must leave in
#              the scratch folder besides the case's own inputs; a file
#              korven writes that is not there fails the case, and so does
#              an input korven changed.
# Every other file of the case is an input, copied into the scratch folder.
set -u
korven=$1
case_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for f in "$case_dir"/*; do
    name=$(basename "$f")
    case $name in why|unix_only|args|stdin|stdout_to|setup|expected) ;; *) cp -r -- "$f" "$scratch/" ;; esac
done
cd "$scratch" || exit 1
if [ -f "$case_dir/setup" ]; then bash "$case_dir/setup" || { echo "setup failed"; exit 1; }; fi
ls -A | sort > .inputs

args=()
if [ -f "$case_dir/args" ]; then
    while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < "$case_dir/args"
fi
stdin=/dev/null
[ -f "$case_dir/stdin" ] && stdin=$case_dir/stdin

stdout=$scratch/.stdout
[ -f "$case_dir/stdout_to" ] && stdout=$(cat "$case_dir/stdout_to") && : > "$scratch/.stdout"
"$korven" "${args[@]}" < "$stdin" > "$stdout" 2> "$scratch/.stderr"
echo $? > "$scratch/.status"

fail=0
compare() { # expected actual label
    if ! cmp -s "$1" "$2"; then
        echo "--- $3 differs:"
        diff <(od -c "$1") <(od -c "$2") | head -n 40
        fail=1
    fi
}
compare "$case_dir/expected/stdout" .stdout stdout
compare "$case_dir/expected/stderr" .stderr stderr
compare "$case_dir/expected/status" .status status
for f in "$case_dir"/expected/*; do
    name=$(basename "$f")
    case $name in stdout|stderr|status) continue ;; esac
    if [ ! -e "$name" ]; then echo "--- $name was not written"; fail=1; continue; fi
    compare "$f" "./$name" "$name"
done
# Inputs korven must not touch stay byte for byte as they were.
for f in "$case_dir"/*; do
    name=$(basename "$f")
    case $name in why|unix_only|args|stdin|stdout_to|setup|expected) continue ;; esac
    [ -f "$f" ] && [ ! -e "$case_dir/expected/$name" ] && compare "$f" "./$name" "input $name"
done
for name in $(ls -A | grep -v -x -e .stdout -e .stderr -e .status -e .inputs); do
    grep -q -x -F -e "$name" .inputs && continue
    [ -e "$case_dir/expected/$name" ] || { echo "--- $name written but not expected"; fail=1; }
done
exit $fail
