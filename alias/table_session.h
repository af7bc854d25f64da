// The main window's model: which converter is chosen, its table as read,
// as stored as far as the window knows, and as edited, which commands may
// run, and the commands themselves (Save with its compare-then-ask loop,
// Undo, Restore, Convert, the edit carried over an elevated restart).
// Standard C++: the window, the grid and the hex view are views of it, and
// its behaviour is tested without a display.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "alias/alias_store.h"
#include "alias/alias_table.h"
#include "alias/carried_edit.h"
#include "alias/converter_id.h"
#include "alias/converter_port.h"
#include "alias/typed_rate.h"
#include "chips/ftdi_chips.h"

namespace qvl {

// Which commands are enabled: Save and Restore in Loaded, Edited and Saved
// (never on a registry that must not be written), Undo only in Edited.
// Damaged is a chosen converter whose table could not be read although its
// key exists: only Restore, which writes a whole new table, makes sense.
enum class SessionState { None, Loaded, Edited, Saved, Damaged };

class TableSession {
 public:
  // Works on `registry`, which outlives it.
  explicit TableSession(reg::Registry& registry) : m_registry(registry) {}

  // Why nothing may be written (a hive Windows did not close cleanly);
  // empty when writing is allowed.
  void SetReadOnly(std::string reason) { m_readOnly = std::move(reason); }
  const std::string& ReadOnlyReason() const { return m_readOnly; }

  // The converter named at start (-s): the target of Save and Restore
  // until one is chosen, its table what Save expects to overwrite. False,
  // with `outcome`, when it has no readable table, or (an InvalidSerial
  // outcome) when qvl cannot edit it.
  bool Name(const ConverterPort& port, StoreOutcome* outcome = nullptr);

  // A converter chosen: its table is read and shown, its slots run as its
  // chip runs them; the outcome says why not when it cannot be (an
  // InvalidSerial outcome, nothing read, for a port qvl cannot edit).
  StoreOutcome Choose(const ConverterPort& port);
  // No converter any more: nothing of the last one stays anywhere.
  void Forget();

  const std::optional<ConverterPort>& Port() const { return m_port; }
  std::optional<ConverterId> Converter() const {
    return m_port ? std::optional<ConverterId>(m_port->id) : std::nullopt;
  }
  bool Chosen() const { return m_chosen; }
  SessionState State() const { return m_state; }
  // A table is shown (and the grid takes edits).
  bool HasTable() const { return m_hasTable; }
  const AliasTable& ReadTable() const { return m_read; }      // Undo's source
  const AliasTable& StoredTable() const { return m_stored; }  // what Save overwrites
  const AliasTable& Edited() const { return m_edited; }       // what the views show
  SlotCoding Coding() const { return CodingOf(m_edited, m_speed); }

  bool CanSave() const;
  bool CanRestore() const;
  bool CanUndo() const { return m_state == SessionState::Edited; }
  bool CanConvert() const;

  // A rate typed for a slot, as the editor read it (ReadTypedRate): its
  // slot is stored in the edited table. What was stored and how far it
  // runs from the request; a rate read for another coding than the table's
  // is read again for the table's.
  TypedRate TypeRate(int slot, const TypedRate& typed);
  void Undo();
  // An older 2-byte table as the 4-byte one of the same divisors, as an
  // edit; false when there is none to convert.
  bool Convert();

  // What a command did.
  enum class Result {
    Stored,         // written; the views show what is stored
    NothingChosen,  // no converter to write to: nothing stored
    Failed,         // the store refused; `outcome` says why
    Reloaded,       // the stored table changed meanwhile and is shown now
    Cancelled,      // the user let it be
  };
  struct CommandResult {
    Result result = Result::Stored;
    StoreOutcome outcome;
  };
  // Asked when the stored table changed since it was read: Overwrite
  // stores the edited table over that change, Reload shows the stored one
  // (the edits are lost), Cancel leaves everything.
  enum class ChangedAnswer { Overwrite, Reload, Cancel };
  using AskChanged = std::function<ChangedAnswer(const AliasTable& stored)>;
  // Writes the edited table, only over the table last seen stored.
  CommandResult Save(const AskChanged& ask);
  // Writes the factory table, whatever is stored now.
  CommandResult Restore();

  // The edit to carry over a restart with administrator rights.
  CarriedEdit Carry() const;
  // Takes a carried edit over for the chosen converter: its table read
  // must be readable; the carried table may differ from it only where the
  // grid edits (the rate slots). False, leaving the session as it was,
  // otherwise.
  bool Resume(const CarriedEdit& carried);
  // A carried edit is shown: bytes that differ from the stored table are
  // to be marked, whatever the grid shows of them.
  bool MarkDifferences() const { return m_markDifferences; }

 private:
  void ShowRead(const AliasTable& table);

  std::string m_readOnly;
  reg::Registry& m_registry;
  std::optional<ConverterPort> m_port;
  bool m_chosen = false;
  chips::Speed m_speed = chips::Speed::Full;
  SessionState m_state = SessionState::None;
  bool m_hasTable = false;
  AliasTable m_read{};
  AliasTable m_stored{};
  AliasTable m_edited{};
  bool m_markDifferences = false;
};

}  // namespace qvl
