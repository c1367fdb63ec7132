#include "dialog/text_layout_logic.h"

#include <atomic>

#include "base/limits.h"
#include "base/log.h"
#include "dialog/page_arithmetic.h"
#include "graphics/color.h"
#include "dialog/resource_ids.h"

namespace belumira {

namespace {
struct Slider {
  int id;
  std::atomic<float> TextBox::*setting;
  std::int32_t min, max;
};
// Position x 100 shown, position / 100 written, for each.
constexpr Slider kSliders[] = {
    {IDC_BOX_WIDTH, &TextBox::Width, 0, 100},    {IDC_BOX_HEIGHT, &TextBox::Height, 0, 100},
    {IDC_BOX_PADDING, &TextBox::Padding, 0, 100}, {IDC_BOX_HPOS, &TextBox::HPos, -50, 50},
    {IDC_BOX_VPOS, &TextBox::VPos, -50, 50},     {IDC_BOX_ALPHA, &TextBox::Alpha, 0, 100},
};

std::uint32_t Opaque(std::uint32_t rgb) { return (rgb & 0xFFFFFF) | 0xFF000000u; }
}  // namespace

void TextLayoutLogic::Refresh(PageControls& controls) {
  for (const Slider& slider : kSliders) {
    controls.SetTrackbarRange(slider.id, slider.min, slider.max);
    controls.SetTrackbarPos(slider.id, PositionShown((m_ticker.*slider.setting).load(), 100.0f));
  }
  controls.SetText(IDC_BOX_PATH, m_ticker.GetImagePath());
  controls.SetCheck(IDC_BOX_IMAGE, m_ticker.ImageEnabled == 1);
  controls.SetCheck(IDC_BOX_ASPECT, m_ticker.Aspect == 1);
  const Color box = m_ticker.BoxColor();
  PageValues().g_boxSwatchColor = box.ToPacked() & 0xFFFFFF;
  // White, whatever its alpha, reads as "no colour": an opaque white box
  // (a picture drawn untinted) shows "Color" unchecked too.
  if (PageValues().g_boxSwatchColor == 0xFFFFFF) {
    controls.SetCheck(IDC_BOX_COLOR, false);
  } else {
    controls.SetCheck(IDC_BOX_COLOR, true);
    controls.RepaintSwatch(IDC_BOX_SWATCH);
  }
}

void TextLayoutLogic::OnTrackbar(PageControls& controls, int id) {
  const std::int32_t position = controls.TrackbarPos(id);
  const float value = ValueWritten(position, 100.0f);
  for (const Slider& slider : kSliders) {
    if (slider.id != id) continue;
    (m_ticker.*slider.setting).store(value);
    if (m_ticker.Aspect == 1 && (id == IDC_BOX_WIDTH || id == IDC_BOX_HEIGHT)) {
      const int other = id == IDC_BOX_WIDTH ? IDC_BOX_HEIGHT : IDC_BOX_WIDTH;
      (id == IDC_BOX_WIDTH ? m_ticker.Height : m_ticker.Width).store(value);
      controls.SetTrackbarPos(other, position);
    }
    return;
  }
}

void TextLayoutLogic::OnClick(PageControls& controls, Choosers& choosers, int id) {
  switch (id) {
    case IDC_BOX_IMAGE:
      OnImageCheck(controls);
      break;
    case IDC_BOX_COLOR:
      OnColorCheck(controls);
      break;
    case IDC_BOX_BROWSE:
      OnBrowse(controls, choosers);
      break;
    case IDC_BOX_PICK_COLOR:
      OnPickColor(controls, choosers);
      break;
    case IDC_BOX_ASPECT:
      m_ticker.Aspect = controls.Checked(id) ? 1 : 0;
      break;
    default:
      break;
  }
}

void TextLayoutLogic::OnImageCheck(PageControls& controls) {
  if (!controls.Checked(IDC_BOX_IMAGE)) {
    m_ticker.SetBoxColor(kTransparent);
    m_ticker.ImageEnabled = 0;
    return;
  }
  controls.SetCheck(IDC_BOX_COLOR, false);
  m_imagePath = controls.Text(IDC_BOX_PATH, kPathBufferChars);
  m_ticker.SetBoxColor(m_imagePath.empty() ? kTransparent : kOpaqueWhite);
  m_ticker.SetBoxImage(m_imagePath.c_str());
  m_ticker.ImageEnabled = 1;
}

void TextLayoutLogic::OnColorCheck(PageControls& controls) {
  if (controls.Checked(IDC_BOX_COLOR)) {
    controls.SetCheck(IDC_BOX_IMAGE, false);
    m_ticker.SetBoxImage(u"");
    m_ticker.SetBoxColor(Opaque(PageValues().g_boxSwatchColor));
    controls.RepaintSwatch(IDC_BOX_SWATCH);
    m_ticker.ImageEnabled = 0;
  } else {
    // As the page has always done: the next refresh shows "Image" checked.
    m_ticker.SetBoxColor(kTransparent);
    m_ticker.ImageEnabled = 1;
  }
}

void TextLayoutLogic::OnBrowse(PageControls& controls, Choosers& choosers) {
  static const std::vector<FileFilter> kFilters = {
      {u"Bitmap Files (*.bmp)", u"*.bmp"},
      {u"JPEG Files (*.jpg;*.jpeg)", u"*.jpg;*.jpeg"},
      {u"PNG Files (*.png)", u"*.png"},
  };
  const auto chosen = choosers.PickFile(IDC_BOX_BROWSE, kFilters, u"bmp", kPathBufferChars);
  if (!chosen) return;
  // The box keeps 259 characters: a longer name would load another file.
  if (chosen->size() > kMaxPath) {
    LOG_LINE("Box picture path too long, not taken");
    return;
  }
  m_imagePath = *chosen;
  if (controls.Checked(IDC_BOX_IMAGE)) {
    m_ticker.SetBoxColor(kOpaqueWhite);
    m_ticker.SetBoxImage(m_imagePath.c_str());
  }
  controls.SetText(IDC_BOX_PATH, m_imagePath);
}

void TextLayoutLogic::OnPickColor(PageControls& controls, Choosers& choosers) {
  const auto chosen = choosers.PickColor(IDC_BOX_PICK_COLOR, 0x000000);
  if (!chosen) return;
  PageValues().g_boxSwatchColor = *chosen & 0xFFFFFF;
  if (controls.Checked(IDC_BOX_COLOR)) {
    m_ticker.SetBoxImage(u"");
    m_ticker.SetBoxColor(Opaque(PageValues().g_boxSwatchColor));
  }
  controls.RepaintSwatch(IDC_BOX_SWATCH);
}

}  // namespace belumira
