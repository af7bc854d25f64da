// Whether the main window shows every part whole at the screen's scale:
// looked at by the tests, and by "qvl --layout-report FILE" where the
// window runs on another system's toolkit (qvl.exe under Wine at 96, 144
// and 192 DPI).
#pragma once

#include <string>
#include <vector>

class wxFrame;

// One line per part the window cuts off ("hex view: 5 lines of 16 px need
// 80 px, 64 shown"); empty when nothing is.
std::vector<std::string> FindClippedParts(const wxFrame& frame);

// One line with the scale and the sizes the window chose.
std::string DescribeLayout(const wxFrame& frame);

// DescribeLayout, then each clipped part as "clipped: ...", into `path`.
// False when the file cannot be written.
bool WriteLayoutReport(const wxFrame& frame, const std::string& path);
