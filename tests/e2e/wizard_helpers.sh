# wizard_helpers.sh: sourced after e2e.sh and ui_helpers.sh by the wizard
# tests (wizard_*_test.sh): the product they install and the walk through
# its standard pages.
#
#   wizard_project DIR NAME CODE [LANGUAGES] [EXTRA_TOML]
#       writes and builds DIR/project.toml: the standard pages with a licence
#       and a readme, the components Main (fixed, folder changeable: app.txt
#       in <INSTALLDIR>), Extras (selected: extras\extra.txt) and Tools (not
#       selected: tools\tool.txt); log name NAME without blanks
#   wizard_payload DIR COUNT       prints the TOML of a fixed component "Payload" of COUNT files
#                                  of 1 MB (in <INSTALLDIR>\big), stored without compression, that
#                                  keeps the progress page up for a while (give it as EXTRA_TOML)
#   wizard_next PAGE               Next on the page once it is shown
#   wizard_to_options              from the welcome page to the options page, the licence agreed
#   wizard_cancel PAGE             Cancel on the page, Yes to the query, Finish on the Cancelled page
#   wizard_finish                  Finish on the completed page, then waits for the run's end

wizard_project() {
  local dir=$1 name=$2 code=$3 languages=${4:-[1033]} extra=${5:-}
  mkdir -p "$dir/files/main" "$dir/files/extras" "$dir/files/tools"
  echo "The program of $name." >"$dir/files/main/app.txt"
  echo "An extra file of $name." >"$dir/files/extras/extra.txt"
  echo "A tool of $name." >"$dir/files/tools/tool.txt"
  printf 'The licence of %s.\r\n\r\nUse it kindly.\r\n' "$name" >"$dir/licence.txt"
  printf 'Important information about %s.\r\n' "$name" >"$dir/readme.txt"
  cat >"$dir/project.toml" <<EOF
readme = "readme.txt"

[product]
name = "$name"
version = "1.0"
publisher = "Example"
product_code = "$code"
default_folder = "<ProgramFiles64Folder>\\\\$name"
languages = $languages
log_name = "${name// /}"

[wizard]
licence = "licence.txt"
web_site = "https://example.com/"

[[components]]
name = "Main"
title = { default = "Main files", 1031 = "Hauptdateien" }
description = "The program."
folder = "<INSTALLDIR>"
default_state = "fixed"
folder_changeable = true
[[components.files]]
source = "files/main/*"

[[components]]
name = "Extras"
title = { default = "Extra files", 1031 = "Zusatzdateien" }
description = "Extra files of the program."
folder = "<INSTALLDIR>\\\\extras"
default_state = "selected"
[[components.files]]
source = "files/extras/*"

[[components]]
name = "Tools"
title = { default = "Tool files", 1031 = "Werkzeuge" }
description = "Tools that few need."
folder = "<INSTALLDIR>\\\\tools"
default_state = "not_selected"
[[components.files]]
source = "files/tools/*"
$extra
EOF
  e2e_build "$dir"
}

wizard_payload() {
  local dir=$1 count=$2 i part
  mkdir -p "$dir/files/big"
  for ((i = 0; i < count; i++)); do
    part=$dir/files/big/part$(printf '%03d' "$i").bin
    echo "part $i of the slow payload" >"$part"
    truncate -s 1M "$part"
  done
  cat <<'EOF'
[[components]]
name = "Payload"
folder = "<INSTALLDIR>\\big"
default_state = "fixed"
user_option = false
[[components.files]]
source = "files/big/*"

[archive]
format = "zlib"
level = 0
EOF
}

wizard_next() {
  ui_wait_page "$1" >/dev/null || { echo "  the $1 page did not come"; return 1; }
  ui_on "$1" until "$UI_NEXT" enabled 10000 && ui_on "$1" click "$UI_NEXT"
}

wizard_to_options() {
  wizard_next welcome && wizard_next readme && ui_wait_page licence >/dev/null &&
    ui_on licence tick "$UI_AGREE" && wizard_next licence && ui_wait_page options >/dev/null
}

wizard_cancel() {
  ui_on "$1" click "$UI_CANCEL" && ui click "" "$(ui_page box)" "$UI_YES" &&
    ui_wait_page cancelled >/dev/null && ui_on cancelled click "$UI_FINISH"
}

wizard_finish() {
  ui_wait_page completed >/dev/null && ui_on completed click "$UI_FINISH" || return 1
  e2e_finish
}
