// One frame's message step with many messages on screen, on the fake device.
#include <benchmark/benchmark.h>

#include <string>

#include "graphics/graphics_guards.h"

#include "ticker_rig.h"

using namespace belumira;

namespace {

void BM_UpdateText(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  // Wide enough that every message fits on screen with its gap.
  tickertest::TickerRig rig(static_cast<std::uint32_t>(count) * 400 + 800, 600);
  rig.gpu->recording = false;
  rig.ticker.SetSpeed(100000.0f);
  for (int i = 0; i < count; ++i) {
    std::u16string text = u"Message number ";
    text.push_back(static_cast<char16_t>(u'A' + i % 26));
    rig.SendWhenFree(text, 0.002f);  // 200 px a frame
  }
  rig.ticker.SetSpeed(0.0001f);  // keeps them on screen while measured
  if (rig.ticker.Items().size() != static_cast<std::size_t>(count)) state.SkipWithError("messages did not all enter");
  state.SetLabel("vs BM_DrawTextsAlone/" + std::to_string(count));
  for (auto _ : state) rig.ticker.UpdateText(0.016f);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UpdateText)->Arg(10)->Arg(100)->Arg(1000);

// The reference: the same number of texts drawn on the same fake device by
// hand, each in its own sprite batch with its transform, as DrawItem does,
// with nothing of the ticker's own (no motion, no lists, no locks).
void BM_DrawTextsAlone(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  tickertest::TickerRig rig(800, 600);
  rig.gpu->recording = false;
  gfx::FontDesc desc;
  desc.height = -27;
  desc.faceName = u"Arial";
  std::unique_ptr<gfx::Font> font;
  if (gfx::Failed(rig.device.D3DXCreateFontW(desc, font)) || !font) return state.SkipWithError("no font");
  const std::u16string text = u"Message number A";
  gfx::Matrix4 transform = gfx::Matrix4::Identity();
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      transform.m[3][0] = static_cast<float>(i * 400);
      rig.textSprite->SetTransform(transform);
      gfx::SpriteScope batch(*rig.textSprite, gfx::sprite::kAlphaBlend | gfx::sprite::kSortTexture);
      gfx::Rect rc{0, 0, 300, 30};
      font->DrawTextW(rig.textSprite.get(), text.c_str(), -1, &rc, gfx::dt::kSingleLine, 0xFFFF0000u);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DrawTextsAlone)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
