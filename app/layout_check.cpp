/*
 * Measures a frame as it stands and puts into words where a part is smaller than its content
 * needs. FindClippedParts runs one check for each kind of part, all appending to the same vector,
 * and then compares the frame's client area with its sizer's minimum. DescribeLayout gives the
 * sizes whether or not something is clipped, and WriteLayoutReport writes both to a file. Nothing
 * here lays the frame out, so that must have happened before. A part that is not found is passed
 * over, so an empty list does not prove that every part exists.
 */
#include "app/layout_check.h"

#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/ffile.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <sstream>

#include "app/window_ids.h"
#include "views/alias_ctrl.h"
#include "views/hex_data.h"
#include "views/port_selector.h"

namespace {

std::string Size(const wxSize& size) {
  return std::to_string(size.x) + "x" + std::to_string(size.y);
}

// Null both when no window in the frame has the id and when the one found is of another class, so
// callers need a single test.
template <typename T>
const T* Find(const wxFrame& frame, int id) {
  return wxDynamicCast(frame.FindWindow(id), T);
}

void CheckToolBar(const wxFrame& frame, std::vector<std::string>& clipped) {
  const wxToolBar* bar = frame.GetToolBar();
  if (!bar) return;
  // 24 px at 96 DPI; a smaller picture means the scale was ignored.
  const wxSize wanted = bar->FromDIP(wxSize(24, 24));
  const wxSize got = bar->GetToolBitmapSize();
  // Only a picture that is too small is reported. Where FromDIP scales by the DPI, 24 becomes 36
  // at 144 DPI, so pictures still 24 px high are named here.
  if (got.x < wanted.x || got.y < wanted.y)
    clipped.push_back("toolbar: pictures " + Size(got) + " px at a scale that wants " +
                      Size(wanted));
  // The best size is what the bar asks for with its present tools; width and height are tested
  // apart, so one bar can give two findings.
  if (bar->GetSize().x < bar->GetBestSize().x)
    clipped.push_back("toolbar: " + std::to_string(bar->GetSize().x) + " px wide, its tools need " +
                      std::to_string(bar->GetBestSize().x));
  if (bar->GetSize().y < bar->GetBestSize().y)
    clipped.push_back("toolbar: " + std::to_string(bar->GetSize().y) + " px high, needs " +
                      std::to_string(bar->GetBestSize().y));
}

void CheckSelector(const wxFrame& frame, std::vector<std::string>& clipped) {
  const auto* selector = Find<wxChoice>(frame, ID_PORT_SELECTOR);
  if (!selector) return;
  // The shown entry (or a typical one), with the toolkit's frame, padding
  // and drop-down button around it.
  const wxSize text = selector->GetTextExtent(selector->GetStringSelection().empty()
                                                  ? wxString(wxPortSelector::kTypicalEntry)
                                                  : selector->GetStringSelection());
  const int needX = selector->GetSizeFromTextSize(text.x).x;
  // The width above includes the control's decoration, but only a width was passed to it, so the
  // height is worked out here: text 15 px high needs 19 at 96 DPI.
  const int needY = text.y + selector->FromDIP(4);
  const wxSize has = selector->GetClientSize();
  if (has.x < needX || has.y < needY)
    clipped.push_back("port selector: " + Size(has) + " shown, its text needs " +
                      Size(wxSize(needX, needY)));
}

void CheckGrid(const wxFrame& frame, std::vector<std::string>& clipped) {
  const auto* grid = Find<qvlAliasCtrl>(frame, ID_ALIAS_GRID);
  if (!grid) return;
  // Measured where the labels are drawn.
  wxClientDC labels(grid->GetGridColLabelWindow());
  // Labels have a font of their own; measured in another one, the widths compared below would not
  // be those drawn.
  labels.SetFont(grid->GetLabelFont());
  // The row labels take their share of the client width too, so the sum starts with them: 60 px of
  // labels and three columns of 100 need 360.
  int used = grid->GetRowLabelSize();
  for (int col = 0; col < grid->GetNumberCols(); ++col) {
    const wxString label = grid->GetColLabelValue(col);
    const wxSize text = labels.GetTextExtent(label);
    if (grid->GetColSize(col) < text.x + grid->FromDIP(4))
      clipped.push_back("grid: column \"" + label.utf8_string() + "\" " +
                        std::to_string(grid->GetColSize(col)) + " px wide, its label needs " +
                        std::to_string(text.x + grid->FromDIP(4)));
    // All columns share one label height, so this can be reported once for each column whose text
    // is taller.
    if (grid->GetColLabelSize() < text.y)
      clipped.push_back("grid: column labels " + std::to_string(grid->GetColLabelSize()) +
                        " px high, text needs " + std::to_string(text.y));
    used += grid->GetColSize(col);
  }
  // Every column in view: no sideways scrolling.
  if (used > grid->GetClientSize().x)
    clipped.push_back("grid: columns need " + std::to_string(used) + " px, " +
                      std::to_string(grid->GetClientSize().x) + " shown");
  const int lineHeight = grid->GetCharHeight();
  // The first row that fails ends the loop, so a fault common to all rows gives one finding
  // instead of one per row.
  for (int row = 0; row < grid->GetNumberRows(); ++row) {
    if (grid->GetRowSize(row) < lineHeight) {
      clipped.push_back("grid: row " + std::to_string(row) + " " +
                        std::to_string(grid->GetRowSize(row)) + " px high, text needs " +
                        std::to_string(lineHeight));
      break;
    }
    const wxSize text = grid->GetTextExtent(grid->GetRowLabelValue(row));
    if (grid->GetRowLabelSize() < text.x) {
      clipped.push_back("grid: row label \"" + grid->GetRowLabelValue(row).utf8_string() +
                        "\" needs " + std::to_string(text.x) + " px, " +
                        std::to_string(grid->GetRowLabelSize()) + " shown");
      break;
    }
  }
}

void CheckHexView(const wxFrame& frame, std::vector<std::string>& clipped) {
  const auto* hex = Find<qvlHexData>(frame, ID_HEX_DATA);
  if (!hex) return;
  // The height needed is the number of lines that hold text times the tallest of them: 16 lines of
  // 15 px need 240, and a view 236 px high is reported.
  int lines = 0;
  int widest = 0;
  int lineHeight = 0;
  std::istringstream text(hex->GetValue().utf8_string());
  for (std::string line; std::getline(text, line);) {
    if (line.empty()) continue;
    int w = 0;
    int h = 0;
    hex->GetTextExtent(wxString::FromUTF8(line), &w, &h);
    widest = std::max(widest, w);
    lineHeight = std::max(lineHeight, h);
    ++lines;
  }
  const wxSize has = hex->GetClientSize();
  if (lines * lineHeight > has.y)
    clipped.push_back("hex view: " + std::to_string(lines) + " lines of " +
                      std::to_string(lineHeight) + " px need " +
                      std::to_string(lines * lineHeight) + " px, " + std::to_string(has.y) +
                      " shown");
  if (widest > has.x)
    clipped.push_back("hex view: its widest line needs " + std::to_string(widest) + " px, " +
                      std::to_string(has.x) + " shown");
}

}  // namespace

std::vector<std::string> FindClippedParts(const wxFrame& frame) {
  std::vector<std::string> clipped;
  CheckToolBar(frame, clipped);
  CheckSelector(frame, clipped);
  CheckGrid(frame, clipped);
  CheckHexView(frame, clipped);
  // The sizer divides the client area, so its minimum is compared with that and not with the outer
  // size, which includes the title bar and borders.
  if (wxSizer* sizer = frame.GetSizer()) {
    const wxSize need = sizer->GetMinSize();
    const wxSize has = frame.GetClientSize();
    if (has.x < need.x || has.y < need.y)
      clipped.push_back("window: " + Size(has) + " inside, its parts need " + Size(need));
  }
  return clipped;
}

// One line of sizes for the reader of a report; a part that is not found is left out of it. The
// window is given by its outer size, the hex view by its client area.
std::string DescribeLayout(const wxFrame& frame) {
  std::ostringstream line;
  line << "dpi " << frame.GetDPI().y << ", window " << Size(frame.GetSize());
  if (const wxToolBar* bar = frame.GetToolBar())
    line << ", toolbar pictures " << Size(bar->GetToolBitmapSize());
  if (const auto* selector = Find<wxChoice>(frame, ID_PORT_SELECTOR))
    line << ", port selector " << Size(selector->GetSize());
  if (const auto* grid = Find<qvlAliasCtrl>(frame, ID_ALIAS_GRID))
    line << ", grid rows " << grid->GetDefaultRowSize() << " px";
  if (const auto* hex = Find<qvlHexData>(frame, ID_HEX_DATA))
    line << ", hex view " << Size(hex->GetClientSize());
  return line.str();
}

// The first line is written even when nothing is clipped, so a file with that line alone means no
// findings. False when the file cannot be opened, written in full or closed.
bool WriteLayoutReport(const wxFrame& frame, const std::string& path) {
  std::string report = DescribeLayout(frame) + "\n";
  for (const std::string& part : FindClippedParts(frame)) report += "clipped: " + part + "\n";
  const wxLogNull quiet;  // the caller says what failed
  wxFFile file(wxString::FromUTF8(path), "w");
  // Close is part of the test because buffered text may reach the disk only then, and a full disk
  // can show itself as late as that.
  return file.IsOpened() && file.Write(report.data(), report.size()) == report.size() &&
         file.Close();
}
