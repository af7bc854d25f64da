// Support for in-process GUI tests: one wx application per test binary
// (see gui_test_main.cpp), and a modal-dialog guard through which every
// message box or dialog must pass. A dialog no test expected fails the test
// and is answered with Cancel instead of blocking the run.
#pragma once

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/wx.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvl::test {

class ModalGuard : public wxTestingModalHook {
 public:
  ModalGuard() : wxTestingModalHook(__FILE__, __LINE__, "ModalGuard") {}

 protected:
  int Enter(wxDialog* dialog) override {
    const int answer = wxTestingModalHook::Enter(dialog);
    return answer == wxID_NONE ? wxID_CANCEL : answer;  // never let a box block
  }
  void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.ToStdString(); }
};

ModalGuard& Modal();  // the binary's one guard

// A message box with exactly this title, text and icon, answered with OK.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
 public:
  ExpectMessageBox(std::string title, std::string text, long icon)
      : m_title(std::move(title)), m_text(std::move(text)), m_icon(icon) {}

 protected:
  int OnInvoked(wxMessageDialog* box) const override {
    EXPECT_EQ(box->GetCaption().ToStdString(), m_title);
    EXPECT_EQ(box->GetMessage().ToStdString(), m_text);
    EXPECT_EQ(box->GetMessageDialogStyle() & wxICON_MASK, m_icon) << "icon of " << m_title;
    EXPECT_TRUE(box->GetMessageDialogStyle() & wxOK);
    return wxID_OK;
  }
  wxString GetDefaultDescription() const override { return "message box \"" + m_title + "\""; }

 private:
  std::string m_title;
  std::string m_text;
  long m_icon;
};

// A message box asking a question: exactly this title and text, answered
// with `answer` (wxID_YES, wxID_NO, wxID_CANCEL).
class AnswerMessageBox : public wxExpectModalBase<wxMessageDialog, AnswerMessageBox> {
 public:
  AnswerMessageBox(std::string title, std::string text, int answer)
      : m_title(std::move(title)), m_text(std::move(text)), m_answer(answer) {}

 protected:
  int OnInvoked(wxMessageDialog* box) const override {
    EXPECT_EQ(box->GetCaption().ToStdString(), m_title);
    EXPECT_EQ(box->GetMessage().ToStdString(), m_text);
    return m_answer;
  }
  wxString GetDefaultDescription() const override { return "message box \"" + m_title + "\""; }

 private:
  std::string m_title;
  std::string m_text;
  int m_answer;
};

// Any dialog of type T; `inspect` looks at it before it is answered with OK.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
 public:
  explicit ExpectDialog(std::function<void(T*)> inspect = {}) : m_inspect(std::move(inspect)) {}

 protected:
  int OnInvoked(T* dialog) const override {
    if (m_inspect) m_inspect(dialog);
    return wxID_OK;
  }

 private:
  std::function<void(T*)> m_inspect;
};

// Runs `code` expecting exactly the given dialogs, in order.
template <class... Expectations>
void WithModals(const std::function<void()>& code, const Expectations&... expected) {
  (Modal().AddExpectation(expected), ...);
  code();
  Modal().CheckUnmetExpectations();
}

// Texts of every static text below `window`, for looking into dialogs.
std::vector<std::string> StaticTexts(wxWindow* window);

// Runs the event loop for about `ms` milliseconds (timers, pending events).
void RunEventLoopFor(int ms);

}  // namespace qvl::test
