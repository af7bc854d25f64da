#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include "app/focus_mark.h"

namespace {
void OnMap(GtkWidget* widget, gpointer) { gtk_window_set_focus_visible(GTK_WINDOW(widget), TRUE); }
}  // namespace

// GTK sets the mark's visibility anew when it shows the window: it is
// switched on right after that, every time the window is shown.
void ShowFocusMark(wxTopLevelWindow& window) {
  GtkWidget* widget = window.GetHandle();
  if (!widget || !GTK_IS_WINDOW(widget)) return;
  g_signal_connect_after(widget, "map", G_CALLBACK(OnMap), nullptr);
  if (gtk_widget_get_mapped(widget)) OnMap(widget, nullptr);
}

bool FocusMarkShown(wxTopLevelWindow& window) {
  GtkWidget* widget = window.GetHandle();
  return widget && GTK_IS_WINDOW(widget) && gtk_window_get_focus_visible(GTK_WINDOW(widget));
}
