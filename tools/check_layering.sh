#!/usr/bin/env bash
# Checks the layering of the source folders against their READMEs.
#
# Every top-level folder whose README.md has a paragraph starting "May use:"
# is a layer. The folders named in that paragraph (outside parentheses, as
# words, with or without backticks and a trailing slash) are the layers it may
# use; a folder it does not name is forbidden to it. The check fails when
#   - a file of a layer (any depth: .h, .cpp, .inc, .rc, .in) includes a header
#     of a layer it may not use (#include "other/..." or <other/...>),
#   - a layer's CMakeLists.txt (any depth) links or depends on the library of a
#     layer it may not use (a word in vel_library, vel_executable,
#     target_link_libraries or add_dependencies that is a layer's name),
#   - the declared rules form a cycle (dependencies point downward only),
#   - a top-level folder builds a library (vel_library) but has no rule.
# Usage: tools/check_layering.sh [ROOT]   (default: the repository)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

layers=()
for readme in */README.md; do
  dir=${readme%/README.md}
  grep -q '^May use:' "$readme" && layers+=("$dir")
done
if [ ${#layers[@]} -eq 0 ]; then
  echo "layering: no folder README with a \"May use:\" rule under $root" >&2
  exit 1
fi

failures=0
fail() { echo "layering: $*" >&2; failures=$((failures + 1)); }

# A folder library without a rule would go unchecked.
for cmake in */CMakeLists.txt; do
  dir=${cmake%/CMakeLists.txt}
  grep -q '^[[:space:]]*vel_library[[:space:]]*(' "$cmake" || continue
  grep -qs '^May use:' "$dir/README.md" || fail "$dir/ builds a library but its README.md has no \"May use:\" rule"
done

# "layer used" pairs of the declared rules.
rules=$(mktemp)
trap 'rm -f "$rules"' EXIT
for dir in "${layers[@]}"; do
  awk -v self="$dir" -v names="${layers[*]}" '
    BEGIN { n = split(names, list, " "); for (i = 1; i <= n; i++) known[list[i]] = 1 }
    /^May use:/ { inside = 1; sub(/^May use:/, "") }
    inside && /^[[:space:]]*$/ { exit }
    inside { text = text " " $0 }
    END {
      while (gsub(/\([^()]*\)/, " ", text)) {}
      gsub(/`/, " ", text)
      m = split(text, words, /[^A-Za-z0-9_\/\x27-]+/)
      for (i = 1; i <= m; i++) {
        w = words[i]; sub(/\/$/, "", w)
        if (w in known && w != self) print self, w
      }
    }' "$dir/README.md"
done | sort -u >"$rules"

allowed() { grep -qx "$1 $2" "$rules"; }
is_layer() { local d; for d in "${layers[@]}"; do [ "$d" = "$1" ] && return 0; done; return 1; }

for dir in "${layers[@]}"; do
  # Includes of another top-level folder's headers.
  while IFS=: read -r file line used; do
    [ "$used" = "$dir" ] && continue
    is_layer "$used" || continue
    allowed "$dir" "$used" || fail "$file:$line includes $used/ but $dir/README.md does not allow $used"
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name '*.rc' -o -name '*.in' \) \
             -print0 | xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][A-Za-z0-9_]+/' |
             sed -E 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([A-Za-z0-9_]+)\/.*/\1:\2:\3/')
  # Libraries named in the folder's CMake files.
  while IFS=: read -r file line used; do
    [ "$used" = "$dir" ] && continue
    allowed "$dir" "$used" || fail "$file:$line links $used but $dir/README.md does not allow $used"
  done < <(find "$dir" -type f -name CMakeLists.txt -print0 | xargs -0 -r awk -v names="${layers[*]}" '
      BEGIN { n = split(names, list, " "); for (i = 1; i <= n; i++) known[list[i]] = 1 }
      FNR == 1 { open = 0 }
      /^[[:space:]]*(vel_library|vel_executable|target_link_libraries|add_dependencies)[[:space:]]*\(/ { open = 1 }
      open {
        text = $0; sub(/#.*/, "", text)
        m = split(text, words, /[^A-Za-z0-9_]+/)
        for (i = 1; i <= m; i++) if (words[i] in known) print FILENAME ":" FNR ":" words[i]
        if (text ~ /\)/) open = 0
      }')
done

# A cycle in the declared rules: repeatedly drop the layers that use nothing
# left; whatever cannot be dropped lies on or above a cycle.
remaining=$(cut -d' ' -f1,2 "$rules")
left=("${layers[@]}")
while :; do
  next=()
  for dir in "${left[@]}"; do
    if printf '%s\n' "$remaining" | awk -v d="$dir" '$1 == d { found = 1 } END { exit !found }'; then next+=("$dir"); fi
  done
  [ ${#next[@]} -eq ${#left[@]} ] && break
  keep=" ${next[*]} "
  remaining=$(printf '%s\n' "$remaining" | awk -v keep="$keep" 'index(keep, " " $2 " ")')
  left=("${next[@]}")
  [ ${#left[@]} -eq 0 ] && break
done
if [ ${#left[@]} -gt 0 ]; then
  fail "the rules of ${left[*]} form a cycle: $(printf '%s\n' "$remaining" | awk '{ printf "%s%s->%s", sep, $1, $2; sep = ", " }')"
fi

if [ "$failures" -gt 0 ]; then
  echo "layering: $failures violation(s)" >&2
  exit 1
fi
echo "layering: ${#layers[@]} folders (${layers[*]}) keep their rules"
