# Runs a command on a virtual X display of its own, as the GUI tests need.
# Source it, then:
#   on_virtual_display COMMAND [ARGS...]
# -noreset: the X server would otherwise reset whenever its last client
# leaves, and a test connecting in that moment fails to open the display.
on_virtual_display() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
}
