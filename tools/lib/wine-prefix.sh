# Wine prefix set-up shared by the Wine stages (registry tests, Windows
# programs). Source it, then:
#   wine_prefix_init DIR     a fresh prefix in DIR (exports WINEPREFIX)
#   wine_port_file PORT FILE the COM port PORT (com5) opens the regular file
#                            FILE, on which Wine enforces share modes as
#                            Windows does on a port
#   wine_no_port PORT        the COM port does not exist
#   wine_prefix_keep         keeps the prefix's wineserver running: Wine
#                            holds HKLM\HARDWARE (where the serial ports are
#                            listed) in memory only, so an imported device
#                            map lasts only while the server does
#   wine_prefix_stop         ends the prefix's Wine processes
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

wine_prefix_init() {
  # No menu builder: it would copy every shortcut a setup makes into the
  # home folder's menus and icons, pointing into a prefix that goes away.
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # With the display the programs will use: the desktop that wineboot's
  # session sets up outlives it, and one made without a display leaves
  # every window of a later program without a handle.
  "$wine" wineboot --init >"$1.wineboot.log" 2>&1 || { cat "$1.wineboot.log" >&2; return 1; }
  # A crashing program must end, not wait in Wine's debugger.
  "$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
    >/dev/null 2>&1 || true
}

wine_port_file() {
  : >"$2"
  ln -sfn "$2" "$WINEPREFIX/dosdevices/$1"
}

wine_no_port() { rm -f "$WINEPREFIX/dosdevices/$1"; }

# A server already running (wineboot's lingers a few seconds) would turn
# the persistent one away: wait for it to end first.
wine_prefix_keep() {
  "$wineserver" -w
  "$wineserver" -p
}

wine_prefix_stop() { "$wineserver" -k >/dev/null 2>&1 || true; }
