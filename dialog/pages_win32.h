#pragma once
// The six pages of the settings sheet, each running its logic over its real
// controls.
//
// Threads: the sheet's thread, except PostLoopLast, which any thread may call.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "dialog/camera_logic.h"
#include "dialog/image_logic.h"
#include "dialog/movie_logic.h"
#include "dialog/template_logic.h"
#include "dialog/property_page_win32.h"
#include "dialog/text_layout_logic.h"
#include "dialog/text_properties_logic.h"
#include "layers/capture_frame.h"
#include "layers/frame.h"
#include "settings/template_store.h"

namespace belumira {

class PropertiesPage_Text final : public PropertyPage {
 public:
  // Posted to the page: refresh, and "Loop last" enabled as the flag says.
  static constexpr UINT kLoopLastMessage = WM_APP + 0x31;

  PropertiesPage_Text(HINSTANCE instance, Ticker& ticker, TickerRequests& requests);
  // Sets the flag at once; the page window, if any, follows on its thread.
  void PostLoopLast(bool enabled);
  TextPropertiesLogic& Logic() { return m_logic; }

 private:
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void OnSetActive() override { m_logic.OnSetActive(m_controls); }
  void OnTrackbar(int id) override { m_logic.OnTrackbar(m_controls, id); }
  void OnCommand(int id, int code) override;

  TextPropertiesLogic m_logic;
};

class PropertiesPage_Box final : public PropertyPage {
 public:
  PropertiesPage_Box(HINSTANCE instance, Ticker& ticker);

 private:
  void OnInitDialog() override;
  void OnSetActive() override { m_logic.Refresh(m_controls); }
  void OnTrackbar(int id) override { m_logic.OnTrackbar(m_controls, id); }
  void OnCommand(int id, int code) override;

  TextLayoutLogic m_logic;
};

class PropertiesPage_Movie final : public PropertyPage {
 public:
  PropertiesPage_Movie(HINSTANCE instance, DCFrame& frame);

 private:
  void OnInitDialog() override;
  void OnSetActive() override { m_logic.Refresh(m_controls); }
  void OnTrackbar(int id) override { m_logic.OnTrackbar(m_controls, id); }
  void OnCommand(int id, int code) override;
  bool GreyButtons() const override { return true; }

  MovieLogic m_logic;
};

class PropertiesPage_Background final : public PropertyPage {
 public:
  PropertiesPage_Background(HINSTANCE instance, Frame& frame);
  ImageLogic& Logic() { return m_logic; }

 private:
  void OnInitDialog() override;
  void OnSetActive() override { m_logic.Refresh(m_controls); }
  void OnTrackbar(int id) override { m_logic.OnTrackbar(m_controls, id); }
  void OnCommand(int id, int code) override;
  bool GreyButtons() const override { return true; }

  ImageLogic m_logic;
};

class PropertiesPage_Capture final : public PropertyPage {
 public:
  PropertiesPage_Capture(HINSTANCE instance, CaptureFrame& frame, std::atomic<std::int32_t>& invZOrder);
  ~PropertiesPage_Capture() override;

 private:
  void OnSetActive() override;
  void OnTrackbar(int id) override { m_logic.OnTrackbar(m_controls, id); }
  void OnCommand(int id, int code) override;

  CameraLogic m_logic;
  HICON m_stopIcon = nullptr;
  HICON m_playIcon = nullptr;
  HICON m_pauseIcon = nullptr;
};

class PropertiesPage_Template final : public PropertyPage {
 public:
  PropertiesPage_Template(HINSTANCE instance, TemplateStore& store);
  // The name of the template this page loaded last (applied again at OnDXInit).
  std::u16string TemplateName() const { return m_store.TemplateName(); }

 private:
  void OnInitDialog() override { m_logic.RefreshTemplateList(m_controls); }
  void OnCommand(int id, int code) override;
  bool GreyButtons() const override { return true; }

  TemplateStore& m_store;
  TemplateLogic m_logic;
};

}  // namespace belumira
