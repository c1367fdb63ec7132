#pragma once
// A settings window that records what the plug-in object asks of it.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog/settings_dialog.h"

namespace belumira::fakes {

struct FakeDialogRecord {
  int made = 0;
  int destroyed = 0;  // objects deleted
  int windowsDestroyed = 0;
  bool createFails = false;
  // What the next destroy answers (then kDone again); a dialog let go is
  // kept here, as it would delete itself later.
  SettingsDialog::Destroy destroyAnswer = SettingsDialog::Destroy::kDone;
  SettingsDialog* letGo = nullptr;
  std::vector<bool> loopLastCalls;
  std::vector<void*> handles;  // of every window made
  Ticker* ticker = nullptr;
};

class FakeSettingsDialog : public SettingsDialog {
 public:
  FakeSettingsDialog(std::shared_ptr<FakeDialogRecord> record, const DialogObjects& objects)
      : m_record(std::move(record)) {
    ++m_record->made;
    m_record->ticker = &objects.ticker;
  }
  ~FakeSettingsDialog() override { ++m_record->destroyed; }
  void* Create() override {
    if (m_record->createFails) return nullptr;
    m_window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1000 + m_record->made));
    m_record->handles.push_back(m_window);
    return m_window;
  }
  bool HasWindow() const override { return m_window != nullptr; }
  Destroy DestroyWindow() override {
    const Destroy answer = std::exchange(m_record->destroyAnswer, Destroy::kDone);
    if (answer != Destroy::kDone) {
      m_record->letGo = this;
      return answer;
    }
    ++m_record->windowsDestroyed;
    m_window = nullptr;
    return Destroy::kDone;
  }
  void SetLoopLastEnabled(bool enabled) override { m_record->loopLastCalls.push_back(enabled); }

 private:
  std::shared_ptr<FakeDialogRecord> m_record;
  void* m_window = nullptr;
};

}  // namespace belumira::fakes
