/*
 * Carries values between the text box page and the ticker: Refresh writes the ticker's state into
 * the controls, and slider moves and clicks write back. Each event goes first to the placement
 * sliders, which report whether the id was theirs; the rest is handled here. Checking "Image"
 * unchecks "Color" and the reverse. The swatch colour is kept in PageValues, so it can differ from
 * the box's colour until it is applied or refreshed.
 */
#include "dialog/text_layout_logic.h"

#include <atomic>

#include "base/limits.h"
#include "base/log.h"
#include "dialog/page_arithmetic.h"
#include "dialog/picture_choice.h"
#include "dialog/resource_ids.h"
#include "graphics/color.h"

namespace belumira {

namespace {
constexpr PlacementControls kPlacement = {IDC_BOX_WIDTH, IDC_BOX_HEIGHT, IDC_BOX_HPOS,
                                          IDC_BOX_VPOS,  IDC_BOX_ALPHA,  IDC_BOX_ASPECT};

// The swatch holds 24 bits without alpha; this adds full alpha, so 0x0000FF (red, low byte)
// becomes 0xFF0000FF.
std::uint32_t Opaque(std::uint32_t rgb) { return (rgb & 0xFFFFFF) | 0xFF000000u; }
}  // namespace

TextLayoutLogic::TextLayoutLogic(Ticker& ticker)
    : m_ticker(ticker), m_placement(ticker, kPlacement, PositionRange::CentredOnEdge) {}

void TextLayoutLogic::Refresh(PageControls& controls) {
  m_placement.Refresh(controls);
  // Padding, the band's share of the box height, as the placement's sliders.
  controls.SetTrackbarRange(IDC_BOX_PADDING, 0, 100);
  controls.SetTrackbarPos(IDC_BOX_PADDING, PositionShown(m_ticker.Padding.load(), 100.0f));
  controls.SetText(IDC_BOX_PATH, m_ticker.GetImagePath());
  controls.SetCheck(IDC_BOX_IMAGE, m_ticker.ImageEnabled == 1);
  const Color box = m_ticker.BoxColor();
  // Replaces a colour that was picked while "Color" was unchecked, since that one never reached
  // the ticker.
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
  if (m_placement.OnTrackbar(controls, id)) return;
  if (id == IDC_BOX_PADDING) m_ticker.Padding = ValueWritten(controls.TrackbarPos(id), 100.0f);
}

void TextLayoutLogic::OnClick(PageControls& controls, Choosers& choosers, int id) {
  if (m_placement.OnClick(controls, id)) return;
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
    default:
      break;
  }
}

void TextLayoutLogic::OnImageCheck(PageControls& controls) {
  if (!controls.Checked(IDC_BOX_IMAGE)) {
    m_ticker.SetBoxColor(kPackedTransparent);
    m_ticker.ImageEnabled = 0;
    return;
  }
  controls.SetCheck(IDC_BOX_COLOR, false);
  // Reads the field, not the last browsed path, so a path typed by hand counts too.
  m_imagePath = controls.Text(IDC_BOX_PATH, kPathBufferChars);
  // White leaves the picture's own colours untinted. With an empty path there is nothing to draw
  // over the white, so the box is made transparent instead.
  m_ticker.SetBoxColor(m_imagePath.empty() ? kPackedTransparent : kPackedOpaqueWhite);
  m_ticker.SetBoxImage(m_imagePath.c_str());
  m_ticker.ImageEnabled = 1;
}

void TextLayoutLogic::OnColorCheck(PageControls& controls) {
  if (controls.Checked(IDC_BOX_COLOR)) {
    controls.SetCheck(IDC_BOX_IMAGE, false);
    m_ticker.SetBoxImage(u"");
    // Applies the colour last put in the swatch, including one picked while "Color" was unchecked.
    m_ticker.SetBoxColor(Opaque(PageValues().g_boxSwatchColor));
    controls.RepaintSwatch(IDC_BOX_SWATCH);
    m_ticker.ImageEnabled = 0;
  } else {
    // As the page has always done: the next refresh shows "Image" checked.
    m_ticker.SetBoxColor(kPackedTransparent);
    m_ticker.ImageEnabled = 1;
  }
}

void TextLayoutLogic::OnBrowse(PageControls& controls, Choosers& choosers) {
  const auto chosen =
      PickPictureFile(choosers, IDC_BOX_BROWSE, kPathBufferChars, kMaxPath, "Box picture path too long, not taken");
  // Without a picture taken, the path, the box and the field all stay as they were.
  if (!chosen) return;
  m_imagePath = *chosen;
  // With "Image" unchecked the path only goes into the field below; OnImageCheck reads it from
  // there once the box is checked.
  if (controls.Checked(IDC_BOX_IMAGE)) {
    m_ticker.SetBoxColor(kPackedOpaqueWhite);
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
