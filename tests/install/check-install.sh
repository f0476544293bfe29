#!/usr/bin/env bash
# The install tree and the Debian package: every file the program needs, a valid desktop entry,
# a man page per program, and the installed program starting in an empty folder.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
work="$(mktemp -d)"
pkg="$(mktemp -d)"
trap 'rm -rf "$prefix" "$work" "$pkg"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

programs="velmora velmora-demo velmora-decline velmora-report velmora-backup velmora-web velmora-websvc velmora-history velmora-search velmora-migrate velmora-reception velmora-invoice"
for p in $programs; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is missing"
  [ -s "$prefix/share/man/man1/$p.1.gz" ] || fail "no man page for $p"
done
for f in share/applications/velmora.desktop share/icons/hicolor/scalable/apps/velmora.svg \
         share/velmora/schema/sqlite.sql share/velmora/schema/sqlite_y.sql \
         share/velmora/templates/answer.rtf share/velmora/templates/card.rtf \
         share/velmora/templates/no_documents.rtf share/velmora/templates/genealogical.rtf \
         share/velmora/templates/thematic.rtf share/velmora/templates/refusal.rtf \
         share/velmora/templates/forwarding.rtf share/velmora/templates/invoice.rtf \
         share/velmora/templates/president.xlsx \
         share/velmora/templates/report_y.xlsx share/velmora/templates/table.html \
         share/velmora/reception.conf lib/systemd/system/velmora-reception.service; do
  [ -s "$prefix/$f" ] || fail "$f is missing"
done
desktop-file-validate "$prefix/share/applications/velmora.desktop" || fail "desktop entry does not validate"
if command -v systemd-analyze >/dev/null; then
  # The unit names the installed program; check it against a copy that names this tree's.
  unit="$work/velmora-reception.service"
  sed "s|/usr/bin/velmora-reception|$prefix/bin/velmora-reception|" \
    "$prefix/lib/systemd/system/velmora-reception.service" >"$unit"
  out="$(systemd-analyze verify --man=no "$unit" 2>&1)" || fail "systemd unit: $out"
  [ -z "$out" ] || fail "systemd unit: $out"
fi
grep -qx 'Exec=velmora --choose-base' "$prefix/share/applications/velmora.desktop" || fail "desktop entry Exec"
if command -v man >/dev/null; then
  for p in $programs; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$p.1.gz" 2>&1 >/dev/null || true)"
    [ -z "$warnings" ] || fail "man page of $p: $warnings"
  done
fi

# The installed program alone, in an empty folder: it asks for the database set-up.
set +e
out="$(cd "$work" && QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora" --smoke 2>&1)"
code=$?
set -e
[ "$code" = 4 ] || fail "velmora --smoke in an empty folder ended with $code: $out"
grep -q 'Требуется настройка базы данных' <<<"$out" || fail "no set-up message: $out"
[ -d "$work/Ответы" ] || fail "the answers folder was not made"
# --base names the folder outright, whatever the working directory.
set +e
out="$(cd / && QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora" --smoke --base "$work" 2>&1)"
code=$?
set -e
[ "$code" = 4 ] || fail "velmora --base ended with $code: $out"
QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora" --smoke --base "$work/none" >/dev/null 2>&1 && fail "--base with a missing folder"

# The Debian package: dependencies from the library scan plus the ones it cannot see.
(cd "$build" && cpack -G DEB -B "$pkg" >/dev/null) || fail "cpack failed"
deb="$(ls "$pkg"/*.deb)"
info="$(dpkg-deb --info "$deb")"
for dep in libsqlite3 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n; do
  grep -q "Depends:.*$dep" <<<"$info" || fail "package does not depend on $dep"
done
grep -q 'Recommends:.*libreoffice-writer' <<<"$info" || fail "package does not recommend LibreOffice"
contents="$(dpkg-deb --contents "$deb")"
for f in ./usr/bin/velmora ./usr/share/applications/velmora.desktop ./usr/share/man/man1/velmora-backup.1.gz \
         ./usr/share/icons/hicolor/scalable/apps/velmora.svg ./usr/bin/velmora-reception \
         ./usr/lib/systemd/system/velmora-reception.service; do
  grep -q " $f" <<<"$contents" || fail "package lacks $f"
done
echo "install tree and package: ok"
