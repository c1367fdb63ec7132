#include "ticker/ticker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/plugin_error.h"
#include "graphics/graphics_guards.h"

namespace belumira {

namespace {
// Far beyond any screen, well inside 32 bits.
constexpr double kMaxFontPixels = 65536.0;

bool SameText(const char16_t* a, const char16_t* b) {
  for (; *a == *b; ++a, ++b)
    if (*a == u'\0') return true;
  return false;
}

}  // namespace

Ticker::Ticker(std::function<std::int32_t()> screenPixelsPerInchY)
    : m_screenPixelsPerInchY(std::move(screenPixelsPerInchY)) {
  SetBoxColor(0x00FFFFFF);
  SetFont(u"Arial", 20, 0, 0);
}

Ticker::~Ticker() { ReleaseDeviceObjects(); }

bool Ticker::AddMessage(const char16_t* text) {
  MutexLock guard(m_lock);
  return AddMessageLocked(text);
}

bool Ticker::AddMessageLocked(const char16_t* text) {
  // A text measured with the font being replaced would be cut to the old
  // font's size: it waits until the frame has made the new one.
  if (!m_pFont || FontDirty() || text == nullptr) return false;
  if (m_directionPending) {
    if (!m_items.empty()) return false;
    const std::int32_t direction = TextDirection;
    const std::int32_t code = VerticalScroll == 1 ? (direction == kTextLeftToRight ? kTextUpToDown : kTextDownToUp)
                                                  : (direction == kTextUpToDown ? kTextLeftToRight : kTextRightToLeft);
    SetDirectionLocked(code);
    m_directionPending = 0;
  }
  if (!m_pMotion) return false;
  for (const TickerItem& item : m_items) {
    if (m_pMotion->BlocksEntry(item.X(), static_cast<float>(item.width), item.Y(), static_cast<float>(item.height)))
      return false;
  }

  // The stored text first: it is what is drawn, so it is what is measured
  // (a long text measured whole would keep the next one waiting for width
  // nobody sees).
  TickerItem item;
  int n = 0;
  while (n < TickerItem::kMaxText && text[n] != u'\0') {
    item.text[n] = text[n];
    ++n;
  }
  item.text[n] = u'\0';
  if (n == TickerItem::kMaxText) {
    // The last three become "..."; a pair of surrogates is never split, so
    // a high surrogate left before the dots goes too.
    int dots = 157;
    if (item.text[dots - 1] >= 0xD800 && item.text[dots - 1] <= 0xDBFF) --dots;
    std::fill(item.text + dots, item.text + dots + 3, u'.');
    item.text[dots + 3] = u'\0';
  }

  MeasureLocked(item);
  m_pMotion->PlaceAtEntry(item.transform, item.width, item.height);
  PlaceAcrossLocked(item);
  m_items.push_back(item);
  NoteTextLocked();
  return true;
}

void Ticker::MeasureLocked(TickerItem& item) {
  gfx::Rect rc{0, 0, 0, 0};
  m_pFont->DrawTextW(m_textSprite, item.text, -1, &rc, gfx::dt::kCalcRect | gfx::dt::kSingleLine, 0xFF000000);
  if (VerticalScroll == 1) {
    const std::int32_t lineHeight = rc.bottom;
    rc = gfx::Rect{0, 0, static_cast<std::int32_t>(TargetWidth()), 0};
    m_pFont->DrawTextW(m_textSprite, item.text, -1, &rc, gfx::dt::kCalcRect | gfx::dt::kWordBreak, 0xFF000000);
    rc.bottom += lineHeight;
  }
  item.width = rc.right;
  item.height = std::abs(rc.bottom);
}

void Ticker::PlaceAcrossLocked(TickerItem& item) const {
  const std::int32_t direction = TextDirection;
  if (direction == kTextLeftToRight || direction == kTextRightToLeft) {
    item.transform.m[3][1] = (static_cast<float>(TargetHeight()) - static_cast<float>(item.height)) * 0.5f;
  } else {
    item.transform.m[3][0] = 0.0f;
  }
}

void Ticker::RemeasureLocked() {
  // Drawn in the new font inside the old size, a message on screen would be
  // cut while it crosses: each is measured again and keeps its place along
  // the motion; the kept ones are placed anew when they come round.
  for (TickerItem& item : m_items) {
    MeasureLocked(item);
    PlaceAcrossLocked(item);
  }
  for (TickerItem& item : m_backItems) MeasureLocked(item);
}

void Ticker::RemoveMessages(const char16_t* text) {
  if (text == nullptr) return;
  MutexLock guard(m_lock);
  auto same = [text](const TickerItem& item) { return SameText(item.text, text); };
  m_backItems.remove_if(same);
  m_items.remove_if(same);
  NoteTextLocked();
}

void Ticker::ClearMessages() {
  MutexLock guard(m_lock);
  ClearMessagesLocked();
}

void Ticker::ClearMessagesLocked() {
  m_backItems.clear();
  m_items.clear();
  NoteTextLocked();
}

void Ticker::SetDirection(std::int32_t code) {
  MutexLock guard(m_lock);
  SetDirectionLocked(code);
}

void Ticker::SetDirectionLocked(std::int32_t code) {
  if (code < kTextLeftToRight || code > kTextUpToDown) return;
  // The first motion takes TextSpeed, so a speed set before the device
  // existed is not lost.
  const float speed = m_pMotion ? m_pMotion->speed : TextSpeed.load();
  m_pMotion.reset();
  m_pMotion = std::make_unique<TextMotion>(
      static_cast<TextDirectionCode>(code),
      gfx::Rect{0, 0, static_cast<std::int32_t>(TargetWidth()), static_cast<std::int32_t>(TargetHeight())});
  if (speed > -1.0f) m_pMotion->speed = speed;
  TextDirection = code;
}

void Ticker::ToggleReverse() {
  static constexpr std::int32_t kReverse[4] = {kTextRightToLeft, kTextLeftToRight, kTextUpToDown, kTextDownToUp};
  MutexLock guard(m_lock);
  const std::int32_t direction = TextDirection;
  if (direction >= 0 && direction <= 3) SetDirectionLocked(kReverse[direction]);
}

void Ticker::SetSpeed(float pixelsPerSecond) {
  MutexLock guard(m_lock);
  TextSpeed = pixelsPerSecond;
  if (m_pMotion) m_pMotion->speed = pixelsPerSecond;
}

void Ticker::SetVerticalScroll(std::int32_t value) {
  if (value != 0 && value != 1) return;
  // One exchange: two settings writers cannot both see the old value.
  std::int32_t expected = 1 - value;
  if (VerticalScroll.compare_exchange_strong(expected, value)) m_directionPending = 1;
}

void Ticker::CreateDeviceObjects(gfx::GraphicsDevice& device, gfx::Sprite* textSprite) {
  m_textSprite = textSprite;
  CreateBoxObjects(device);
  SetDirection(TextDirection);
  SetFont(GetFontName().c_str(), 20, 0, 0);
}

void Ticker::ReleaseDeviceObjects() {
  ClearMessages();
  {
    MutexLock guard(m_lock);
    m_pFont.reset();
  }
  ReleaseBoxObjects();
  m_textSprite = nullptr;
}

void Ticker::RenderTicker(float seconds) {
  PrepareTicker(seconds);
  FinishTicker();
}

void Ticker::PrepareTicker(float seconds) {
  if (m_device == nullptr || !HasBoxObjects()) return;  // no device objects yet
  MutexLock guard(m_lock);
  StepTextLocked(seconds);
  NoteTextLocked();
  gfx::Rect area{};
  const bool anyText = TextAreaLocked(area);
  // The analysis cannot follow m_lock into the callback PrepareBox runs
  // here, inside this scope.
  PrepareBox(anyText ? &area : nullptr, [this]() TS_NO_THREAD_SAFETY_ANALYSIS { DrawItemsLocked(); });
}

void Ticker::FinishTicker() {
  if (m_device == nullptr || !HasBoxObjects()) return;
  FinishBox();
}

void Ticker::UpdateText(float seconds) {
  MutexLock guard(m_lock);
  StepTextLocked(seconds);
  NoteTextLocked();
  DrawItemsLocked();
}

void Ticker::StepTextLocked(float seconds) {
  if (FontDirty()) {
    RecreateFont();
    RemeasureLocked();
  }
  const std::int32_t keep = BackMessages;
  const std::size_t keepCount = keep > 0 ? static_cast<std::size_t>(keep) : 0;
  while (m_backItems.size() > keepCount) m_backItems.pop_front();

  if (keep > 0 && m_items.size() < keepCount && !m_backItems.empty() &&
      (StrictScroll.load() != 1 || m_backItems.size() < keepCount)) {
    if (AddMessageLocked(m_backItems.front().text)) m_backItems.pop_front();
  }

  if (!m_pMotion) return;
  for (auto it = m_items.begin(); it != m_items.end();) {
    TickerItem& item = *it;
    m_pMotion->Advance(seconds, item);
    if (m_pMotion->HasLeft(item.X(), static_cast<float>(item.width), item.Y(), static_cast<float>(item.height))) {
      auto next = std::next(it);
      if (keep <= 0) {
        m_items.erase(it);
      } else {
        if (m_backItems.size() >= keepCount) m_backItems.pop_front();
        m_backItems.splice(m_backItems.end(), m_items, it);
      }
      it = next;
      continue;
    }
    ++it;
  }
}

bool Ticker::TextAreaLocked(gfx::Rect& area) const {
  if (!m_pFont || m_textSprite == nullptr || m_items.empty()) return false;
  bool any = false;
  for (const TickerItem& item : m_items) {
    const gfx::Rect r{static_cast<std::int32_t>(std::floor(item.X())), static_cast<std::int32_t>(std::floor(item.Y())),
                      static_cast<std::int32_t>(std::ceil(item.X())) + item.width,
                      static_cast<std::int32_t>(std::ceil(item.Y())) + item.height};
    if (!any) {
      area = r;
      any = true;
    } else {
      area = gfx::Rect{std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                       std::max(area.bottom, r.bottom)};
    }
  }
  return any;
}

void Ticker::DrawItemsLocked() {
  if (!m_pFont) return;
  for (const TickerItem& item : m_items) DrawItem(item);
}

void Ticker::SetFont(const char16_t* face, std::int32_t points, std::int32_t bold, std::int32_t italic) {
  const std::int32_t dpi = m_screenPixelsPerInchY ? m_screenPixelsPerInchY() : 96;
  MutexLock guard(m_fontLock);
  FontSize = points;
  FontBold = bold;
  FontItalic = italic;
  m_fontPixelHeight = -static_cast<std::int32_t>(std::lround(static_cast<double>(points) * dpi / 72.0));
  // face may be our own FontName (device initialisation passes it back).
  char16_t copy[kMaxFontName + 1] = {};
  for (int i = 0; face != nullptr && i < kMaxFontName && face[i] != u'\0'; ++i) copy[i] = face[i];
  std::copy(copy, copy + kMaxFontName + 1, FontName);
  ++m_fontRequested;
}

void Ticker::SetTextColor(std::uint32_t packed) {
  // The text is always opaque: the packed alpha byte is not used.
  Color color = Color::FromPacked(packed);
  color.a = 1.0f;
  MutexLock guard(m_textColorLock);
  m_textColor = color;
}

Color Ticker::TextColor() const {
  MutexLock guard(m_textColorLock);
  return m_textColor;
}

void Ticker::RecreateFont() {
  m_pFont.reset();
  if (m_device == nullptr) throw PluginError("D3DXCreateFont error");
  gfx::FontDesc desc;
  std::uint32_t request;
  {
    MutexLock guard(m_fontLock);
    request = m_fontRequested;
    // Any box height and font size still give a height the font can take.
    const double height = (static_cast<double>(Height) + 1.0) * m_fontPixelHeight;
    desc.height = std::isfinite(height) ? static_cast<std::int32_t>(std::clamp(height, -kMaxFontPixels, kMaxFontPixels))
                                        : m_fontPixelHeight;
    desc.weight = FontBold.load() == 1 ? gfx::font::kWeightBold : gfx::font::kWeightNormal;
    desc.italic = FontItalic != 0;
    desc.faceName = FontName;
  }
  desc.width = 0;
  desc.mipLevels = 1;
  desc.charSet = gfx::font::kDefaultCharset;
  desc.outputPrecision = gfx::font::kOutDefaultPrecis;
  desc.quality = gfx::font::kDefaultQuality;
  desc.pitchAndFamily = gfx::font::kDefaultPitchDontCare;
  // A failure leaves the request pending: the next frame tries again.
  if (gfx::Failed(m_device->D3DXCreateFontW(desc, m_pFont)) || !m_pFont) {
    m_pFont.reset();
    throw PluginError("D3DXCreateFont error");
  }
  // A font asked for meanwhile is a newer request: made at the next frame.
  m_fontMade = request;
}

void Ticker::DrawItem(const TickerItem& item) {
  if (m_textSprite == nullptr) return;
  Color color = TextColor();
  color.a = TextAlpha;
  m_textSprite->SetTransform(item.transform);
  gfx::SpriteScope batch(*m_textSprite, gfx::sprite::kAlphaBlend | gfx::sprite::kSortTexture);
  gfx::Rect rc{0, 0, item.width, item.height};
  m_pFont->DrawTextW(m_textSprite, item.text, -1, &rc, VerticalScroll != 0 ? gfx::dt::kWordBreak : gfx::dt::kSingleLine,
                     color.ToArgb());
}

std::u16string Ticker::GetFontName() const {
  MutexLock guard(m_fontLock);
  return FontName;
}

std::int32_t Ticker::FontPixelHeight() const {
  MutexLock guard(m_fontLock);
  return m_fontPixelHeight;
}

std::list<TickerItem> Ticker::Items() const {
  MutexLock guard(m_lock);
  return m_items;
}

std::list<TickerItem> Ticker::BackItems() const {
  MutexLock guard(m_lock);
  return m_backItems;
}

float Ticker::MotionSpeed() const {
  MutexLock guard(m_lock);
  return m_pMotion ? m_pMotion->speed : -1.0f;
}

gfx::Rect Ticker::MotionArea() const {
  MutexLock guard(m_lock);
  return m_pMotion ? m_pMotion->area : gfx::Rect{};
}

}  // namespace belumira
