// A button with a standard id (wxID_APPLY, wxID_CLOSE ...) that shows the
// label it is given. Given the id at creation, GTK would draw its own stock
// button in GTK's language whenever the label matches the toolkit's stock
// one, so a window forced to German could show "Refresh".
#pragma once

#include <wx/button.h>

inline wxButton* LabelledButton(wxWindow* parent, wxWindowID id, const wxString& label) {
  auto* button = new wxButton(parent, wxID_ANY, label);
  button->SetId(id);
  return button;
}
