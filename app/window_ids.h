// Program-wide window ids, allocated once with the toolkit's id allocator
// while the program initialises its static data. Each names one window
// class that exists once, so code finds the window by id.
#pragma once

extern const int ID_ALIAS_GRID;
extern const int ID_HEX_DATA;
extern const int ID_PORT_SELECTOR;
// Edit > Convert to 4-byte table.
extern const int ID_CONVERT_TABLE;
// Edit > Restore (the factory table).
extern const int ID_RESTORE;
