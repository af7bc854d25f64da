// Where the user guide (guide/index.html) may lie, most likely first: the
// places differ with the platform's install layout.
#pragma once

#include <wx/arrstr.h>

// Full paths of guide/index.html to try in order; the first one is named
// when none exists.
wxArrayString GuideCandidates();

// The part of the guide the About box links to ("#download").
wxString AboutGuideAnchor();
