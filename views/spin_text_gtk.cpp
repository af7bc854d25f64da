// The note lives on the native widget, so it goes when the control goes.
// The handlers run ahead of the spin button's own focus-out handler, which
// is the one that turns the text into a number.
#include <gtk/gtk.h>
#include <wx/spinctrl.h>

#include "views/spin_text.h"

namespace {

constexpr const char* kNoteKey = "qvl-text-as-typed";

gboolean OnFocusOut(GtkWidget* widget, GdkEvent*, gpointer) {
  g_object_set_data_full(G_OBJECT(widget), kNoteKey,
                         g_strdup(gtk_entry_get_text(GTK_ENTRY(widget))), g_free);
  return FALSE;  // the control and the toolkit still see the focus loss
}

gboolean OnFocusIn(GtkWidget* widget, GdkEvent*, gpointer) {
  g_object_set_data(G_OBJECT(widget), kNoteKey, nullptr);
  return FALSE;
}

}  // namespace

void NoteTextOnFocusLoss(wxSpinCtrl& spin) {
  GtkWidget* widget = spin.GetHandle();
  if (!GTK_IS_ENTRY(widget)) return;
  // A numeric spin button drops every key but digits and signs as it is
  // typed, so "45000.5" would reach the check as 450005 and "1e5" as 15:
  // the check must see the text as the user typed it.
  if (GTK_IS_SPIN_BUTTON(widget)) gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(widget), FALSE);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(OnFocusOut), nullptr);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnFocusIn), nullptr);
}

void ForgetNotedText(wxSpinCtrl& spin) {
  GtkWidget* widget = spin.GetHandle();
  if (GTK_IS_ENTRY(widget)) g_object_set_data(G_OBJECT(widget), kNoteKey, nullptr);
}

wxString TextAsTyped(wxSpinCtrl& spin) {
  GtkWidget* widget = spin.GetHandle();
  if (GTK_IS_ENTRY(widget))
    if (const auto* noted = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kNoteKey)))
      return wxString::FromUTF8(noted);
  return spin.GetTextValue();
}
