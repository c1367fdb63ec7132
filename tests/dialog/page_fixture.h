#pragma once
// A page's logic over fake controls and choosers, driven as a user drives
// the page: a click, a check box toggled, a trackbar moved.
#include <gtest/gtest.h>

#include <cstdint>

#include "dialog/fake_page_controls.h"
#include "dialog/page_process_values.h"

namespace belumira::dialogtest {

// The pages' process-wide values as at load, for each test that makes pages.
struct PageValuesReset {
  PageValuesReset() { ResetPageValues(); }
};

template <typename Logic>
struct PageFixture : ::testing::Test {
  PageValuesReset reset;  // before the fixture's pages are made
  FakeControls controls;
  FakeChoosers choosers;

  // The logic under test, made by the page's fixture over its live objects.
  virtual Logic& Page() = 0;

  void Click(int id) { Page().OnClick(controls, choosers, id); }
  void Toggle(int id) {
    controls.Toggle(id);
    Click(id);
  }
  void Move(int id, std::int32_t position) {
    controls.Move(id, position);
    Page().OnTrackbar(controls, id);
  }
};

}  // namespace belumira::dialogtest
