// The box: its Direct3D objects, background, placement, and failures.
#include <gtest/gtest.h>

#include "base/plugin_error.h"
#include "ticker_rig.h"

using namespace belumira;

namespace {

using tickertest::TickerRig;

// The draws one frame made with the given texture.
std::vector<fakes::SpriteDrawRecord> DrawsOf(const TickerRig& rig, int texture) {
  std::vector<fakes::SpriteDrawRecord> out;
  for (const auto& d : rig.gpu->spriteDraws)
    if (d.texture == texture) out.push_back(d);
  return out;
}

std::uint8_t Channel(std::uint32_t argb, int shift) { return static_cast<std::uint8_t>((argb >> shift) & 0xFF); }

TEST(TextBox, DeviceObjectsHaveTheTargetSizeAndFormat) {
  TickerRig rig(1280, 720);
  for (const auto& by : {"D3DXCreateTexture", "CreateTexture"}) {
    auto image = rig.gpu->Image(rig.ImageMadeBy(by));
    ASSERT_NE(image, nullptr) << by;
    EXPECT_EQ(image->desc.width, 1280u);
    EXPECT_EQ(image->desc.height, 720u);
    EXPECT_EQ(image->levels, 1u);
    EXPECT_EQ(image->desc.usage, gfx::usage::kRenderTarget);
    EXPECT_EQ(image->desc.format, gfx::Format::A8R8G8B8);
    EXPECT_EQ(image->desc.pool, gfx::Pool::Default);
  }
  EXPECT_EQ(rig.ticker.TargetWidth(), 1280u);
  EXPECT_EQ(rig.ticker.BoxMatrix(), gfx::Matrix4::Identity());
}

TEST(TextBox, EachCreationFailureRaisesItsText) {
  struct Case {
    const char* call;
    int nth;
    const char* text;
  } cases[] = {{"GetRenderTarget", 1, "g_pDevice->GetRenderTarget failed"},
               {"D3DXCreateTexture", 1, "D3DXCreateTexture failed"},
               {"GetSurfaceLevel", 1, "m_pBoxTexture->GetSurfaceLevel failed"},
               {"D3DXCreateSprite", 1, "D3DXCreateSprite(m_pBackground) failed"},
               {"D3DXCreateSprite", 2, "D3DXCreateSprite(m_pRenderBox) failed"},
               {"CreateTexture", 1, "CreateTexture(m_pDummyTexture) failed"}};
  for (const auto& c : cases) {
    TickerRig rig(800, 600, false);
    rig.gpu->failOnCall[c.call] = c.nth;
    try {
      rig.ticker.CreateDeviceObjects(rig.device, nullptr);
      ADD_FAILURE() << c.call << " did not fail";
    } catch (const PluginError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    // What was made before stays until the release, which frees it all.
    rig.ticker.ReleaseDeviceObjects();
    EXPECT_EQ(rig.gpu->liveObjects, 0) << c.call;
  }
}

// Nothing would show: no render-target pass, no draw at all.
TEST(TextBox, NothingToShowMakesNoPass) {
  struct Case {
    const char* what;
    std::uint32_t boxColor;  // 0xAABBGGRR
    float padding, alpha;
    bool text;
  } cases[] = {{"default box, no text", 0x00FFFFFF, 1.0f, 1.0f, false},
               {"opaque band, box alpha 0, with text", 0xFFFF0000, 0.5f, 0.0f, true},
               {"opaque band of no height, no text", 0xFFFF0000, 0.0f, 1.0f, false}};
  for (const auto& c : cases) {
    TickerRig rig;
    rig.ticker.SetBoxColor(c.boxColor);
    rig.ticker.Padding = c.padding;
    rig.ticker.Alpha = c.alpha;
    if (c.text) {
      ASSERT_TRUE(rig.ticker.AddMessage(u"hidden"));
    }
    rig.gpu->calls.clear();
    rig.gpu->spriteDraws.clear();
    rig.gpu->clears.clear();
    rig.gpu->textDraws.clear();
    rig.ticker.RenderTicker(0.1f);
    for (const auto& call : rig.gpu->calls)
      EXPECT_TRUE(call != "SetRenderTarget" && call != "Sprite::Draw" && call != "Font::DrawTextW")
          << c.what << ": " << call;
    EXPECT_TRUE(rig.gpu->clears.empty()) << c.what;
    EXPECT_TRUE(rig.gpu->spriteDraws.empty()) << c.what;
    if (c.text) {
      EXPECT_FLOAT_EQ(rig.ticker.Items().front().X(), 800.0f - 2.0f) << c.what << ": the text still moves";
    }
  }
}

// A band alone goes straight onto the host's target: one draw, placed where
// the two stages would put it, with their blending folded into its colour.
TEST(TextBox, BandAloneIsOneDrawOntoTheHostsTarget) {
  TickerRig rig;
  rig.ticker.SetBoxColor(0x80FF0000);  // blue, alpha byte 128
  rig.ticker.Padding = 0.5f;
  rig.ticker.Width = 0.5f;
  rig.ticker.HPos = 0.25f;
  rig.ticker.Alpha = 0.5f;
  rig.gpu->calls.clear();
  rig.gpu->spriteDraws.clear();
  rig.ticker.RenderTicker(0.0f);
  rig.gpu->clears.clear();
  rig.gpu->spriteDraws.clear();
  rig.gpu->calls.clear();
  rig.ticker.RenderTicker(0.0f);  // the dummy already holds the colour: no fill
  EXPECT_TRUE(rig.gpu->clears.empty());
  ASSERT_EQ(rig.gpu->spriteDraws.size(), 1u);
  const auto& d = rig.gpu->spriteDraws[0];
  EXPECT_EQ(d.target, rig.BackBufferId());
  EXPECT_EQ(d.texture, rig.DummyTextureId());
  EXPECT_FLOAT_EQ(d.transform.m[0][0] * 800.0f, 400.0f);
  EXPECT_FLOAT_EQ(d.transform.m[1][1] * 600.0f, 300.0f);
  EXPECT_FLOAT_EQ(d.transform.m[3][0], 200.0f);
  EXPECT_FLOAT_EQ(d.transform.m[3][1], 150.0f);
  // Texel times modulation: alpha a^4 x Alpha (0.502^4 x 0.5 = 0.032), blue
  // such that colour x alpha is what the box texture would have held.
  const std::uint32_t texel = *rig.gpu->Image(rig.DummyTextureId())->lastClearColor;
  EXPECT_EQ(texel, 0x800000FFu);
  const double alpha = Channel(texel, 24) * Channel(d.color, 24) / 255.0 / 255.0;
  EXPECT_NEAR(alpha, 0.0635 * 0.5, 0.004);
  const double blue = Channel(texel, 0) * Channel(d.color, 0) / 255.0 / 255.0;
  EXPECT_NEAR(blue, 0.252, 0.004);  // 1 x 1 x a^2, stored at 8 bits
  EXPECT_EQ(Channel(d.color, 16), 0);
}

// Blue with alpha byte 128, Padding 0.5, 800 x 600: a band 300 pixels tall
// from y = 150 whose channels are the squares of the box colour's.
TEST(TextBox, ColourBandIsCentredAndItsChannelsComeOutSquared) {
  TickerRig rig;
  rig.ticker.SetBoxPass(TextBox::BoxPass::Whole);  // the two stages, as the look is defined
  rig.ticker.SetBoxColor(0x80FF0000);              // 0xAABBGGRR
  rig.ticker.Padding = 0.5f;
  rig.gpu->spriteDraws.clear();
  rig.gpu->clears.clear();
  rig.ticker.RenderTicker(0.0f);

  // The box texture is cleared transparent, the dummy to the box colour.
  ASSERT_GE(rig.gpu->clears.size(), 2u);
  EXPECT_EQ(rig.gpu->clears[0].target, rig.BoxTextureId());
  EXPECT_EQ(rig.gpu->clears[0].color, 0x00000000u);
  EXPECT_EQ(rig.gpu->clears[1].target, rig.DummyTextureId());
  EXPECT_EQ(rig.gpu->clears[1].color, 0x800000FFu);

  const auto band = DrawsOf(rig, rig.DummyTextureId());
  ASSERT_EQ(band.size(), 1u);
  const auto& d = band[0];
  EXPECT_EQ(d.target, rig.BoxTextureId());
  EXPECT_EQ(d.beginFlags, gfx::sprite::kAlphaBlend);
  const float top = d.transform.m[3][1];
  const float height = d.transform.m[1][1] * 600.0f;
  EXPECT_EQ(top, 150.0f);
  EXPECT_EQ(height, 300.0f);
  EXPECT_EQ(d.transform.m[0][0] * 800.0f, 800.0f);
  // Texture colour times modulation colour, per channel.
  const std::uint32_t texel = *rig.gpu->Image(rig.DummyTextureId())->lastClearColor;
  auto modulated = [&](int shift) { return Channel(texel, shift) * Channel(d.color, shift) / 255; };
  EXPECT_NEAR(modulated(24), 64, 1);
  EXPECT_EQ(modulated(0), 255);
  EXPECT_EQ(modulated(8), 0);
  EXPECT_EQ(modulated(16), 0);
  EXPECT_TRUE(rig.TargetIsHosts());
}

// The rasteriser may still be drawing the last frame's composite from its
// box texture: each pass draws into the other one, and the composite reads
// the one just drawn.
TEST(TextBox, ConsecutivePassesTakeTurnsBetweenTwoBoxTextures) {
  TickerRig rig;
  ASSERT_TRUE(rig.ticker.AddMessage(u"turns"));
  const int first = rig.ImageMadeBy("D3DXCreateTexture"), second = rig.OtherBoxTextureId();
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  ASSERT_NE(first, second);
  std::vector<int> drawnInto;
  for (int frame = 0; frame < 4; ++frame) {
    rig.gpu->textDraws.clear();
    rig.gpu->spriteDraws.clear();
    rig.ticker.RenderTicker(0.1f);
    ASSERT_EQ(rig.gpu->textDraws.size(), 1u);
    const int target = rig.gpu->textDraws[0].target;
    drawnInto.push_back(target);
    EXPECT_EQ(DrawsOf(rig, target).size(), 1u) << "frame " << frame << ": the composite reads the one drawn";
    EXPECT_TRUE(DrawsOf(rig, target == first ? second : first).empty()) << "frame " << frame;
  }
  EXPECT_EQ(drawnInto, (std::vector<int>{first, second, first, second}));
  EXPECT_TRUE(rig.TargetIsHosts());
}

struct Placement {
  std::int32_t aspect;
  float width, height, hpos, vpos;
  std::uint32_t textureCaps;
  float scaleX, scaleY, x, y;
};

class BoxPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(BoxPlacement, CompositeScalesAndPlacesTheBoxTexture) {
  const Placement p = GetParam();
  TickerRig rig(800, 600, false);
  rig.gpu->caps.textureCaps = p.textureCaps;
  rig.Start();
  rig.ticker.Aspect = p.aspect;
  rig.ticker.Width = p.width;
  rig.ticker.Height = p.height;
  rig.ticker.HPos = p.hpos;
  rig.ticker.VPos = p.vpos;
  rig.ticker.Alpha = 0.5f;
  ASSERT_TRUE(rig.ticker.AddMessage(u"placed"));
  rig.ticker.RenderTicker(5.0f);  // 100 px into the box
  rig.gpu->spriteDraws.clear();
  rig.ticker.RenderTicker(0.0f);
  const auto composite = DrawsOf(rig, rig.BoxTextureId());
  ASSERT_EQ(composite.size(), 1u);
  const auto& d = composite[0];
  // Only the part that holds the text (and a few pixels round it), where it lies.
  ASSERT_TRUE(d.src.has_value());
  const TickerItem item = rig.ticker.Items().front();
  EXPECT_LE(d.src->left, static_cast<std::int32_t>(item.X()) - 2);
  EXPECT_GE(d.src->right, static_cast<std::int32_t>(item.X()) + item.width + 2);
  EXPECT_LE(d.src->top, static_cast<std::int32_t>(item.Y()) - 2);
  EXPECT_GE(d.src->bottom, static_cast<std::int32_t>(item.Y()) + item.height + 2);
  EXPECT_EQ(d.position.x, static_cast<float>(d.src->left));
  EXPECT_EQ(d.position.y, static_cast<float>(d.src->top));
  EXPECT_LT((d.src->right - d.src->left) * (d.src->bottom - d.src->top), 800 * 600 / 4);
  EXPECT_EQ(d.target, rig.BackBufferId()) << "onto the host's target";
  EXPECT_FLOAT_EQ(d.transform.m[0][0], p.scaleX);
  EXPECT_FLOAT_EQ(d.transform.m[1][1], p.scaleY);
  EXPECT_FLOAT_EQ(d.transform.m[3][0], p.x);
  EXPECT_FLOAT_EQ(d.transform.m[3][1], p.y);
  EXPECT_EQ(d.color, 0x80FFFFFFu);
  EXPECT_EQ(rig.ticker.BoxMatrix(), d.transform);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxPlacement,
    ::testing::Values(
        // 400 x 120 from (200, 480).
        Placement{0, 0.5f, 0.2f, 0.25f, 0.8f, 0, 0.5f, 0.2f, 200.0f, 480.0f},
        Placement{1, 0.5f, 0.2f, 0.25f, 0.8f, 0, 0.5f, 0.2f, 200.0f, 480.0f},
        Placement{0, 1.0f, 1.0f, -0.5f, 0.0f, 0, 1.0f, 1.0f, -400.0f, 0.0f},
        // A device that rounds textures to powers of two: 1024 x 1024. One
        // uniform scale of 600/1024 centres a 600 x 600 box.
        Placement{1, 1.0f, 1.0f, 0.0f, 0.0f, gfx::texcaps::kPow2, 0.5859375f, 0.5859375f, 100.0f, 0.0f},
        Placement{0, 1.0f, 1.0f, 0.0f, 0.0f, gfx::texcaps::kPow2, 0.78125f, 0.5859375f, 0.0f, 0.0f}));

TEST(TextBox, PictureFillsTheBoxTextureTintedByTheBoxColour) {
  TickerRig rig;
  rig.gpu->files[u"C:\\box.png"] = gfx::ImageInfo{100, 50, 1, 1, gfx::Format::A8R8G8B8};
  rig.ticker.SetBoxColor(0xFFFFFFFF);
  rig.ticker.Padding = 0.3f;  // no effect with a picture
  rig.ticker.SetBoxImage(u"C:\\box.png");
  EXPECT_TRUE(rig.ticker.ImageDirty());
  rig.gpu->spriteDraws.clear();
  rig.ticker.RenderTicker(0.0f);
  EXPECT_FALSE(rig.ticker.ImageDirty());
  const int picture = rig.ImageMadeBy("D3DXCreateTextureFromFileExW");
  ASSERT_GT(picture, 0);
  const auto draws = DrawsOf(rig, picture);
  ASSERT_EQ(draws.size(), 1u);
  // D3DX rounds the picture up to 128 x 64.
  EXPECT_FLOAT_EQ(draws[0].transform.m[0][0], 800.0f / 128.0f);
  EXPECT_FLOAT_EQ(draws[0].transform.m[1][1], 600.0f / 64.0f);
  EXPECT_EQ(draws[0].transform.m[3][1], 0.0f);
  EXPECT_EQ(draws[0].color, 0xFFFFFFFFu);
  EXPECT_TRUE(DrawsOf(rig, rig.DummyTextureId()).empty());

  rig.ticker.SetBoxImage(u"");  // drops the picture
  rig.ticker.RenderTicker(0.0f);
  EXPECT_EQ(rig.ticker.GetImagePath(), u"");
  EXPECT_EQ(DrawsOf(rig, rig.DummyTextureId()).size(), 1u);
  rig.ticker.SetBoxImage(u"");  // nothing shown: no reload asked
  EXPECT_FALSE(rig.ticker.ImageDirty());
}

TEST(TextBox, MissingPictureRaisesEveryFrameWithoutKeepingTheBoxAsTarget) {
  TickerRig rig;
  rig.ticker.SetBoxColor(0xFFFFFFFF);
  rig.ticker.SetBoxImage(u"C:\\missing.png");
  for (int frame = 0; frame < 3; ++frame) {
    try {
      rig.ticker.RenderTicker(0.1f);
      ADD_FAILURE() << "expected the picture error";
    } catch (const PluginError& e) {
      EXPECT_STREQ(e.what(), "D3DXCreateTextureFromFile(D3DXCreateTextureFromFile) failed");
    }
    EXPECT_TRUE(rig.TargetIsHosts());
    EXPECT_TRUE(rig.ticker.ImageDirty());
  }
  // Once the file is there the box draws again: no sprite was left begun.
  rig.gpu->files[u"C:\\missing.png"] = gfx::ImageInfo{64, 64, 1, 1, gfx::Format::A8R8G8B8};
  rig.gpu->spriteDraws.clear();
  rig.ticker.RenderTicker(0.1f);
  EXPECT_EQ(DrawsOf(rig, rig.BoxTextureId()).size(), 1u);
}

// A path cut to the field would name another file.
TEST(TextBox, ImagePathLongerThan259UnitsIsRefused) {
  Ticker t([] { return 96; });
  const std::u16string fits(259, u'p');
  EXPECT_TRUE(t.SetBoxImage(fits.c_str()));
  EXPECT_EQ(t.GetImagePath(), fits);
  for (std::size_t length : {260u, 300u, 5000u}) {
    const std::u16string tooLong(length, u'q');
    EXPECT_FALSE(t.SetBoxImage(tooLong.c_str())) << length;
    EXPECT_EQ(t.GetImagePath(), fits) << length;
  }
}

TEST(TextBox, SetBoxColorUnpacksAllFourBytes) {
  Ticker t([] { return 96; });
  t.SetBoxColor(0x80FF4000);
  EXPECT_EQ(t.BoxColor().r, 0.0f);
  EXPECT_FLOAT_EQ(t.BoxColor().g, 64.0f / 255.0f);
  EXPECT_EQ(t.BoxColor().b, 1.0f);
  EXPECT_FLOAT_EQ(t.BoxColor().a, 128.0f / 255.0f);
}

TEST(TextBox, RenderTickerDrawsInOrderAndRestoresTheHostTargetAndViewport) {
  TickerRig rig;
  rig.device.viewport = gfx::Viewport{10, 20, 700, 500, 0.0f, 1.0f};  // the host's own
  ASSERT_TRUE(rig.ticker.AddMessage(u"order"));
  rig.gpu->calls.clear();
  rig.ticker.RenderTicker(0.0f);
  std::vector<std::string> targets;
  for (const auto& c : rig.gpu->calls)
    if (c == "SetRenderTarget" || c == "Clear" || c == "ClearRect" || c == "Font::DrawTextW" || c == "Sprite::Draw")
      targets.push_back(c);
  // Onto the box texture: its text area cleared, the text; then the host's
  // target and the composite. No band: it is invisible by default.
  const std::vector<std::string> expected = {"SetRenderTarget", "ClearRect", "Font::DrawTextW", "SetRenderTarget",
                                             "Sprite::Draw"};
  EXPECT_EQ(targets, expected);
  EXPECT_TRUE(rig.TargetIsHosts());
  EXPECT_EQ(rig.device.viewport.x, 10u);
  EXPECT_EQ(rig.device.viewport.width, 700u);
}

}  // namespace

namespace {

// What the settings window's thread asks while the drawing thread is inside
// the load of the previous box picture: the frame after ends on the last
// request, whatever it was.
TEST(TextBox, ARequestMadeDuringALoadIsTheOneThatEndsShown) {
  struct Case {
    const char* what;
    const char16_t* during;  // the request made inside the load
    float pictureWidth;      // of the texture shown at the end, 0 for none
  };
  // D3DX rounds the first picture's 100 x 50 to 128 x 64.
  const Case cases[] = {
      {"another picture", u"C:\\second.png", 64.0f},
      {"no picture", u"", 0.0f},
      {"the same picture again", u"C:\\first.png", 128.0f},
  };
  for (const Case& c : cases) {
    TickerRig rig;
    rig.gpu->files[u"C:\\first.png"] = gfx::ImageInfo{100, 50, 1, 1, gfx::Format::A8R8G8B8};
    rig.gpu->files[u"C:\\second.png"] = gfx::ImageInfo{64, 64, 1, 1, gfx::Format::A8R8G8B8};
    rig.ticker.SetBoxColor(0xFFFFFFFF);
    rig.ticker.SetBoxImage(u"C:\\first.png");
    bool asked = false;
    rig.gpu->duringCall = [&](const std::string& name) {
      if (name != "D3DXCreateTextureFromFileExW" || asked) return;
      asked = true;
      rig.ticker.SetBoxImage(c.during);
    };
    rig.ticker.RenderTicker(0.0f);
    ASSERT_TRUE(asked) << c.what;
    EXPECT_TRUE(rig.ticker.ImageDirty()) << c.what << ": the request made during the load is still to come";
    rig.gpu->spriteDraws.clear();
    rig.ticker.RenderTicker(0.0f);
    EXPECT_FALSE(rig.ticker.ImageDirty()) << c.what;
    EXPECT_EQ(rig.ticker.GetImagePath(), std::u16string(c.during)) << c.what;
    const auto pictures = DrawsOf(rig, rig.ImageMadeBy("D3DXCreateTextureFromFileExW"));
    const auto band = DrawsOf(rig, rig.DummyTextureId());
    if (c.pictureWidth > 0.0f) {
      ASSERT_EQ(pictures.size(), 1u) << c.what;
      EXPECT_TRUE(band.empty()) << c.what;
      EXPECT_FLOAT_EQ(pictures[0].transform.m[0][0], 800.0f / c.pictureWidth) << c.what;
    } else {
      EXPECT_TRUE(pictures.empty()) << c.what;
      EXPECT_EQ(band.size(), 1u) << c.what;
    }
  }
}

}  // namespace
