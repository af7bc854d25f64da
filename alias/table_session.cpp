#include "alias/table_session.h"

namespace qvl {

bool TableSession::Name(const ConverterPort& port, StoreOutcome* outcome) {
  if (!port.Editable()) {
    if (outcome) *outcome = StoreOutcome{StoreStatus::InvalidSerial, 0, 0, 0, 0, port.notEditable};
    return false;
  }
  AliasTable table{};
  const StoreOutcome read = LoadTable(m_registry, port.id, table);
  if (outcome) *outcome = read;
  if (!read.ok()) return false;
  // The target of Save from the start: what it holds now is what Save
  // expects to overwrite. Nothing is shown until a converter is chosen.
  m_port = port;
  m_speed = port.Speed();
  m_stored = table;
  return true;
}

void TableSession::ShowRead(const AliasTable& table) {
  m_read = table;
  m_stored = table;
  m_edited = table;
  m_hasTable = true;
}

StoreOutcome TableSession::Choose(const ConverterPort& port) {
  m_chosen = true;
  m_markDifferences = false;
  m_port = port;
  m_speed = port.Speed();
  AliasTable table{};
  // A port qvl cannot edit is never read, so nothing can be saved to it.
  const StoreOutcome outcome =
      port.Editable() ? LoadTable(m_registry, port.id, table)
                      : StoreOutcome{StoreStatus::InvalidSerial, 0, 0, 0, 0, port.notEditable};
  if (outcome.ok()) {
    ShowRead(table);
    m_state = SessionState::Loaded;
    return outcome;
  }
  // No table for this converter: nothing of the previous one may stay in
  // view, in Undo or behind Save. Restore stays for a key whose value is
  // merely damaged, to give it the factory table on purpose.
  m_read.fill(0);
  m_stored.fill(0);
  m_edited.fill(0);
  m_hasTable = false;
  m_state = outcome.valueDamaged() ? SessionState::Damaged : SessionState::None;
  return outcome;
}

void TableSession::Forget() {
  m_port.reset();
  m_chosen = false;
  m_markDifferences = false;
  m_speed = chips::Speed::Full;
  m_read.fill(0);
  m_stored.fill(0);
  m_edited.fill(0);
  m_hasTable = false;
  m_state = SessionState::None;
}

bool TableSession::CanSave() const {
  return m_readOnly.empty() && m_state != SessionState::None && m_state != SessionState::Damaged;
}

bool TableSession::CanRestore() const {
  return m_readOnly.empty() && m_state != SessionState::None;
}

bool TableSession::CanConvert() const {
  return m_hasTable && m_state != SessionState::Damaged &&
         LayoutOf(m_edited) == TableLayout::TwoByte;
}

TypedRate TableSession::TypeRate(int slot, const TypedRate& read) {
  const TypedRate typed =
      read.coding == Coding() ? read : EncodeTypedRate(read.requested, RateSource::Cell, Coding());
  // Only a standard rate's slot takes an edit; the header and reserved
  // words are never written by the grid.
  if (!m_hasTable || !IsRateSlot(slot) || !typed.Storable()) return typed;
  SetSlot(m_edited, slot, typed.slot);
  m_state = SessionState::Edited;
  return typed;
}

void TableSession::Undo() {
  // The views show the table as read; the state stays (Undo stays
  // enabled, and the store keeps what was saved).
  m_edited = m_read;
}

bool TableSession::Convert() {
  if (!CanConvert()) return false;
  m_edited = ConvertedToFourByte(m_edited);
  m_state = SessionState::Edited;
  return true;
}

TableSession::CommandResult TableSession::Save(const AskChanged& ask) {
  // Without a table shown there is nothing the user asked to store.
  if (!m_port || !m_hasTable) return {Result::NothingChosen, {}};
  // Written only over the table this window last saw stored; each change
  // another program made meanwhile is put to the user, never lost silently.
  AliasTable expected = m_stored;
  for (;;) {
    AliasTable stored{};
    const StoreOutcome outcome = SaveTable(m_registry, m_port->id, m_edited, &expected, &stored);
    if (outcome.ok()) break;
    if (outcome.status != StoreStatus::Changed) return {Result::Failed, outcome};
    switch (ask(stored)) {
      case ChangedAnswer::Overwrite: expected = stored; continue;
      case ChangedAnswer::Reload:
        ShowRead(stored);
        m_markDifferences = false;
        m_state = SessionState::Loaded;
        return {Result::Reloaded, outcome};
      case ChangedAnswer::Cancel: return {Result::Cancelled, outcome};
    }
  }
  m_stored = m_edited;
  m_markDifferences = false;
  m_state = SessionState::Saved;
  return {Result::Stored, {}};
}

TableSession::CommandResult TableSession::Restore() {
  if (!m_port) {
    // Nothing to write to; the views still show what Restore means.
    m_edited = FactoryAliasTable(m_hasTable ? LayoutOf(m_edited) : TableLayout::FourByte);
    m_hasTable = true;
    return {Result::NothingChosen, {}};
  }
  // Restore means the factory table whatever is stored now: no comparison.
  // It stays in the stored table's layout; converting is a step of its own.
  AliasTable factory{};
  const StoreOutcome outcome = RestoreTable(m_registry, m_port->id, &factory);
  if (!outcome.ok()) return {Result::Failed, outcome};
  if (m_state == SessionState::Damaged) {
    // The converter's table is now the factory one, read back as it were.
    ShowRead(factory);
    m_state = SessionState::Loaded;
  } else {
    m_edited = factory;
    m_stored = factory;
    m_hasTable = true;
  }
  return {Result::Stored, {}};
}

CarriedEdit TableSession::Carry() const {
  CarriedEdit carried;
  if (m_port) carried.converter = m_port->id;
  carried.edited = m_edited;
  carried.read = m_stored;
  return carried;
}

bool TableSession::Resume(const CarriedEdit& carried) {
  if (!m_port || m_port->id != carried.converter || m_state != SessionState::Loaded) return false;
  // The grid edits rates only: a carried table whose header or reserved
  // word differ from the stored table's is none the window made.
  if (GetSlot(carried.edited, kHeaderSlot) != GetSlot(m_stored, kHeaderSlot) ||
      GetSlot(carried.edited, kReservedSlot) != GetSlot(m_stored, kReservedSlot))
    return false;
  m_read = carried.read;
  m_stored = carried.read;
  m_edited = carried.edited;
  m_markDifferences = true;
  m_state = carried.edited == carried.read ? SessionState::Loaded : SessionState::Edited;
  return true;
}

}  // namespace qvl
