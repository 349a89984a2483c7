# bash completion for ruvo-cli (bash-completion's layout: completions/ruvo-cli).
# Completes the commands, each command's options, the values of the options that take one of a
# few, file names where a command reads a file and folders for --settings. The word lists are
# those of ruvo-cli's own help: scripts/check-completion runs this function and compares its
# answers with what `ruvo-cli --help` and `ruvo-cli COMMAND --help` print. The ids of the audio
# APIs and of the MIDI backends are read from the help of the program being completed, which
# takes them from the backends' own tables.

_ruvo_cli_commands="notes note play sing accompaniment sequence devices export stress table verse"

# The options of command $1, as its --help lists them.
_ruvo_cli_options() {
    local run="--device --virtual-clock --trace --midi-backends --audio"
    local store="--defaults --settings"
    case $1 in
    notes) echo "$store --pause" ;;
    note) echo "--play --midi $run" ;;
    play) echo "$store --beep --midi --tempo --instrument $run" ;;
    sing) echo "$store --tempo --voice --audio" ;;
    accompaniment) echo "$store --beep --instrument" ;;
    sequence) echo "--settings --sections --step --loud --events $run" ;;
    devices) echo "--settings --select --midi-backends" ;;
    export) echo "$store --beep --midi --tempo --instrument --accompaniment --rate --voice -o --output" ;;
    stress) echo "--settings --add" ;;
    table) echo "$store --reset --set --pause" ;;
    verse) echo "--settings --json" ;;
    esac
    echo "-h --help"
}

# The ids that `PROGRAM COMMAND --help` names after TEXT, to the end of that sentence:
# "Audio API: auto, pulse, jack, alsa or null." gives "auto pulse jack alsa null".
#   _ruvo_cli_help_ids PROGRAM COMMAND TEXT
_ruvo_cli_help_ids() {
    "$1" "$2" --help 2>/dev/null | tr '\n' ' ' | tr -s ' ' |
        sed -n "s/.*$3 \([^.]*\)\..*/\1/p" | sed -E 's/(, or|,| or) / /g; s/,/ /g'
}

# --midi-backends takes "none" or a comma-separated list: the ids not yet in the list are
# offered after the last comma.
#   _ruvo_cli_backends PROGRAM CURRENT_WORD
_ruvo_cli_backends() {
    local program=$1 cur=$2 ids id
    ids=$(_ruvo_cli_help_ids "$program" devices "in order: some of")
    ids=$(for id in $ids; do [[ $id == none ]] || echo "$id"; done)
    if [[ $cur != *,* ]]; then
        COMPREPLY=($(compgen -W "$ids none" -- "$cur"))
        return
    fi
    local chosen=${cur%,*}
    local -a left=()
    for id in $ids; do
        [[ ,$chosen, == *,$id,* ]] || left+=("$chosen,$id")
    done
    COMPREPLY=($(compgen -W "${left[*]}" -- "$cur"))
    compopt -o nospace 2>/dev/null
}

_ruvo_cli() {
    local cur prev words cword split
    _init_completion -s || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$_ruvo_cli_commands --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]}

    case $prev in
    --audio)
        COMPREPLY=($(compgen -W "$(_ruvo_cli_help_ids "$1" play "Audio API:")" -- "$cur"))
        return
        ;;
    --midi-backends)
        _ruvo_cli_backends "$1" "$cur"
        return
        ;;
    --pause)
        COMPREPLY=($(compgen -W "1P 2P 4P" -- "$cur"))
        return
        ;;
    --rate)
        COMPREPLY=($(compgen -W "44100 48000" -- "$cur"))
        return
        ;;
    --voice)
        COMPREPLY=($(compgen -W "high low" -- "$cur"))
        return
        ;;
    --settings)
        _filedir -d
        return
        ;;
    -o | --output)
        _filedir
        return
        ;;
    --device | --select | --tempo | --instrument | --sections | --step | --loud | --add)
        # a number or a word of the user's own
        return
        ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_ruvo_cli_options "$command")" -- "$cur"))
        return
    fi
    case $command in
    notes | play | sing | accompaniment | sequence | export | stress | verse)
        _filedir
        ;;
    table)
        # --set ROW FIELD VALUE: the field after the row
        if ((cword >= 4)) && [[ ${words[cword - 2]} == --set ]]; then
            COMPREPLY=($(compgen -W "stressed unstressed colour" -- "$cur"))
        fi
        ;;
    esac
} &&
    complete -F _ruvo_cli ruvo-cli
