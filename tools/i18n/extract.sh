#!/usr/bin/env bash
# Writes the catalog template po/qvl.pot from the texts the windows show
# (marked with _(), wxTRANSLATE, TrUtf8, or Tr/QVL_N in the core), and
# brings po/<language>.po up to date with it (msgmerge).
#   tools/i18n/extract.sh           update po/qvl.pot and the .po files
#   tools/i18n/extract.sh --check   only check that po/qvl.pot is current
#                                   and every catalog complete (CI)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"
pot=po/qvl.pot
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The folders whose texts reach a window; qvlctl's own (cli/) stay English.
sources=$(find app views setserial_window alias discovery setserial platform/hive -name '*.cpp' -o -name '*.h' |
  LC_ALL=C sort)
# shellcheck disable=SC2086
xgettext --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file \
  --keyword=_ --keyword=wxTRANSLATE --keyword=wxGetTranslation:1 --keyword=TrUtf8 \
  --keyword=Tr --keyword=QVL_N --keyword=wxPLURAL:1,2 \
  --package-name=qvl --msgid-bugs-address=support@korvane.example --copyright-holder=KORVANE \
  --sort-by-file -o "$tmp/qvl.pot" $sources
# The creation date alone differs between two runs on the same sources.
strip() { grep -v '^"POT-Creation-Date:' "$1"; }

if [ "${1:-}" = --check ]; then
  if ! diff -u <(strip "$pot") <(strip "$tmp/qvl.pot") >"$tmp/diff"; then
    head -40 "$tmp/diff"
    echo "i18n: po/qvl.pot is not current: run tools/i18n/extract.sh"; exit 1
  fi
  for po in po/*.po; do
    msgfmt --check --statistics -o /dev/null "$po" 2>"$tmp/stats" || { cat "$tmp/stats"; exit 1; }
    stats=$(cat "$tmp/stats")
    # Every text translated: no fuzzy and no untranslated ones.
    if grep -qE 'fuzzy|untranslated' <<<"$stats"; then echo "i18n: $po: $stats"; exit 1; fi
    # Every text of the template is in the catalog.
    missing=$(msgcmp "$po" "$pot" 2>&1 >/dev/null || true)
    [ -z "$missing" ] || { echo "i18n: $po: $missing"; exit 1; }
    echo "i18n: $po: $stats"
  done
  exit 0
fi
cp "$tmp/qvl.pot" "$pot"
for po in po/*.po; do
  [ -e "$po" ] || continue
  msgmerge --quiet --update --backup=none --no-fuzzy-matching --add-location=file "$po" "$pot"
done
echo "i18n: $(grep -c '^msgid ' "$pot") texts in $pot"
