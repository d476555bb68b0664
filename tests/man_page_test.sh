#!/usr/bin/env bash
# The man page renders without a single warning from groff.
set -u
page=$1
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "$warnings"
    exit 1
fi
# and man itself shows it, with the sections a reader looks for
text=$(MANWIDTH=80 man -l "$page" 2>&1) || { echo "$text"; exit 1; }
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<< "$text" || { echo "no $section section"; exit 1; }
done
