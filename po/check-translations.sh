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
  untranslated=$(msgattrib --untranslated --no-obsolete --no-wrap "$tmp/$lang.po" | grep -c '^msgid "[^"]' || true)
  fuzzy=$(msgattrib --only-fuzzy --no-obsolete --no-wrap "$tmp/$lang.po" | grep -c '^msgid "[^"]' || true)
  if [ "$untranslated" -eq 0 ] && [ "$fuzzy" -eq 0 ]; then
    echo "$lang: complete"
    continue
  fi
  status=1
  echo "$lang: $untranslated untranslated, $fuzzy fuzzy"
  msgattrib --untranslated --no-obsolete --no-wrap "$tmp/$lang.po" | grep '^msgid "[^"]' | sed 's/^/  untranslated: /'
  msgattrib --only-fuzzy --no-obsolete --no-wrap "$tmp/$lang.po" | grep '^msgid "[^"]' | sed 's/^/  fuzzy: /'
done
[ $status -ne 0 ] && echo "Update the catalogs: po/update-pot.sh, then msgmerge -U po/<lang>.po po/SleeveFind.pot and translate."
exit $status
