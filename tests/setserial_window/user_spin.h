// What a user's typing or arrow clicks do to a GTK spin control.
#pragma once

#include <wx/spinctrl.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace qvl::test {

// Changes a spin control the way the user's typing or arrow clicks do: the
// native GTK widget gets the new value and raises its own value-changed
// signal, which the toolkit turns into the spin-update event. (wxSpinCtrl's
// SetValue deliberately raises nothing.) GTK's runtime is already loaded by
// the toolkit, so the call is looked up there rather than linked.
inline void UserSetsSpin(wxSpinCtrl* spin, int value) {
  using SetValueFn = void (*)(void*, double);
  static const auto setValue =
      reinterpret_cast<SetValueFn>(dlsym(RTLD_DEFAULT, "gtk_spin_button_set_value"));
  ASSERT_NE(spin, nullptr);
  ASSERT_NE(setValue, nullptr) << "these tests drive the GTK spin button";
  ASSERT_NE(spin->GetValue(), value) << "an unchanged value raises no event";
  setValue(spin->GetHandle(), value);
  ASSERT_EQ(spin->GetValue(), value);
}

}  // namespace qvl::test
