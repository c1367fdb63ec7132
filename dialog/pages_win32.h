#pragma once
// The six pages of the settings sheet. Text properties, Text layout and
// Movie run their logic over their real controls; Image, Camera and
// Template are shells for now (their tabs exist, white on black).
//
// Threads: the sheet's thread, except PostLoopLast, which any thread may call.
#include <windows.h>

#include "dialog/movie_logic.h"
#include "dialog/property_page_win32.h"
#include "dialog/text_layout_logic.h"
#include "dialog/text_properties_logic.h"
#include "layers/capture_frame.h"
#include "layers/frame.h"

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

 private:
  bool GreyButtons() const override { return true; }
  [[maybe_unused]] Frame& m_frame;
};

class PropertiesPage_Capture final : public PropertyPage {
 public:
  PropertiesPage_Capture(HINSTANCE instance, CaptureFrame& frame);
  ~PropertiesPage_Capture() override;

 private:
  [[maybe_unused]] CaptureFrame& m_frame;
  HICON m_stopIcon = nullptr;
  HICON m_playIcon = nullptr;
  HICON m_pauseIcon = nullptr;
};

class PropertiesPage_Template final : public PropertyPage {
 public:
  PropertiesPage_Template(HINSTANCE instance, Ticker& ticker, Frame& imageFrame, CaptureFrame& cameraFrame);
  const std::u16string& TemplateName() const { return m_templateName; }

 private:
  bool GreyButtons() const override { return true; }
  [[maybe_unused]] Ticker& m_ticker;
  [[maybe_unused]] Frame& m_imageFrame;
  [[maybe_unused]] CaptureFrame& m_cameraFrame;
  std::u16string m_templateName;
};

}  // namespace belumira
