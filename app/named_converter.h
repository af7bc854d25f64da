// The converter "qvl -s SERIAL" names, as the window starts: found, with a
// table to show, or "Device not found" said.
#pragma once

#include <wx/string.h>

#include <optional>

#include "alias/converter_port.h"
#include "platform/reg/registry.h"

// The converter port `name` ("SERIAL" or "SERIAL:CHANNEL") means, when qvl
// can edit it and its table can be read. Otherwise the box "Device not
// found" says so and nothing comes back; the program then ends (exit
// status 0).
std::optional<qvl::ConverterPort> FindNamedConverter(qvl::reg::Registry& registry,
                                                     const wxString& name);
