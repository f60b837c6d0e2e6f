#!/bin/sh
# Meson install script: install_icons.sh XPM_TO_PNG DATADIR
# Writes the application icon into the hicolor theme at 48 x 48 and 128 x 128.
set -e
tool=$1
datadir=$2
case "$datadir" in
  /*) base="${DESTDIR:-}$datadir" ;;
  *) base="$MESON_INSTALL_DESTDIR_PREFIX/$datadir" ;;
esac
for size in 48 128; do
  dir="$base/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  "$tool" "$dir/brelvo.png" "$size"
done
