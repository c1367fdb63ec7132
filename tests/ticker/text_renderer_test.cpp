// The font and the drawing of one message.
#include <gtest/gtest.h>

#include "base/plugin_error.h"
#include "ticker_rig.h"

using namespace belumira;

namespace {

using tickertest::Repeat;
using tickertest::TickerRig;

// The expected heights fit points * dpi / 72, rounded to nearest and negated: 20 pt at 96 dpi is
// 26.67, so -27, and at 120 dpi 33.33, so -33. In Direct3D font descriptions a negative height
// asks for a character height instead of a cell height.
TEST(TextRenderer, PixelHeightFollowsTheScreenResolution) {
  struct Case {
    std::int32_t dpi, points, pixelHeight;
  } cases[] = {{96, 20, -27}, {120, 20, -33}, {72, 20, -20}, {96, 9, -12}, {144, 11, -22}};
  for (const auto& c : cases) {
    std::int32_t dpi = c.dpi;
    // The resolution comes through a callback and no device is involved, so SetFont alone must be
    // enough to work out the pixel height.
    Ticker t([&dpi] { return dpi; });
    t.SetFont(u"Arial", c.points, 0, 0);
    EXPECT_EQ(t.FontPixelHeight(), c.pixelHeight) << c.dpi << " dpi, " << c.points << " pt";
    EXPECT_EQ(t.FontSize, c.points);
  }
}

// The height is (1 + box height) times the already rounded -27, with the fraction dropped: 1.25 *
// -27 = -33.75 gives -33, and 1.5 * -27 = -40.5 gives -40. The -54 for a full box shows that the
// rounded value is the one scaled, since 2 * 26.67 would fall short of it.
TEST(TextRenderer, FontIsMadeLargerByTheBoxHeightFactor) {
  struct Case {
    float boxHeight;
    std::int32_t fontHeight;
  } cases[] = {{1.0f, -54}, {0.25f, -33}, {0.0f, -27}, {0.5f, -40}};
  for (const auto& c : cases) {
    // The rig is left unstarted so that Height is in place before the first font is made; a later
    // change of Height alone does not remake it.
    TickerRig rig(800, 600, false);
    rig.ticker.Height = c.boxHeight;
    rig.Start();
    ASSERT_FALSE(rig.gpu->fontsCreated.empty());
    EXPECT_EQ(rig.gpu->fontsCreated.back().height, c.fontHeight) << c.boxHeight;
  }
}

TEST(TextRenderer, FontParameters) {
  TickerRig rig(800, 600, false);
  rig.Start();
  // SetFont has to follow Start, because creating the device objects puts size and style back to
  // their defaults. The font itself is made by the next RenderTicker.
  rig.ticker.SetFont(u"Courier New", 20, 1, 1);
  rig.ticker.RenderTicker(0.0f);
  const gfx::FontDesc d = rig.gpu->fontsCreated.back();
  EXPECT_EQ(d.width, 0u);
  EXPECT_EQ(d.weight, 700u);
  EXPECT_EQ(d.mipLevels, 1u);
  EXPECT_TRUE(d.italic);
  EXPECT_EQ(d.charSet, 1u);
  EXPECT_EQ(d.outputPrecision, 0u);
  EXPECT_EQ(d.quality, 0u);
  EXPECT_EQ(d.pitchAndFamily, 0u);
  EXPECT_EQ(d.faceName, u"Courier New");

  rig.ticker.SetFont(u"Courier New", 20, 2, 0);  // only 1 is bold
  rig.ticker.RenderTicker(0.0f);
  EXPECT_EQ(rig.gpu->fontsCreated.back().weight, 400u);
  EXPECT_FALSE(rig.gpu->fontsCreated.back().italic);
}

TEST(TextRenderer, OnlySetFontRecreatesTheFont) {
  TickerRig rig;
  const std::size_t made = rig.gpu->fontsCreated.size();
  rig.ticker.Height = 0.25f;
  rig.ticker.RenderTicker(0.0f);
  EXPECT_EQ(rig.gpu->fontsCreated.size(), made);
  rig.ticker.SetFont(u"Arial", 20, 0, 0);
  rig.ticker.RenderTicker(0.0f);
  EXPECT_EQ(rig.gpu->fontsCreated.size(), made + 1);
  // The height set earlier is picked up now that a font is made anyway: 1.25 * -27, cut to -33.
  EXPECT_EQ(rig.gpu->fontsCreated.back().height, -33);
}

// A Direct3D font description holds 32 units for the face name, which leaves 31 once the
// terminator is counted.
TEST(TextRenderer, LongFaceNameIsCutTo31Units) {
  Ticker t([] { return 96; });
  const std::u16string face = Repeat(u'F', 40);
  t.SetFont(face.c_str(), 20, 0, 0);
  EXPECT_EQ(t.GetFontName(), Repeat(u'F', 31));
}

TEST(TextRenderer, DeviceInitResetsSizeAndStyleButKeepsTheFace) {
  TickerRig rig(800, 600, false);
  // Chosen before Start on purpose: size 36 and bold are lost when the device objects are made,
  // while the face survives into the created font.
  rig.ticker.SetFont(u"Verdana", 36, 1, 1);
  rig.Start();
  EXPECT_EQ(rig.ticker.FontSize, 20);
  EXPECT_EQ(rig.ticker.FontBold, 0);
  EXPECT_EQ(rig.ticker.GetFontName(), u"Verdana");
  EXPECT_EQ(rig.gpu->fontsCreated.back().faceName, u"Verdana");
}

TEST(TextRenderer, TextColourIsOpaqueWhateverThePackedAlpha) {
  Ticker ticker(nullptr);
  ticker.SetTextColor(0x0000FF00u);  // green, alpha byte 0
  EXPECT_EQ(ticker.TextColor().ToArgb(), 0xFF00FF00u);
}

TEST(TextRenderer, SetTextColorUnpacksRedGreenBlueAndForcesOpaque) {
  Ticker t([] { return 96; });
  // The packed order is 0xAABBGGRR, so the lowest byte FF is red, 80 is green (128 / 255 = 0.502)
  // and 00 is blue.
  t.SetTextColor(0xAB0080FF);  // orange; the top byte is ignored
  EXPECT_EQ(t.TextColor().r, 1.0f);
  EXPECT_NEAR(t.TextColor().g, 0.502f, 0.0005f);
  EXPECT_EQ(t.TextColor().b, 0.0f);
  EXPECT_EQ(t.TextColor().a, 1.0f);
}

// The text opacity becomes the alpha byte of the draw colour: 0.5 * 255 = 127.5 rounds up to 0x80,
// while 1.2 and -0.1 are clamped to 0xFF and 0x00.
TEST(TextRenderer, DrawItemUsesTheSpriteStateTransformAndTextAlpha) {
  struct Case {
    float textAlpha;
    std::uint32_t color;
  } cases[] = {{0.5f, 0x80FF0000u}, {1.2f, 0xFFFF0000u}, {-0.1f, 0x00FF0000u}};
  for (const auto& c : cases) {
    TickerRig rig;
    rig.ticker.TextAlpha = c.textAlpha;
    ASSERT_TRUE(rig.ticker.AddMessage(u"draw me"));
    // Cleared after the message is added, so the count of one below covers just the frame that
    // follows.
    rig.gpu->textDraws.clear();
    rig.ticker.RenderTicker(0.0f);
    ASSERT_EQ(rig.gpu->textDraws.size(), 1u);
    const fakes::TextDrawRecord& r = rig.gpu->textDraws.front();
    EXPECT_EQ(r.color, c.color) << c.textAlpha;
    EXPECT_EQ(r.text, u"draw me");
    EXPECT_EQ(r.target, rig.BoxTextureId()) << "messages go into the box texture";
    EXPECT_EQ(r.sprite, static_cast<fakes::FakeSprite*>(rig.textSprite.get())->Id());
    EXPECT_TRUE(r.spriteBegun);
    EXPECT_EQ(r.beginFlags, 0x30u);
    EXPECT_EQ(r.format, 0x20u);
    EXPECT_EQ(r.rect, (gfx::Rect{0, 0, 70, 54}));
    // A frame of zero seconds moves nothing, so the message is still at its entry, the right edge
    // of the 800 px box.
    EXPECT_EQ(r.transform.m[3][0], 800.0f);
    // Centred vertically: (600 - 54) / 2 = 273.
    EXPECT_EQ(r.transform.m[3][1], 273.0f);
    EXPECT_FALSE(static_cast<fakes::FakeSprite*>(rig.textSprite.get())->Begun()) << "ended after the draw";
  }
}

TEST(TextRenderer, FontCreationFailureIsRetriedAndRefusesMessagesMeanwhile) {
  TickerRig rig(800, 600, false);
  rig.gpu->failing.insert("D3DXCreateFontW");
  // These two lines do the work of TickerRig::Start without its RenderTicker, which would throw
  // here, outside the try block.
  rig.textSprite = rig.device.CreateSprite();
  rig.ticker.CreateDeviceObjects(rig.device, rig.textSprite.get());
  // Several frames show that a failure leaves the request pending: each frame tries again and
  // raises the same error.
  for (int frame = 0; frame < 3; ++frame) {
    try {
      rig.ticker.RenderTicker(0.0f);
      ADD_FAILURE() << "expected the font error";
    } catch (const PluginError& e) {
      EXPECT_STREQ(e.what(), "D3DXCreateFont error");
    }
    EXPECT_TRUE(rig.TargetIsHosts()) << "the host's render target is back";
    EXPECT_TRUE(rig.ticker.FontDirty());
    EXPECT_FALSE(rig.ticker.AddMessage(u"waiting"));
  }
  rig.gpu->failing.clear();
  rig.ticker.RenderTicker(0.0f);
  EXPECT_FALSE(rig.ticker.FontDirty());
  EXPECT_TRUE(rig.ticker.AddMessage(u"now"));
}

}  // namespace

namespace {

// A font chosen while the drawing thread makes the previous one is made at
// the next frame, not lost.
TEST(TextRenderer, AFontChosenWhileTheLastIsMadeIsMadeNext) {
  TickerRig rig;
  rig.ticker.SetFont(u"Arial", 30, 0, 0);
  bool asked = false;
  rig.gpu->duringCall = [&](const std::string& name) {
    // The hook answers one font creation. Without the flag it would ask for Tahoma again while
    // Tahoma is being made, and the font would still be dirty after the second frame.
    if (name != "D3DXCreateFontW" || asked) return;
    asked = true;
    rig.ticker.SetFont(u"Tahoma", 48, 1, 0);
  };
  rig.ticker.RenderTicker(0.0f);
  ASSERT_TRUE(asked);
  // Finishing the Arial font must not clear the mark left by the request that arrived during its
  // creation.
  EXPECT_TRUE(rig.ticker.FontDirty());
  rig.ticker.RenderTicker(0.0f);
  EXPECT_FALSE(rig.ticker.FontDirty());
  ASSERT_FALSE(rig.gpu->fontsCreated.empty());
  EXPECT_EQ(rig.gpu->fontsCreated.back().faceName, u"Tahoma");
  EXPECT_EQ(rig.gpu->fontsCreated.back().height, -128);  // 48 pt at 96 dpi, box height 1: (1 + 1) * -64
}

// A text offered while a new font waits to be made is refused, and taken
// once the font is there: measured with that font, not the one it replaces.
TEST(TextRenderer, ATextWaitsForTheFontBeingReplaced) {
  TickerRig rig;
  rig.ticker.SetFont(u"Tahoma", 48, 0, 0);
  EXPECT_FALSE(rig.ticker.FontReady());
  EXPECT_FALSE(rig.ticker.AddMessage(u"WWW"));
  rig.ticker.RenderTicker(0.0f);
  EXPECT_TRUE(rig.ticker.FontReady());
  ASSERT_TRUE(rig.ticker.AddMessage(u"WWW"));
  const auto items = rig.ticker.Items();
  ASSERT_EQ(items.size(), 1u);
  // 48 pt at 96 dpi is 64 px, doubled by the box height of 1. The font it replaces would have
  // given 54.
  EXPECT_EQ(items.front().height, 128);  // the new font's line
}

}  // namespace
