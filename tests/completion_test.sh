#!/usr/bin/env bash
# The bash completion: the long options, the files each names (of its kind,
# in any case), and the /$ form written in quotes.
set -u
completion=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch TELIX.USE old.use RATES.PAY home.pay notes.txt
mkdir logs
# shellcheck source=/dev/null
source "$completion"
fail=0
complete_line() { # the line typed so far; prints the replies sorted
    COMP_LINE=$1
    COMP_POINT=${#1}
    read -ra COMP_WORDS <<< "$1"
    [[ $1 == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _korven
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
expect() { # line, the replies
    local got
    got=$(complete_line "$1")
    [ "$got" = "$2" ] || { echo "'$1': '$got', not '$2'"; fail=1; }
}
COMP_WORDBREAKS=$' \t\n"\'><;|&(:'
expect 'korven --ta' '--tariff= '
expect 'korven --c' '--check --csv --csv= '
expect 'korven --log=' '--log=TELIX.USE --log=logs/ --log=old.use '
expect 'korven --tariff=R' '--tariff=RATES.PAY '
expect 'korven --tariff ' 'RATES.PAY home.pay logs/ '
expect 'korven --listing=n' '--listing=notes.txt '
expect 'korven /U' '/UTELIX.USE /Ulogs/ /Uold.use '
expect 'korven /$' "'/\$RATES.PAY' '/\$home.pay' '/\$logs/' "
expect "korven '/\$h" "'/\$home.pay' "
# Where bash cuts words at '=', only what follows it is completed.
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
expect 'korven --tariff=R' 'RATES.PAY '
exit $fail
