#!/usr/bin/env bash
# A package in two languages run without /l: and without a quiet option asks
# for the language; the chosen one is the run's language: after choosing
# German the run's questions come in German with German buttons. A quiet run
# asks nothing.
source "$(dirname "$0")/e2e.sh"
source "$(dirname "$0")/ui_helpers.sh"
e2e_begin "$@"

e2e_build "$E2E_DIR/pkg" <<'TOML'
[product]
name = "E2E Language"
version = "1.0"
publisher = "Example"
product_code = "{7C2D8E3B-4E5F-4B7C-9DAE-1F2A3B4C5D6E}"
default_folder = "<ProgramFiles64Folder>\\E2E Language"
languages = [{ id = 1033, name = "English", short_name = "English" }, { id = 1031, name = "Deutsch", short_name = "Deutsch" }]
log_name = "E2ELanguage"
main_sequence = "Ask"

[[sequences]]
name = "Ask"
[[sequences.actions]]
type = "none"
name = "Question"
ask = true
question = { default = "Go on?", 1031 = "Weiter?" }
TOML
setup=$E2E_DIR/pkg/out/Setup.exe
title="E2E Language"

e2e_start "$setup"
check "the language dialog appears" ui wait "$title" 256
lines=$(ui lines "$title" 256 256)
check "it lists both languages ($(echo $lines | tr '\n' ' '))" test "$(printf '%s\n' "$lines" | wc -l)" = 2
check "with the prompt" test "$(ui text "$title" 256 257)" = "&Please select the installation language from the following list:"
ui_shot language-dialog-en
german=$(printf '%s\n' "$lines" | grep -n '^Deutsch' | cut -d: -f1)
ui pick "$title" 256 256 $((german - 1))
ui click "$title" 256 1
check "the question comes in German" test "$(ui caption "$title" | sed -n 2p)" = "Weiter?"
check "with German buttons" test "$(ui text "$title" 65535 6)" = "&Ja"
ui_shot question-de
ui click "$title" 65535 7
e2e_finish
check "the run ends by itself (exit $E2E_EXIT)" test "$E2E_EXIT" -ne 124
log=$(ls -t "$E2E_TEMP"/E2ELanguage-*.log | head -n 1)
check "the log names German as the run's language" grep -q -a '^00072023|.*|1031|0' "$log"

# A quiet run shows no dialog and takes the user's language.
e2e_run "$setup" /q1
check "a quiet run asks nothing and ends by itself (exit $E2E_EXIT)" test "$E2E_EXIT" -ne 124
e2e_end
