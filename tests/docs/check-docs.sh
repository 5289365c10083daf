#!/usr/bin/env bash
# Keeps the manual pages and the bash completion of zentranactl in step with the code.
#
#   check-docs.sh sources SOURCE_DIR
#       The command objects and commands that the service dispatches, zentranactl's options and
#       shortcut words, and the service's settings keys and command-line words are read from
#       their source files. Every object/command pair must be offered by the completion (no more,
#       no fewer) and listed under its object in zentranactl.1.scd (no more, no fewer); the
#       completion must parse and complete what a user types.
#   check-docs.sh manpages MAN_DIR
#       Each built page renders without a warning from man (as lintian runs it) and has a NAME
#       line that mandb can read. Ends with 77 (skipped) where man-db is not installed.
set -uo pipefail

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

sorted_words() { tr ' ' '\n' | sed '/^$/d' | sort -u; }

# The names that a grep -oE pattern finds in a file, without the text around the name.
names_in() {
    local file=$1 pattern=$2
    grep -oE "$pattern" "$file" | sed -E 's/.*"([^"]+)".*/\1/' | sort -u
}

# Compares two sorted lists; says what one has that the other lacks.
same_set() {
    local what=$1 expected=$2 actual=$3
    local missing extra
    missing=$(comm -23 <(echo "$expected") <(echo "$actual") | tr '\n' ' ')
    extra=$(comm -13 <(echo "$expected") <(echo "$actual") | tr '\n' ' ')
    [ -z "$missing" ] || fail "$what lacks: $missing"
    [ -z "$extra" ] || fail "$what has, but the code does not: $extra"
}

# ---------------------------------------------------------------------------------------------
# What the code dispatches and accepts.

# The file that holds each command object's dispatch table.
table_file_of() {
    case $1 in
    MAIN) echo service/commands/mainfunctions.cpp ;;
    DEVICEMANAGER) echo service/commands/devicemanagerfunctions.cpp ;;
    ZONEMANAGER) echo service/commands/zonemanagerfunctions.cpp ;;
    *) return 1 ;;
    esac
}

dispatched_objects() {
    names_in service/app/audioservice.cpp 'Register\("[A-Z]+"'
}

# Table rows {"NAME", Handler} and commands_.Add("NAME", Handler), where the handler is a
# function's name or a lambda, perhaps on the next line. Rows of replies, such as
# {"ZONEID", std::to_string(...)}, have a value there instead.
dispatched_commands() {
    grep -ozP '(\{|Add\()"\K[A-Z]+(?=",\s*(\[|[A-Z][A-Za-z]*[})]))' "$(table_file_of "$1")" |
        tr '\0' '\n' | sed '/^$/d' | sort -u
}

ctl_options() {
    names_in ctl/ctloptions.cpp 'argument == "-[-a-z]*"'
}

ctl_shortcuts() {
    names_in ctl/shortcuts.cpp 'word == "[a-z]+"'
}

service_words() {
    names_in service/host/commandline.cpp 'word == "[-a-z]+"'
}

settings_keys() {
    names_in service/host/settingstable.cpp '\.key = "[A-Za-z]+"'
}

# The reading above must find the tables where they are: a pattern that no longer matches the
# code would otherwise pass every check below with nothing to check.
check_extraction() {
    local object
    local objects
    objects=$(dispatched_objects)
    for object in MAIN DEVICEMANAGER ZONEMANAGER; do
        grep -qx "$object" <<<"$objects" || fail "no Register(\"$object\", ...) found in service/app/audioservice.cpp"
    done
    for object in $objects; do
        if ! table_file_of "$object" >/dev/null; then
            fail "command object $object: tell table_file_of in this test where its commands are"
            continue
        fi
        [ -n "$(dispatched_commands "$object")" ] ||
            fail "no commands of $object found in $(table_file_of "$object")"
    done
    grep -qx PINGSERVER <<<"$(dispatched_commands MAIN)" || fail "MAIN PINGSERVER not found"
    grep -qx TESTCISCOZONE <<<"$(dispatched_commands DEVICEMANAGER)" ||
        fail "DEVICEMANAGER TESTCISCOZONE not found"
    grep -qx SETOPTIONS <<<"$(dispatched_commands MAIN)" || fail "MAIN SETOPTIONS not found"
    grep -qx -- --json <<<"$(ctl_options)" || fail "zentranactl's options not found"
    grep -qx pages <<<"$(ctl_shortcuts)" || fail "zentranactl's shortcuts not found"
    grep -qx install <<<"$(service_words)" || fail "zentranasvc's command-line words not found"
    grep -qx EnableLogging <<<"$(settings_keys)" || fail "the settings keys not found"
}

# ---------------------------------------------------------------------------------------------
# The completion.

completion=packaging/completion/zentranactl

# What the completion offers for the words of a command line; the cursor is on the last word.
offers() {
    bash --norc --noprofile -c '
        source "$0" || exit 1
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _zentranactl
        printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@" | sed '/^$/d' | sort -u
}

check_completion_parses() {
    bash -n "$completion" || fail "bash -n refuses $completion"
}

# A table of command lines and what the completion must offer for each, exactly.
check_completion_cases() {
    local sounds
    sounds=$(mktemp -d)
    touch "$sounds/chime.wav" "$sounds/chord.wav"
    local -a cases=(
        "zentranactl MAI|MAIN"
        "zentranactl mai|MAIN"
        "zentranactl DEVICEMANAGER ADDCISCOZ|ADDCISCOZONE"
        "zentranactl DEVICEMANAGER addciscoph|ADDCISCOPHONE"
        "zentranactl pa|page pages"
        "zentranactl --js|--json"
        "zentranactl --port 18350 ZONE|ZONEMANAGER"
        "zentranactl --json --timeout 500 MAIN PI|PINGSERVER"
        "zentranactl --param A = B MAIN PI|PINGSERVER"
        "zentranactl --watch --count 1 MAIN GETC|GETCONFIGSETTINGS"
        "zentranactl MAIN PINGSERVER |"
        "zentranactl --raw |"
        "zentranactl --port |"
        "zentranactl -- --w|"
        "zentranactl NOSUCHOBJECT |"
        "zentranactl DEVICEMANAGER TESTCISCOZONE Lobby $sounds/cho|$sounds/chord.wav"
        "zentranactl DEVICEMANAGER TESTCISCOZONE $sounds/cho|"
    )
    local entry line expected actual
    for entry in "${cases[@]}"; do
        line=${entry%%|*}
        expected=$(echo "${entry#*|}" | sorted_words)
        local -a words
        read -ra words <<<"$line"
        # A line that ends in a space completes an empty word.
        [[ $line == *" " ]] && words+=("")
        actual=$(offers "${words[@]}")
        [ "$actual" = "$expected" ] ||
            fail "completion of '$line' offers [${actual//$'\n'/ }], expected [${expected//$'\n'/ }]"
    done
    rm -rf "$sounds"
}

check_completion_against_code() {
    local object
    same_set "completion at the first word" \
        "$( (dispatched_objects; ctl_shortcuts) | sort -u)" "$(offers zentranactl "")"
    # -h is left out on purpose: --help says the same.
    same_set "completion of options" "$(ctl_options | grep -vx -- -h)" "$(offers zentranactl -)"
    for object in $(dispatched_objects); do
        table_file_of "$object" >/dev/null || continue
        same_set "completion of $object commands" "$(dispatched_commands "$object")" \
            "$(offers zentranactl "$object" "")"
    done
}

# ---------------------------------------------------------------------------------------------
# The manual pages' sources.

ctl_page=docs/man/zentranactl.1.scd
service_page=docs/man/zentranasvc.8.scd

# The commands that zentranactl.1 lists under the object: the entries "*NAME* ..." of every
# subsection "## OBJECT" or "## OBJECT: ...".
page_commands() {
    awk -v object="$1" '
        /^## / { inside = ($2 == object || $2 == object ":") ; next }
        /^# / { inside = 0 ; next }
        inside && /^\*[A-Z]+\*/ { print }' "$ctl_page" | sed -E 's/^\*([A-Z]+)\*.*/\1/' | sort -u
}

# The text of one top-level section "# NAME" of a page.
page_section() {
    awk -v name="$2" '/^# / { inside = (substr($0, 3) == name) ; next } inside' "$1"
}

check_ctl_page() {
    local object option word
    for object in $(dispatched_objects); do
        table_file_of "$object" >/dev/null || continue
        same_set "$ctl_page under $object" "$(dispatched_commands "$object")" \
            "$(page_commands "$object")"
    done
    for option in $(ctl_options); do
        page_section "$ctl_page" OPTIONS | grep -qF -- "*$option*" ||
            fail "$ctl_page: option $option is not under OPTIONS"
    done
    for word in $(ctl_shortcuts); do
        page_section "$ctl_page" SHORTCUTS | grep -q "^\*$word\*" ||
            fail "$ctl_page: shortcut $word is not under SHORTCUTS"
    done
    for word in 0 1 2 3 4 5; do
        page_section "$ctl_page" "EXIT STATUS" | grep -qx "\*$word\*" ||
            fail "$ctl_page: exit status $word is not under EXIT STATUS"
    done
}

check_service_page() {
    local key word
    for key in $(settings_keys); do
        page_section "$service_page" SETTINGS | grep -qE "(\*|\] )$key\*" ||
            fail "$service_page: setting $key is not under SETTINGS"
    done
    # The slash spellings are mentioned once, as a group.
    for word in $(service_words | grep -v '^/'); do
        page_section "$service_page" "OPTIONS AND ACTIONS" | grep -qF -- "*$word*" ||
            fail "$service_page: $word is not under OPTIONS AND ACTIONS"
    done
}

check_sources() {
    cd "$1" || exit 1
    check_extraction
    check_completion_parses
    check_completion_cases
    check_completion_against_code
    check_ctl_page
    check_service_page
}

# ---------------------------------------------------------------------------------------------
# The built pages.

check_manpages() {
    local dir=$1 page warnings
    if ! command -v man >/dev/null || ! command -v lexgrog >/dev/null; then
        echo "SKIPPED: man-db is not installed, so the pages cannot be rendered here"
        exit 77
    fi
    for page in zentranasvc.8 zentranactl.1 zentrana.1; do
        if [ ! -f "$dir/$page.gz" ]; then
            fail "$dir/$page.gz is missing: build the target manpages first"
            continue
        fi
        gzip -t "$dir/$page.gz" || fail "$page.gz is not a valid gzip file"
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$dir/$page.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$page: man warns: $warnings"
        lexgrog "$dir/$page.gz" | grep -q " - " || fail "$page: mandb cannot read its NAME line"
    done
}

case ${1:-} in
sources) check_sources "$2" ;;
manpages) check_manpages "$2" ;;
*)
    echo "usage: $0 sources SOURCE_DIR | manpages MAN_DIR" >&2
    exit 2
    ;;
esac
if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
