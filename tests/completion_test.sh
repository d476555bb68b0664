#!/usr/bin/env bash
# The bash completion: the long options, the files each names (tariffs of
# their kind, in any case), names quoted as bash quotes them, words as logs,
# and the /$ form written in quotes. (tests/completion_pty_test.py types
# them into a real bash.)
set -u
completion=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch TELIX.USE old.use RATES.PAY home.pay notes.txt 'my rates.pay'
mkdir logs
# shellcheck source=/dev/null
source "$completion"
fail=0
complete_line() { # the line typed so far; prints the replies sorted
    COMP_LINE=$1
    COMP_POINT=${#1}
    # Words as bash cuts them: at blanks, and at '=' when it breaks words.
    local w
    COMP_WORDS=()
    for w in $1; do
        if [[ $COMP_WORDBREAKS == *=* && $w == *=* ]]; then
            COMP_WORDS+=("${w%%=*}" "=")
            [[ -n ${w#*=} ]] && COMP_WORDS+=("${w#*=}")
        else
            COMP_WORDS+=("$w")
        fi
    done
    [[ $1 == *' ' || ($COMP_WORDBREAKS == *=* && $1 == *=) ]] && [[ ${COMP_WORDS[-1]} != '=' || $1 == *' ' ]] && COMP_WORDS+=("")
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
expect 'korven --log=o' '--log=old.use '
expect 'korven --log=l' '--log=logs/ '
expect 'korven --tariff=m' '--tariff=my\ rates.pay '
expect 'korven o' 'old.use '
expect 'korven -- o' 'old.use '
expect 'korven --tariff=R' '--tariff=RATES.PAY '
expect 'korven --tariff ' 'RATES.PAY home.pay logs/ my\ rates.pay '
expect 'korven --listing=n' '--listing=notes.txt '
expect 'korven /Uo' '/Uold.use '
expect 'korven /$' "'/\$RATES.PAY' '/\$home.pay' '/\$logs/' '/\$my rates.pay' "
expect "korven '/\$h" "'/\$home.pay' "
# Where bash cuts words at '=', only what follows it is completed.
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
expect 'korven --tariff=R' 'RATES.PAY '
exit $fail
