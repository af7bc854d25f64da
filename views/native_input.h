// One interface, three toolkit versions (port_selector_gtk.cpp,
// port_selector_msw.cpp, port_selector_generic.cpp, chosen by the build).
// Where the toolkit's native choice keeps mouse presses and keys for
// itself, routes them to the selector's event table (GTK, Windows);
// elsewhere the table receives them anyway and this does nothing.
#pragma once

class wxPortSelector;

void RouteNativeInput(wxPortSelector& selector);
