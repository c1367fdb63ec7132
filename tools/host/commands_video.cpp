// The host's frame loop and what it records: frames paced in real time,
// back-buffer snapshots, the DrawFrame timing report.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>

#include "tools/host/command_registry.h"
#include "tools/host/frame_pacing.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/test_picture.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {

void Frames(Session& s, const CommandArgs& args) {
  const long count = args.Int(0);
  double fps = 60;
  if (args.Count() == 3) {
    if (args.Str(1) != "fps") throw HostError("expected: frames N [fps F]");
    fps = args.Number(2);
  } else if (args.Count() != 1) {
    throw HostError("expected: frames N [fps F]");
  }
  if (count < 1 || count > 1000000) throw HostError("N must be 1..1000000");
  if (fps <= 0 || fps > 1000) throw HostError("fps must be in (0, 1000]");
  s.AllowSeconds(2.0 * static_cast<double>(count) / fps);

  PluginHost& plugin = s.Plugin();
  plugin.RequireObject();
  HarnessDevice& device = s.Device();
  const TimerPeriod period;
  const std::int64_t frequency = TicksPerSecond();
  const std::int64_t start = Ticks();
  const std::uint64_t first = s.m_nextFrame;
  for (long i = 0; i < count; ++i) {
    s.Window().PumpMessages();
    device.UpdateVideo(s.m_nextFrame);
    device.BeginFrame();
    const std::int64_t t0 = Ticks();
    const HRESULT hr = plugin.DrawFrame(device.VideoTexture(), device.Quad());
    const std::int64_t t1 = Ticks();
    device.EndFrame();
    s.m_timing.Add(Seconds(t1 - t0) * 1e6);
    if (hr != S_OK) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "DrawFrame of video frame %llu returned 0x%08lX", static_cast<unsigned long long>(s.m_nextFrame),
                    static_cast<unsigned long>(hr));
      throw HostError(buf);
    }
    ++s.m_nextFrame;
    const std::int64_t due = start + static_cast<std::int64_t>(static_cast<double>(i + 1) * static_cast<double>(frequency) / fps);
    const std::int64_t wait = due - Ticks();
    if (wait * 1000 > frequency) Sleep(static_cast<DWORD>(wait * 1000 / frequency));
  }
  Say("  drew video frames %llu..%llu in %.2f s\n", static_cast<unsigned long long>(first),
      static_cast<unsigned long long>(s.m_nextFrame - 1), Seconds(Ticks() - start));
}

bool SafeName(const std::string& name) {
  if (name.empty() || name.size() > 100) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return name[0] != '.';
}

void SnapshotCommand(Session& s, const CommandArgs& args) {
  const std::string& name = args.Str(0);
  // The name becomes a file name in the out folder and nothing else.
  if (!SafeName(name)) throw HostError("snapshot names are letters, digits, '-', '_' and '.'");
  if (s.m_nextFrame == 0) throw HostError("no frame drawn yet");
  const std::wstring path = s.Options().outFolder + L"\\" + Widen(name) + L".png";
  s.m_previousSnapshot = std::move(s.m_lastSnapshot);
  s.m_lastSnapshot = s.Device().TakeSnapshot(path, name, s.m_nextFrame - 1);
  const testpicture::Rect sq = testpicture::SquareRect(s.Options().videoWidth, s.Options().videoHeight, s.m_nextFrame - 1);
  Say("  wrote %s (video frame %llu; its square at %d,%d %dx%d in video pixels)\n", Narrow(path).c_str(),
      static_cast<unsigned long long>(s.m_nextFrame - 1), sq.left, sq.top, sq.width, sq.height);
}

void Timing(Session& s, const CommandArgs& args) {
  const TimingSummary t = s.m_timing.TakeSummary();
  if (t.count == 0) throw HostError("no frames drawn since the last timing report");
  // With a label, one line a table can be made of (scripts/bench-wine.sh).
  if (args.Count() == 1)
    Say("timing %s: median %.1f us, p99 %.1f us, max %.1f us over %zu frames\n", args.Str(0).c_str(), t.medianUs,
        t.p99Us, t.maxUs, t.count);
  else
    Say("DrawFrame median %.1f us, p99 %.1f us over %zu frames\n", t.medianUs, t.p99Us, t.count);
}

const CommandRegistration kCommands[] = {
    CommandRegistration({"frames", "frames N [fps F]", 1, 3, Frames}),
    CommandRegistration({"snapshot", "snapshot NAME", 1, 1, SnapshotCommand}),
    CommandRegistration({"timing", "timing [LABEL]", 0, 1, Timing}),
};

}  // namespace

}  // namespace belumira
