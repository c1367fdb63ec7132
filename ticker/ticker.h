#pragma once
// The messages on screen and the finished ones kept for looping, their
// motion and their drawing, over the text box (TextBox) they move in.
//
// Threads: the drawing thread runs the device objects, RenderTicker (or its
// halves PrepareTicker and FinishTicker) and UpdateText; the pipe's messages reach AddMessage, RemoveMessages and
// ClearMessages through the frame loop on that thread too. The settings
// thread (the pages, a template load, "Send" and "Clear") calls the setters
// and stores the settings below. The plain settings are atomics; the font and
// the text colour change under their own leaf locks, the motion under m_lock.
//
// Who writes what under m_lock: the drawing thread the lists (messages in,
// moved, finished, looped, deleted and cleared through the frame loop) and
// the motion's position; the settings thread the motion's direction and
// speed (SetDirection, ToggleReverse, SetSpeed).
//
// Locks, in order (TS_ACQUIRED_BEFORE below, but for TextBox's private path
// lock): m_lock (lists and motion),
// then the leaf locks m_fontLock, m_textColorLock and TextBox's path and
// colour locks. A caller holding a message queue's lock may take m_lock;
// nothing here takes a queue lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "base/thread_annotations.h"
#include "graphics/graphics_device.h"
#include "ticker/text_box.h"
#include "ticker/text_motion.h"
#include "ticker/ticker_item.h"

namespace belumira {

class Ticker : public TextBox {
 public:
  static constexpr int kMaxFontName = 31;

  // screenPixelsPerInchY reads the screen's vertical resolution for SetFont.
  explicit Ticker(std::function<std::int32_t()> screenPixelsPerInchY);
  ~Ticker() override;

  // Takes the message onto the screen, or answers false when it may not
  // enter now (no font yet or a new one not made yet, a pending change of
  // axis with messages on screen, or a message still at the entry edge); the
  // caller keeps it.
  bool AddMessage(const char16_t* text);
  // Deletes every kept, then every on-screen item whose stored text equals
  // text exactly.
  void RemoveMessages(const char16_t* text);
  void ClearMessages();
  // Codes 0..3 only; others change nothing. The new motion keeps the speed.
  void SetDirection(std::int32_t code);
  void ToggleReverse();
  void SetSpeed(float pixelsPerSecond);
  void SetVerticalScroll(std::int32_t value);

  void SetFont(const char16_t* face, std::int32_t points, std::int32_t bold, std::int32_t italic);
  // Packed 0x00BBGGRR; alpha 1.
  void SetTextColor(std::uint32_t packed);

  // Device objects: the box's, the motion for the new size, the font mark.
  // textSprite is the shared text sprite; both outlive ReleaseDeviceObjects.
  void CreateDeviceObjects(gfx::GraphicsDevice& device, gfx::Sprite* textSprite);
  void ReleaseDeviceObjects();

  // Per frame, render target 0 being the host's: messages moved by seconds,
  // then the box with its background and messages drawn (TextBox::DrawBox).
  // Restores render target 0 also when it throws.
  void RenderTicker(float seconds);
  // RenderTicker in its two halves (TextBox::PrepareBox, FinishBox): the
  // frame loop prepares before the layers and finishes after them.
  void PrepareTicker(float seconds);
  void FinishTicker();
  // The message step and the messages drawn into the current target.
  void UpdateText(float seconds);
  // Drawing thread: PrepareTicker and FinishTicker would neither draw nor
  // change anything: no message on screen or kept to loop, no font or box
  // picture asked for, no box background that shows. Then a frame may skip
  // them, and its time with them. Inline and without a lock: the frame loop
  // asks every frame.
  bool Idle() const {
    if (m_device == nullptr || !HasBoxObjects()) return true;  // PrepareTicker does nothing either
    // Kept messages count even when the loop is full and they cannot come
    // back: such a frame costs what it did before.
    return !FontDirty() && !m_anyText.load(std::memory_order_acquire) && BoxIdle();
  }

  // For the pages, the templates and tests.
  std::u16string GetFontName() const;
  std::int32_t FontPixelHeight() const;
  // A font asked for that the drawing thread has not made yet.
  bool FontDirty() const { return m_fontRequested.load() != m_fontMade.load(); }
  bool HasFont() const { return m_pFont != nullptr; }
  // Drawing thread: the font last asked for is there, so a text refused
  // now was not refused for want of it.
  bool FontReady() const { return HasFont() && !FontDirty(); }
  bool DirectionPending() const { return m_directionPending.load() != 0; }
  Color TextColor() const;
  // Under the lock, a copy each.
  std::list<TickerItem> Items() const;
  std::list<TickerItem> BackItems() const;
  float MotionSpeed() const;  // -1 without a motion object
  gfx::Rect MotionArea() const;

  // Settings, read by the drawing thread every frame. StrictScroll,
  // TextAlpha and BackMessages are stored directly by the settings thread;
  // the others change through SetSpeed, SetFont, SetVerticalScroll and
  // SetDirection (FontSize, FontBold, FontItalic and TextDirection also
  // under their lock, so they agree with the font and the motion).
  std::atomic<float> TextSpeed{20.0f};
  std::atomic<std::int32_t> FontSize{20};
  std::atomic<std::int32_t> FontItalic{0};
  std::atomic<std::int32_t> FontBold{0};
  std::atomic<std::int32_t> StrictScroll{0};
  std::atomic<std::int32_t> VerticalScroll{0};
  std::atomic<float> TextAlpha{1.0f};
  std::atomic<std::int32_t> BackMessages{10};
  std::atomic<std::int32_t> TextDirection{kTextRightToLeft};

 private:
  bool AddMessageLocked(const char16_t* text) TS_REQUIRES(m_lock);
  // The item's size in the current font (m_lock held, a font there).
  void MeasureLocked(TickerItem& item) TS_REQUIRES(m_lock);
  // Centred across a horizontal motion, at the left of a vertical one.
  void PlaceAcrossLocked(TickerItem& item) const TS_REQUIRES(m_lock);
  // Every message on screen and kept, after the font changed.
  void RemeasureLocked() TS_REQUIRES(m_lock);
  void SetDirectionLocked(std::int32_t code) TS_REQUIRES(m_lock);
  void ClearMessagesLocked() TS_REQUIRES(m_lock);
  void RecreateFont();
  void DrawItem(const TickerItem& item);
  // Under m_lock: the font, the kept messages' return, the motion.
  void StepTextLocked(float seconds) TS_REQUIRES(m_lock);
  // Where the messages on screen lie in box-texture pixels; false for none.
  bool TextAreaLocked(gfx::Rect& area) const TS_REQUIRES(m_lock);
  void DrawItemsLocked() TS_REQUIRES(m_lock);
  // After every change of the lists.
  void NoteTextLocked() TS_REQUIRES(m_lock) {
    m_anyText.store(!m_items.empty() || !m_backItems.empty(), std::memory_order_release);
  }

  std::function<std::int32_t()> m_screenPixelsPerInchY;
  gfx::Sprite* m_textSprite = nullptr;

  mutable Mutex m_lock TS_ACQUIRED_BEFORE(m_fontLock, m_textColorLock, m_colorLock);
  std::list<TickerItem> m_items TS_GUARDED_BY(m_lock);      // on screen, in order of entry
  std::list<TickerItem> m_backItems TS_GUARDED_BY(m_lock);  // finished, oldest first
  std::unique_ptr<TextMotion> m_pMotion TS_GUARDED_BY(m_lock);
  // Either list holds a message; stored under m_lock, read without it.
  std::atomic<bool> m_anyText{false};
  // Every SetFont counts a request (under m_fontLock); the drawing thread
  // stores the one its font was made from, so a font chosen while the
  // previous one is made is never lost.
  std::atomic<std::uint32_t> m_fontRequested{0};
  std::atomic<std::uint32_t> m_fontMade{0};

  // Guards FontName, FontSize, FontBold, FontItalic and m_fontPixelHeight
  // against the settings window's thread. A leaf lock.
  mutable Mutex m_fontLock;
  char16_t FontName[kMaxFontName + 1] TS_GUARDED_BY(m_fontLock) = {};
  std::int32_t m_fontPixelHeight TS_GUARDED_BY(m_fontLock) = 0;

  std::atomic<std::int32_t> m_directionPending{0};
  mutable Mutex m_textColorLock;  // a leaf lock
  Color m_textColor TS_GUARDED_BY(m_textColorLock){1.0f, 0.0f, 0.0f, 1.0f};
  std::unique_ptr<gfx::Font> m_pFont;
};

}  // namespace belumira
