/*
 * Two functions mirror each other: ApplyFixtureLook sets the values on the live objects, and
 * ExpectFixtureLook checks the same objects after a load. They must be changed together, and the
 * stored msxml_written.qtp has to be written anew with them. Floats are compared with EXPECT_EQ,
 * so a round trip has to give back the exact value and not just a near one. Some expectations look
 * different from what was set, because loading drops the picture path and colours are set and read
 * in different byte orders.
 */
#pragma once
// One look with every setting of a template off its default, some texts
// outside ASCII and floats that are not short decimals. The Windows tests save
// it through MSXML (fixtures/msxml_written.qtp is such a file); the native
// tests load that file and expect the look back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "layers/capture_frame.h"
#include "layers/image_frame.h"
#include "ticker/ticker.h"

namespace belumira::settingstest {

inline const char16_t kFixturePicture[] = u"C:\\Bilder\\Gr\u00FC\u00DFe \u65E5\u672C.png";
inline const char16_t kFixtureFolder[] = u"C:\\Bilder\\Ordner \u00E9t\u00E9";

inline void ApplyFixtureLook(ImageFrame& image, Ticker& ticker, CaptureFrame& camera, std::atomic<std::int32_t>& inv) {
  image.Width = 0.6f;
  image.Height = 0.35f;
  image.HPos = 0.2f;
  image.VPos = 0.05f;
  image.Alpha = 0.8f;
  image.SetTint(0x80FFFFFF);
  // Both a picture and a folder are set, so that loading has to choose between them.
  image.SetPicturePath(kFixturePicture);
  image.Aspect = 1;
  image.ImageEnabled = 1;
  image.ImageMode = 0;
  image.Rotator().period = 3.0f;
  image.Rotator().SetFolder(kFixtureFolder);
  image.SetColorKeyEnabled(1, false);
  image.SetColorKey(0xFF00FF00);
  ticker.Width = 0.9f;
  ticker.Height = 0.2f;
  ticker.HPos = -0.05f;
  ticker.VPos = 0.7f;
  ticker.Alpha = 0.5f;
  ticker.Padding = 0.6f;
  // Packed with red in the lowest byte: FF red, 80 green, 00 blue, FF alpha. ToArgb puts red above
  // green and blue, so the same colour reads back as 0xFFFF8000.
  ticker.SetBoxColor(0xFF0080FF);
  ticker.BackMessages = 4;
  ticker.SetFont(u"Times New Roman", 28, 1, 1);
  ticker.StrictScroll = 1;
  ticker.SetTextColor(0x0000FFFF);
  ticker.SetDirection(0);
  ticker.SetSpeed(35.0f);
  ticker.TextAlpha = 0.75f;
  camera.Width = 0.3f;
  camera.Height = 0.33f;
  camera.HPos = 0.65f;
  camera.VPos = 0.05f;
  camera.Alpha = 0.9f;
  camera.Aspect = 1;
  inv = 1;
}

inline void ExpectFixtureLook(ImageFrame& image, Ticker& ticker, CaptureFrame& camera, std::atomic<std::int32_t>& inv) {
  EXPECT_EQ(image.Width, 0.6f);
  EXPECT_EQ(image.Height, 0.35f);
  EXPECT_EQ(image.HPos, 0.2f);
  EXPECT_EQ(image.VPos, 0.05f);
  EXPECT_EQ(image.Alpha, 0.8f);
  EXPECT_EQ(image.Tint().a, 128.0f / 255.0f);
  EXPECT_EQ(image.Aspect, 1);
  EXPECT_EQ(image.ImageEnabled, 1);
  EXPECT_EQ(image.ImageMode, 0);
  // Folder mode: the picture file is dropped on load, the folder taken.
  EXPECT_EQ(image.PicturePath(), u"");
  EXPECT_EQ(image.Rotator().period, 3.0f);
  EXPECT_EQ(image.Rotator().Folder(), kFixtureFolder);
  EXPECT_EQ(image.ColorKeyEnabled, 1);
  EXPECT_EQ(image.ColorKey().g, 1.0f);
  EXPECT_EQ(image.ColorKey().r, 0.0f);
  EXPECT_EQ(ticker.Width, 0.9f);
  EXPECT_EQ(ticker.Height, 0.2f);
  EXPECT_EQ(ticker.HPos, -0.05f);
  EXPECT_EQ(ticker.VPos, 0.7f);
  EXPECT_EQ(ticker.Alpha, 0.5f);
  EXPECT_EQ(ticker.Padding, 0.6f);
  EXPECT_EQ(ticker.BoxColor().ToArgb(), 0xFFFF8000u);
  EXPECT_EQ(ticker.BackMessages, 4);
  EXPECT_EQ(ticker.GetFontName(), u"Times New Roman");
  EXPECT_EQ(ticker.FontSize, 28);
  EXPECT_EQ(ticker.FontBold, 1);
  EXPECT_EQ(ticker.FontItalic, 1);
  EXPECT_EQ(ticker.StrictScroll, 1);
  // The packed 0x0000FFFF holds red and green at FF and a zero top byte, yet the colour comes back
  // opaque. The text's opacity is checked apart from it, in TextAlpha.
  EXPECT_EQ(ticker.TextColor().ToArgb(), 0xFFFFFF00u);
  EXPECT_EQ(ticker.TextDirection, 0);
  EXPECT_EQ(ticker.TextSpeed, 35.0f);
  EXPECT_EQ(ticker.TextAlpha, 0.75f);
  EXPECT_EQ(camera.Width, 0.3f);
  EXPECT_EQ(camera.Height, 0.33f);
  EXPECT_EQ(camera.HPos, 0.65f);
  EXPECT_EQ(camera.VPos, 0.05f);
  EXPECT_EQ(camera.Alpha, 0.9f);
  EXPECT_EQ(camera.Aspect, 1);
  EXPECT_EQ(inv, 1);
}

}  // namespace belumira::settingstest
