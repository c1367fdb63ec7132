# Sourced: the Wine environment of the build tree (one prefix per checkout).
BELUMIRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$BELUMIRA_ROOT/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32

# Creates the prefix once, and the host's plug-in folder chain that the
# plug-in expects to exist (it creates only its own last folder).
belumira_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >"$WINEPREFIX.boot.log" 2>&1 </dev/null || true
    wineserver -w || true
  fi
  # Wine reads its fonts from the prefix's Fonts folder, and this Wine
  # build's wineboot leaves it empty: without Wine's own Tahoma (fonts-wine)
  # the dialogs and the font chooser answer with a substitute face.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ] && [ ! -e "$fonts/tahoma.ttf" ]; then
    mkdir -p "$fonts"
    cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
  fi
  # fonts-wine's Tahoma Bold holds the regular outlines with bold spacing, so
  # a bold Tahoma would draw regular strokes; without it Wine makes bold from
  # the regular face (thicker strokes, as Windows' Tahoma Bold has). Also
  # taken out of prefixes made before.
  rm -f "$fonts/tahomabd.ttf"
  local docs="$WINEPREFIX/drive_c/users/$(id -un)/Documents"
  [ -d "$docs" ] || docs="$WINEPREFIX/drive_c/users/${USER:-root}/Documents"
  # wineboot links Documents, Desktop and the other user folders to $HOME,
  # which every prefix of this user shares: the plug-in's log and templates
  # would land outside the build tree, runs in other checkouts would
  # truncate our log, and a scenario's folder on the desktop (a rotating
  # folder's pictures) would be deleted and made again under another
  # checkout's running scenario. Plain folders keep them inside this prefix.
  local link
  for link in "$(dirname "$docs")"/*; do
    if [ -L "$link" ]; then
      rm -f "$link" && mkdir -p "$link"
    fi
  done
  mkdir -p "$docs/VirtualDJ/Plugins/VideoEffect"
  # Once per prefix: Wine's default theme paints property pages itself and
  # ignores their black brush, and with no window manager in Xvfb a
  # settings window has no caption unless Wine draws it.
  if [ ! -f "$WINEPREFIX/.belumira-dialog-look" ]; then
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /t REG_SZ /d 0 /f \
      >>"$WINEPREFIX.boot.log" 2>&1 </dev/null || true
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >>"$WINEPREFIX.boot.log" 2>&1 </dev/null || true
    wineserver -w || true
    touch "$WINEPREFIX/.belumira-dialog-look"
  fi
  # A prefix of its own for a screen of another resolution (BELUMIRA_DPI,
  # e.g. 144): Wine reads it when a program starts, so the prefix keeps it.
  if [ -n "${BELUMIRA_DPI:-}" ] && [ ! -f "$WINEPREFIX/.belumira-dpi-$BELUMIRA_DPI" ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$BELUMIRA_DPI" /f \
      >>"$WINEPREFIX.boot.log" 2>&1 </dev/null || true
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD \
      /d "$BELUMIRA_DPI" /f >>"$WINEPREFIX.boot.log" 2>&1 </dev/null || true
    wineserver -w || true
    touch "$WINEPREFIX/.belumira-dpi-$BELUMIRA_DPI"
  fi
}

# Documents folder as the plug-in sees it (for tests reading the log).
belumira_wine_documents() {
  echo "$WINEPREFIX/drive_c/users/$(id -un)/Documents"
}

# A private Xvfb display for what runs next: exports DISPLAY and
# BELUMIRA_XVFB_PID (the caller ends it); fails when the server did not start.
belumira_start_xvfb() {
  local fifo num=""
  fifo="$(mktemp -u)"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  BELUMIRA_XVFB_PID=$!
  read -r num <"$fifo"
  rm -f "$fifo"
  [ -n "$num" ] || return 1
  export DISPLAY=":$num" BELUMIRA_XVFB_PID
}
