#!/usr/bin/env bash
# Extracts every translated text of the program's sources into
# po/SleeveFind.pot and refreshes the English catalog from it.
# Usage: po/update-pot.sh [output.pot]   (default po/SleeveFind.pot)
# The translated catalogs are merged by hand: msgmerge -U po/nl.po po/SleeveFind.pot
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-po/SleeveFind.pot}

# The program's own sources; tests and tools are not shown to users.
dirs=()
for d in platform net settings plugin_host update_client plugins assets gui searcher updater cli; do
  [ -d "$d" ] && dirs+=("$d")
done
mapfile -t files < <(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)

xgettext --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: \
  --keyword=_ --keyword=wxTRANSLATE --keyword=wxPLURAL:1,2 \
  --keyword=wxGETTEXT_IN_CONTEXT:1c,2 --keyword=wxTRANSLATE_IN_CONTEXT:1c,2 \
  --package-name=SleeveFind --package-version=2.3.4 \
  --msgid-bugs-address=translations@sleevefind.example \
  --sort-by-file --no-wrap -o "$out.tmp" "${files[@]}"
# xgettext leaves the charset unset (the sources are UTF-8); the version
# field holds the bare version, which the update check compares.
sed -i -e 's/charset=CHARSET/charset=UTF-8/' \
  -e 's/^"Project-Id-Version: .*"/"Project-Id-Version: 2.3.4\\n"/' \
  -e '1s/.*/# Translatable texts of SleeveFind./' \
  -e '2s/.*/# This file is made by po\/update-pot.sh; do not edit it./' \
  -e '3,4d' "$out.tmp"
mv "$out.tmp" "$out"

# English: every text as written, so that English can be chosen like any
# other language.
if [ "$out" = po/SleeveFind.pot ]; then
  msgen --no-wrap "$out" | sed \
    -e 's/^"Language: \\n"/"Language: en\\n"/' \
    -e 's/^"Language-Team: .*"/"Language-Team: English\\n"/' \
    -e 's/^"Last-Translator: .*"/"Last-Translator: SleeveFind developers <translations@sleevefind.example>\\n"/' \
    -e 's/^"PO-Revision-Date: .*"/"PO-Revision-Date: 2026-12-15 03:00+0000\\n"/' \
    -e 's/^"Plural-Forms: .*"/"Plural-Forms: nplurals=2; plural=(n != 1);\\n"/' \
    > po/en.po.tmp
  # The header is not fuzzy once filled in.
  sed -i '0,/^#, fuzzy$/{/^#, fuzzy$/d}' po/en.po.tmp
  mv po/en.po.tmp po/en.po
fi
echo "wrote $out"
