// The grid's own event: sent after every edit of a rate cell, with the
// slot and the rate as the cell's editor read it.
#pragma once

#include <wx/event.h>

#include "alias/typed_rate.h"

class qvlAliasChangedEvent : public wxCommandEvent {
 public:
  qvlAliasChangedEvent(wxEventType type, int id, int slot, const qvl::TypedRate& rate);
  int Slot() const { return GetInt(); }
  // Read once, in the coding of the table the grid shows.
  const qvl::TypedRate& Rate() const { return m_rate; }
  wxEvent* Clone() const override { return new qvlAliasChangedEvent(*this); }

 private:
  qvl::TypedRate m_rate;
};

wxDECLARE_EVENT(qvlEVT_ALIAS_CHANGED, qvlAliasChangedEvent);

typedef void (wxEvtHandler::*qvlAliasChangedEventFunction)(qvlAliasChangedEvent&);
#define EVT_ALIAS_CHANGED(id, func)          \
  wx__DECLARE_EVT1(qvlEVT_ALIAS_CHANGED, id, \
                   wxEVENT_HANDLER_CAST(qvlAliasChangedEventFunction, func))
