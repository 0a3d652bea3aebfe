#!/usr/bin/env bash
# Lists, per shipped language, the texts of the current sources that its
# catalog does not translate or marks fuzzy. Exits non-zero when any
# catalog has one. The sources are extracted afresh, so texts added since
# po/SleeveFind.pot was last made count too.
# Usage: po/check-translations.sh
set -uo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

po/update-pot.sh "$tmp/current.pot" >/dev/null || { echo "check-translations: extraction failed"; exit 2; }

status=0
for po in po/*.po; do
  lang=$(basename "$po" .po)
  # Merge without fuzzy matching: a guessed translation is not a translation.
  if ! msgmerge --quiet --no-fuzzy-matching --no-wrap -o "$tmp/$lang.po" "$po" "$tmp/current.pot"; then
    echo "$lang: cannot merge $po"; status=1; continue
  fi
  # msgfmt counts every entry, also texts that span lines (those with "\n").
  stats=$(LC_ALL=C msgfmt --statistics -o /dev/null "$tmp/$lang.po" 2>&1)
  untranslated=$(sed -n 's/.* \([0-9][0-9]*\) untranslated message.*/\1/p' <<<"$stats")
  fuzzy=$(sed -n 's/.* \([0-9][0-9]*\) fuzzy translation.*/\1/p' <<<"$stats")
  untranslated=${untranslated:-0}
  fuzzy=${fuzzy:-0}
  if [ "$untranslated" -eq 0 ] && [ "$fuzzy" -eq 0 ]; then
    echo "$lang: complete"
    continue
  fi
  status=1
  echo "$lang: $untranslated untranslated, $fuzzy fuzzy"
  # The first block of msgattrib's output is the catalog header.
  msgattrib --untranslated --no-obsolete --no-location --no-wrap "$tmp/$lang.po" | sed '1,/^$/d' | grep -v '^msgstr\|^$' | sed 's/^/  untranslated: /'
  msgattrib --only-fuzzy --no-obsolete --no-location --no-wrap "$tmp/$lang.po" | sed '1,/^$/d' | grep -v '^msgstr\|^$\|^#' | sed 's/^/  fuzzy: /'
done
[ $status -ne 0 ] && echo "Update the catalogs: po/update-pot.sh, then msgmerge -U po/<lang>.po po/SleeveFind.pot and translate."
exit $status
