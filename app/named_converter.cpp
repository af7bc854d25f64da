/*
 * Looks the name up, then reads the converter's table purely as a test: the bytes are dropped and
 * only the port is returned.
 */
#include "app/named_converter.h"

#include <wx/msgdlg.h>

#include "alias/alias_store.h"
#include "discovery/converter_lookup.h"

std::optional<qvl::ConverterPort> FindNamedConverter(qvl::reg::Registry& registry,
                                                     const wxString& name) {
  const qvl::discovery::Lookup found =
      qvl::discovery::LookUpConverter(registry, name.utf8_string());
  qvl::AliasTable table{};
  // Left to right: the match is tested before it is dereferenced, and LoadTable runs only for an
  // editable one.
  if (found.match && found.match->Editable() &&
      qvl::LoadTable(registry, found.match->id, table).ok())
    return found.match;
  wxMessageBox(wxString::Format(_("Cannot find information for converter\nwith S/N %s"), name),
               _("Device not found"), wxOK | wxICON_ERROR, nullptr);
  return std::nullopt;
}
