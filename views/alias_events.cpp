/*
 * Defines the rate edit event, which holds its own copy of the rate.
 */
#include "views/alias_events.h"

wxDEFINE_EVENT(qvlEVT_ALIAS_CHANGED, qvlAliasChangedEvent);

qvlAliasChangedEvent::qvlAliasChangedEvent(wxEventType type, int id, int slot,
                                           const qvl::TypedRate& rate)
    : wxCommandEvent(type, id), m_rate(rate) {
  // Slot() reads it back through GetInt().
  SetInt(slot);
}
