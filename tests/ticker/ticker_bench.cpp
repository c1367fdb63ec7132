// One frame's message step with many messages on screen, on the fake device.
#include <benchmark/benchmark.h>

#include <string>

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
  for (auto _ : state) rig.ticker.UpdateText(0.016f);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_UpdateText)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
