#include "dialog/image_logic.h"

#include <atomic>
#include <vector>

#include "base/limits.h"
#include "base/log.h"
#include "dialog/page_arithmetic.h"
#include "dialog/picture_choice.h"
#include "dialog/resource_ids.h"
#include "graphics/color.h"
#include "layers/image_rotator.h"

namespace belumira {

namespace {
constexpr PlacementControls kPlacement = {IDC_IMAGE_WIDTH, IDC_IMAGE_HEIGHT, IDC_IMAGE_HPOS,
                                          IDC_IMAGE_VPOS,  IDC_IMAGE_ALPHA,  IDC_IMAGE_ASPECT};
}  // namespace

ImageLogic::ImageLogic(ImageFrame& frame) : m_frame(frame), m_placement(frame, kPlacement, PositionRange::FromEdge) {}

void ImageLogic::Refresh(PageControls& controls) {
  m_placement.Refresh(controls);
  controls.SetText(IDC_IMAGE_PATH, m_frame.PicturePath());
  const bool enabled = m_frame.ImageEnabled.load() == 1;
  const std::int32_t mode = m_frame.ImageMode.load();
  controls.SetCheck(IDC_IMAGE_FILE, enabled && mode == 1);
  controls.SetCheck(IDC_IMAGE_ROTATOR, enabled && mode == 0);
  // Runs the period handler, as the system's change notification does.
  controls.SetText(IDC_IMAGE_PERIOD, DecimalText(PositionShown(m_frame.Rotator().period.load(), 1.0f)));
  controls.SetCheck(IDC_IMAGE_COLORKEY, m_frame.ColorKeyEnabled.load() == 1);
  PageValues().g_imageSwatchColor = m_frame.ColorKey().ToPacked() & 0xFFFFFF;
  controls.RepaintSwatch(IDC_IMAGE_SWATCH);
}

void ImageLogic::OnTrackbar(PageControls& controls, int id) { m_placement.OnTrackbar(controls, id); }

void ImageLogic::OnClick(PageControls& controls, Choosers& choosers, int id) {
  if (m_placement.OnClick(controls, id)) return;
  switch (id) {
    case IDC_IMAGE_FILE:
      OnImageCheck(controls);
      break;
    case IDC_IMAGE_BROWSE:
      OnBrowseFile(controls, choosers);
      break;
    case IDC_IMAGE_FOLDER_BROWSE:
      OnBrowseFolder(controls, choosers);
      break;
    case IDC_IMAGE_ROTATOR:
      OnRotatorCheck(controls);
      break;
    case IDC_IMAGE_COLORKEY:
      m_frame.SetColorKeyEnabled(controls.Checked(id) ? 1 : 0);
      break;
    case IDC_IMAGE_PICK_KEY:
      OnPickKey(controls, choosers);
      break;
    case IDC_IMAGE_NEXT:
      m_frame.RequestReload();
      break;
    default:
      break;
  }
}

void ImageLogic::OnImageCheck(PageControls& controls) {
  const bool checked = controls.Checked(IDC_IMAGE_FILE);
  if (checked) {
    const bool fromOtherMode = m_frame.ImageMode.exchange(1) != 1;
    controls.SetCheck(IDC_IMAGE_ROTATOR, false);
    m_frame.SetTint(kPackedOpaqueWhite);
    // An empty buffer drops a picture the frame shows (one a template set, too).
    m_frame.SetPicturePath(m_chosenFile.c_str());
    // The same path as before loads nothing by itself: back from the folder
    // (or a pipe picture) the file has to be loaded again, or the layer
    // would go on showing the other mode's picture.
    if (fromOtherMode && !m_chosenFile.empty()) m_frame.RequestReload();
  } else {
    m_frame.SetTint(kPackedTransparent);
    m_frame.SetPicturePath(u"");
  }
  controls.SetText(IDC_IMAGE_PATH, m_chosenFile);
  m_frame.ImageEnabled = checked ? 1 : 0;
}

void ImageLogic::OnRotatorCheck(PageControls& controls) {
  if (!controls.Checked(IDC_IMAGE_ROTATOR)) {
    m_frame.ImageMode = 1;
    m_frame.SetPicturePath(u"");
    m_frame.ImageEnabled = 0;
    return;
  }
  controls.SetCheck(IDC_IMAGE_FILE, false);
  m_frame.ImageMode = 0;
  // The folder always comes from the box, also after a template set another.
  m_folder = controls.Text(IDC_IMAGE_FOLDER, kFolderBufferChars - 1);
  if (!m_folder.empty()) {
    m_frame.SetTint(kPackedOpaqueWhite);
  } else {
    m_frame.SetPicturePath(u"");
  }
  m_frame.Rotator().SetFolder(m_folder.c_str());
  m_frame.ImageEnabled = 1;
  // The folder's first picture shows once it is ready, with or without a
  // period: the host may have drawn frames since the file was dropped, and
  // nothing else would ask for it.
  m_frame.RequestReload();
}

void ImageLogic::OnBrowseFile(PageControls& controls, Choosers& choosers) {
  const auto chosen =
      PickPictureFile(choosers, IDC_IMAGE_BROWSE, kFileBufferChars, kMaxPath, "Picture path too long, not taken");
  if (!chosen) return;
  m_chosenFile = *chosen;
  OnImageCheck(controls);
}

void ImageLogic::OnBrowseFolder(PageControls& controls, Choosers& choosers) {
  const auto chosen = choosers.PickFolder(IDC_IMAGE_FOLDER_BROWSE, u"");
  if (!chosen) return;
  if (chosen->size() > kFolderBufferChars - 1) {
    LOG_LINE("Picture folder path too long, not taken");
    return;
  }
  m_folder = *chosen;
  controls.SetText(IDC_IMAGE_FOLDER, m_folder);
  OnRotatorCheck(controls);
}

void ImageLogic::OnPeriodChanged(PageControls& controls) {
  const std::u16string text = controls.Text(IDC_IMAGE_PERIOD, kPeriodTextChars);
  if (text.empty()) return;
  if (const auto seconds = CompleteNumber(text, 0, kMaxRotatorPeriod)) TakePeriod(controls, *seconds);
}

void ImageLogic::OnPeriodCommitted(PageControls& controls) {
  const auto typed = ClampedNumber(controls.Text(IDC_IMAGE_PERIOD, kPeriodTextChars), 0, kMaxRotatorPeriod);
  const std::int32_t seconds = typed ? *typed : PositionShown(m_frame.Rotator().period.load(), 1.0f);
  TakePeriod(controls, seconds);
  const std::u16string shown = DecimalText(seconds);
  if (controls.Text(IDC_IMAGE_PERIOD, kPeriodTextChars) != shown) controls.SetText(IDC_IMAGE_PERIOD, shown);
}

void ImageLogic::TakePeriod(PageControls& controls, std::int32_t seconds) {
  controls.Enable(IDC_IMAGE_NEXT, seconds == 0);
  m_frame.Rotator().period = static_cast<float>(seconds);
}

void ImageLogic::OnPickKey(PageControls& controls, Choosers& choosers) {
  const auto chosen = choosers.PickColor(IDC_IMAGE_PICK_KEY, 0x000000);
  if (!chosen) return;
  PageValues().g_imageSwatchColor = *chosen & 0xFFFFFF;
  m_frame.SetColorKey(PageValues().g_imageSwatchColor | 0xFF000000u);
  // The pictures are loaded again, keyed with the new colour.
  if (m_frame.ColorKeyEnabled.load() == 1) m_frame.SetColorKeyEnabled(1);
  controls.RepaintSwatch(IDC_IMAGE_SWATCH);
}

}  // namespace belumira
