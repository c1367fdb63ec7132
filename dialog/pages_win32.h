#pragma once
// The six pages of the settings sheet, each running its logic over its real
// controls.
//
// Threads: the sheet's thread, except PostLoopLast, which any thread may call.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "dialog/camera_logic.h"
#include "dialog/image_logic.h"
#include "dialog/movie_logic.h"
#include "dialog/page_look_win32.h"
#include "dialog/property_page_win32.h"
#include "dialog/slider_tooltips.h"
#include "dialog/template_logic.h"
#include "dialog/text_layout_logic.h"
#include "dialog/text_properties_logic.h"
#include "layers/capture_frame.h"
#include "layers/image_frame.h"
#include "settings/template_store.h"

namespace belumira {

// What sets one page apart from the others of its kind.
struct PageShape {
  int templateId;
  const wchar_t* title;
  // The buttons and check boxes whose clicks go to the logic.
  std::vector<int> clicks;
  int swatchId = 0;  // none
  const std::uint32_t* swatchColor = nullptr;
  bool greyButtons = false;
};

// A page whose logic refreshes it on set-active and takes its trackbars and
// clicks.
template <typename Logic>
class LogicPage : public PropertyPage {
 protected:
  template <typename... Live>
  LogicPage(HINSTANCE instance, PageHandlerGate& gate, PageShape shape, Live&... live)
      : PropertyPage(instance, gate, shape.templateId, shape.title), m_shape(std::move(shape)), m_logic(live...) {}

  void OnInitDialog() override {
    if (m_shape.swatchId != 0) MakeSwatch(m_shape.swatchId, m_shape.swatchColor);
    for (const SliderTip& tip : SlidersOf(m_shape.templateId))
      ShowUnitWhileDragging(GetDlgItem(Window(), tip.id), &tip);
  }
  void AfterChange() override { ShowSliderTooltips(m_controls, m_shape.templateId); }
  void OnSetActive() override { m_logic.Refresh(m_controls); }
  void OnTrackbar(int id) override { m_logic.OnTrackbar(m_controls, id); }
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED) return;
    for (int click : m_shape.clicks) {
      if (click != id) continue;
      Click(id);
      return;
    }
  }
  bool GreyButtons() const override { return m_shape.greyButtons; }

  const PageShape m_shape;
  Logic m_logic;

 private:
  void Click(int id) {
    // With the choosers where the page opens any.
    if constexpr (std::is_invocable_v<decltype(&Logic::OnClick), Logic&, PageControls&, Choosers&, int>)
      m_logic.OnClick(m_controls, m_choosers, id);
    else
      m_logic.OnClick(m_controls, id);
  }
};

class PropertiesPage_Text final : public LogicPage<TextPropertiesLogic> {
 public:
  // Posted to the page: refresh, and "Loop last" enabled as the flag says.
  static constexpr UINT kLoopLastMessage = WM_APP + 0x31;

  PropertiesPage_Text(HINSTANCE instance, PageHandlerGate& gate, Ticker& ticker, TickerRequests& requests);
  // Sets the flag at once; the page window, if any, follows on its thread.
  void PostLoopLast(bool enabled);

 private:
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void OnSetActive() override { m_logic.OnSetActive(m_controls); }
  void OnCommand(int id, int code) override;
};

class PropertiesPage_Box final : public LogicPage<TextLayoutLogic> {
 public:
  PropertiesPage_Box(HINSTANCE instance, PageHandlerGate& gate, Ticker& ticker);
};

class PropertiesPage_Movie final : public LogicPage<MovieLogic> {
 public:
  PropertiesPage_Movie(HINSTANCE instance, PageHandlerGate& gate, DCFrame& frame);
};

class PropertiesPage_Background final : public LogicPage<ImageLogic> {
 public:
  PropertiesPage_Background(HINSTANCE instance, PageHandlerGate& gate, ImageFrame& frame);

 private:
  void OnCommand(int id, int code) override;
};

class PropertiesPage_Capture final : public LogicPage<CameraLogic> {
 public:
  PropertiesPage_Capture(HINSTANCE instance, PageHandlerGate& gate, CaptureFrame& frame,
                         std::atomic<std::int32_t>& invZOrder);
  ~PropertiesPage_Capture() override;

 private:
  void OnSetActive() override;
  void OnCommand(int id, int code) override;

  HICON m_stopIcon = nullptr;
  HICON m_playIcon = nullptr;
  HICON m_pauseIcon = nullptr;
};

class PropertiesPage_Template final : public PropertyPage {
 public:
  PropertiesPage_Template(HINSTANCE instance, PageHandlerGate& gate, TemplateStore& store);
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
