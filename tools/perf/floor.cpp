// The floor the toolkit sets: one frame holding one grid, nothing else.
#include <wx/grid.h>
#include <wx/wx.h>

class FloorApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "wx floor");
    auto* grid = new wxGrid(frame, wxID_ANY);
    grid->CreateGrid(16, 4);
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(FloorApp);
