// GTK draws a choice as a combo box whose inner button takes the mouse
// press and the keys itself (its own handlers run before any we could add
// for those signals) and opens the native list, so the selector's event
// table would never see them. The generic "event" signal comes first: there
// they are taken from the button and handed to the event table instead,
// keys with their code and modifiers, so that the keys which open a
// drop-down open the scan menu.
#include <gtk/gtk.h>

#include "views/native_input.h"
#include "views/port_selector.h"

namespace {

bool HandleButton(wxPortSelector& selector, const GdkEventButton& press) {
  if (press.button != 1) return true;  // no other button opens the native list
  wxEventType type;
  if (press.type == GDK_BUTTON_PRESS)
    type = wxEVT_LEFT_DOWN;
  else if (press.type == GDK_2BUTTON_PRESS)
    type = wxEVT_LEFT_DCLICK;
  else
    return true;
  wxMouseEvent event(type);
  event.SetEventObject(&selector);
  event.SetId(selector.GetId());
  event.SetPosition(selector.ScreenToClient(wxPoint(int(press.x_root), int(press.y_root))));
  selector.HandleWindowEvent(event);
  return true;
}

// The wx key code of the keys the selector acts on; any other key gets its
// character (or 0), which the selector swallows.
int KeyCode(guint keyval) {
  switch (keyval) {
    case GDK_KEY_F4: return WXK_F4;
    case GDK_KEY_Down: return WXK_DOWN;
    case GDK_KEY_KP_Down: return WXK_NUMPAD_DOWN;
    case GDK_KEY_Up: return WXK_UP;
    case GDK_KEY_KP_Up: return WXK_NUMPAD_UP;
    case GDK_KEY_space: return WXK_SPACE;
    case GDK_KEY_Return: return WXK_RETURN;
    case GDK_KEY_KP_Enter: return WXK_NUMPAD_ENTER;
    case GDK_KEY_Escape: return WXK_ESCAPE;
    default: return int(gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval)));
  }
}

bool HandleKey(GtkWidget* widget, wxPortSelector& selector, GdkEventKey& key) {
  // Tab still moves the focus on, so the keyboard user is not trapped here.
  if (key.keyval == GDK_KEY_Tab || key.keyval == GDK_KEY_ISO_Left_Tab) return false;
  // The window's accelerators (Ctrl+Q, Ctrl+S, F1, ...) come first, as
  // they do where the toolkit translates them before the control sees the
  // key; the toolkit here would ask the focused control first.
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(top) && gtk_window_activate_key(GTK_WINDOW(top), &key)) return true;
  wxKeyEvent event(wxEVT_KEY_DOWN);
  event.SetEventObject(&selector);
  event.SetId(selector.GetId());
  event.m_keyCode = KeyCode(key.keyval);
  event.m_shiftDown = (key.state & GDK_SHIFT_MASK) != 0;
  event.m_controlDown = (key.state & GDK_CONTROL_MASK) != 0;
  event.m_altDown = (key.state & GDK_MOD1_MASK) != 0;
  event.m_metaDown = (key.state & GDK_META_MASK) != 0;
  event.m_rawCode = key.keyval;
  event.m_rawFlags = key.hardware_keycode;
  selector.HandleWindowEvent(event);
  return true;
}

// The toolkit watches the combo box for the focus, but the inner button
// takes it, so the toolkit would never learn that the selector has the
// focus (and the window would not know where to put it back). The button's
// focus changes are passed on as the combo box's own.
void TellToolkitOfFocus(GtkWidget* widget, wxPortSelector& selector, GdkEventFocus& focus) {
  GtkWidget* combo = selector.GetHandle();
  if (widget == combo) return;
  gboolean handled = FALSE;
  g_signal_emit_by_name(combo, focus.in ? "focus-in-event" : "focus-out-event", &focus, &handled);
}

gboolean OnEvent(GtkWidget* widget, GdkEvent* event, gpointer data) {
  auto& selector = *static_cast<wxPortSelector*>(data);
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS: return HandleButton(selector, event->button);
    case GDK_BUTTON_RELEASE: return event->button.button == 1;
    case GDK_KEY_PRESS: return HandleKey(widget, selector, event->key);
    case GDK_KEY_RELEASE:
      return event->key.keyval != GDK_KEY_Tab && event->key.keyval != GDK_KEY_ISO_Left_Tab;
    case GDK_FOCUS_CHANGE: TellToolkitOfFocus(widget, selector, event->focus_change); return FALSE;
    default: return FALSE;
  }
}

// The button sits inside the combo box's own box: every level is taken.
void TakeOver(GtkWidget* widget, gpointer data) {
  g_signal_connect(widget, "event", G_CALLBACK(OnEvent), data);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), TakeOver, data);
}

}  // namespace

void RouteNativeInput(wxPortSelector& selector) {
  GtkWidget* combo = selector.GetHandle();
  if (!combo) return;
  // The list is emptied for every scan; by default that makes the button
  // insensitive for the moment, and it loses the keyboard focus.
  gtk_combo_box_set_button_sensitivity(GTK_COMBO_BOX(combo), GTK_SENSITIVITY_ON);
  // The inner widgets are internal to the combo box: only forall reaches them.
  TakeOver(combo, &selector);
}
