#include "dialog/camera_logic.h"

#include <string>
#include <vector>

#include "base/log.h"
#include "dialog/resource_ids.h"

namespace belumira {

namespace {
constexpr PlacementControls kPlacement = {IDC_CAMERA_WIDTH, IDC_CAMERA_HEIGHT, IDC_CAMERA_HPOS,
                                          IDC_CAMERA_VPOS,  IDC_CAMERA_ALPHA,  IDC_CAMERA_ASPECT};
constexpr std::int32_t kClosed = 3;

struct StateButton {
  int id;
  const char16_t* name;  // the button's text: its accessible name
  const char16_t* tooltip;
  std::int32_t state;  // the capture's state it stands for
};
constexpr StateButton kStateButtons[] = {
    {IDC_CAMERA_STOP, u"Stop", u"Stop the camera", 2},
    {IDC_CAMERA_PLAY, u"Play", u"Play the camera", 0},
    {IDC_CAMERA_PAUSE, u"Pause", u"Pause the camera", 1},
};

const char16_t* StateWord(std::int32_t state) {
  switch (state) {
    case 0:
      return u"playing";
    case 1:
      return u"paused";
    case 2:
      return u"stopped";
    default:
      return u"no camera open";
  }
}
}  // namespace

CameraLogic::CameraLogic(CaptureFrame& frame, std::atomic<std::int32_t>& invZOrder)
    : m_frame(frame), m_invZOrder(invZOrder), m_placement(frame, kPlacement, PositionRange::FromEdge) {}

void CameraLogic::ShowState(PageControls& controls) {
  std::int32_t state = m_frame.CaptureState();
  // A device chosen but never played is stopped, to the user.
  if (state == kClosed && m_frame.HasCapture()) state = 2;
  for (const StateButton& button : kStateButtons) {
    controls.SetText(button.id, button.name);
    controls.SetPushed(button.id, state == button.state);
    controls.SetTooltip(button.id, std::u16string(button.tooltip) + u" (now: " + StateWord(state) + u")");
  }
}

void CameraLogic::Refresh(PageControls& controls) {
  controls.ClearList(IDC_CAMERA_DEVICE);
  const std::vector<std::u16string> names = m_frame.DeviceNames();
  if (!names.empty()) {
    controls.MakeDropDownTall(IDC_CAMERA_DEVICE, kDropDownHeight);
    for (const std::u16string& name : names) controls.AddListItem(IDC_CAMERA_DEVICE, name);
    const std::int32_t index = m_frame.DeviceIndex.load();
    const std::int32_t shown = index < 0 ? 0 : index;
    // Showing the page selects a device without building or starting it.
    if (m_frame.CaptureState() == kClosed) m_frame.SelectDevice(shown);
    controls.SelectListItem(IDC_CAMERA_DEVICE, shown);
  }
  controls.SetCheck(IDC_CAMERA_FRONT, m_invZOrder.load() == 1);
  controls.SetCheck(IDC_CAMERA_FLIP_X, m_frame.FlipX.load() == 1);
  controls.SetCheck(IDC_CAMERA_FLIP_Y, m_frame.FlipY.load() == 1);
  m_placement.Refresh(controls);
  ShowState(controls);
}

void CameraLogic::OnTrackbar(PageControls& controls, int id) { m_placement.OnTrackbar(controls, id); }

void CameraLogic::OnDeviceChanged(PageControls& controls) {
  const int selected = controls.SelectedListItem(IDC_CAMERA_DEVICE);
  if (selected < 0 || selected == m_frame.DeviceIndex.load()) return;
  // The capture is rebuilt on the new device and keeps running if it ran.
  if (!m_frame.SelectDevice(selected))
    LOG_LINE_HEX("Camera device could not be selected", static_cast<unsigned>(selected));
  ShowState(controls);
}

void CameraLogic::OnClick(PageControls& controls, int id) {
  if (m_placement.OnClick(controls, id)) return;
  switch (id) {
    case IDC_CAMERA_PLAY:
      m_frame.Start();
      break;
    case IDC_CAMERA_PAUSE:
      m_frame.Pause();
      break;
    case IDC_CAMERA_STOP:
      m_frame.Stop();
      break;
    default:
      break;
  }
  switch (id) {
    case IDC_CAMERA_PLAY:
    case IDC_CAMERA_PAUSE:
    case IDC_CAMERA_STOP:
      ShowState(controls);
      break;
    case IDC_CAMERA_FLIP_X:
      m_frame.ToggleFlipX();  // nothing without a selected device and its capture
      break;
    case IDC_CAMERA_FLIP_Y:
      m_frame.ToggleFlipY();
      break;
    case IDC_CAMERA_FRONT: {
      // One flag: the drawing thread derives both layers' places from a
      // single read, so a frame never draws one layer twice. The exchange
      // keeps two quick clicks from both acting on the old value.
      std::int32_t now = m_invZOrder.load();
      while (!m_invZOrder.compare_exchange_weak(now, now == 1 ? 0 : 1)) {
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace belumira
