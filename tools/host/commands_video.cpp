// The host's frame loop and what it records: frames paced in real time,
// back-buffer snapshots, the DrawFrame timing report.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/host/command_registry.h"
#include "tools/host/frame_pacing.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/test_picture.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {

// One frame as the host draws it: the next video picture, DrawFrame timed.
void DrawOneFrame(Session& s) {
  PluginHost& plugin = s.Plugin();
  HarnessDevice& device = s.Device();
  s.Window().PumpMessages();
  device.UpdateVideo(s.m_nextFrame);
  device.BeginFrame();
  const std::int64_t t0 = Ticks();
  const HRESULT hr = plugin.DrawFrame(device.VideoTexture(), device.Quad());
  const std::int64_t t1 = Ticks();
  device.EndFrame();
  s.m_timing.Add(Seconds(t1 - t0) * 1e6);
  if (s.m_waitFrames) {
    device.WaitForGpu();
    s.m_wholeTiming.Add(Seconds(Ticks() - t0) * 1e6);
  }
  if (hr != S_OK) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "DrawFrame of video frame %llu returned 0x%08lX",
                  static_cast<unsigned long long>(s.m_nextFrame), static_cast<unsigned long>(hr));
    throw HostError(buf);
  }
  ++s.m_nextFrame;
}

// Sleeps until the (i+1)-th frame of a run that started at `start` is due.
void WaitForFrame(std::int64_t start, long i, double fps) {
  const std::int64_t frequency = TicksPerSecond();
  const std::int64_t due =
      start + static_cast<std::int64_t>(static_cast<double>(i + 1) * static_cast<double>(frequency) / fps);
  const std::int64_t wait = due - Ticks();
  if (wait * 1000 > frequency) Sleep(static_cast<DWORD>(wait * 1000 / frequency));
}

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

  s.Plugin().RequireObject();
  const TimerPeriod period;
  const std::int64_t start = Ticks();
  const std::uint64_t first = s.m_nextFrame;
  for (long i = 0; i < count; ++i) {
    DrawOneFrame(s);
    WaitForFrame(start, i, fps);
    // The watchdog is for a frame that never ends, not for slow ones: on two
    // busy cores a 1080 movie frame can take half a second, and 300 of them
    // more than twice their paced time.
    s.AllowSeconds(2.0 * static_cast<double>(count - i - 1) / fps);
  }
  Say("  drew video frames %llu..%llu in %.2f s\n", static_cast<unsigned long long>(first),
      static_cast<unsigned long long>(s.m_nextFrame - 1), Seconds(Ticks() - start));
}

// Frames paced at F a second (60 unless told) for SECONDS of real time, at
// least one: where the plug-in moves things on its clock (a scrolling text)
// and a check looks where they are after that time. A frame count stands in
// for time only while frames come at the paced rate, which a loaded machine
// does not keep.
void FramesFor(Session& s, const CommandArgs& args) {
  const double seconds = args.Number(0);
  double fps = 60;
  if (args.Count() == 3) {
    if (args.Str(1) != "fps") throw HostError("expected: frames-for SECONDS [fps F]");
    fps = args.Number(2);
  } else if (args.Count() != 1) {
    throw HostError("expected: frames-for SECONDS [fps F]");
  }
  if (seconds <= 0 || seconds > 600) throw HostError("SECONDS must be in (0, 600]");
  if (fps <= 0 || fps > 1000) throw HostError("fps must be in (0, 1000]");
  s.AllowSeconds(2.0 * seconds);
  s.Plugin().RequireObject();
  const TimerPeriod period;
  const std::int64_t start = Ticks();
  const std::uint64_t first = s.m_nextFrame;
  for (long i = 0; i == 0 || Seconds(Ticks() - start) < seconds; ++i) {
    DrawOneFrame(s);
    // Paced, the frames are those of `frames` for SECONDS x F frames.
    if (static_cast<double>(i + 1) >= seconds * fps) break;
    WaitForFrame(start, i, fps);
  }
  Say("  drew video frames %llu..%llu in %.2f s\n", static_cast<unsigned long long>(first),
      static_cast<unsigned long long>(s.m_nextFrame - 1), Seconds(Ticks() - start));
}

bool SafeName(const std::string& name) {
  if (name.empty() || name.size() > 100) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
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
  const testpicture::Rect sq =
      testpicture::SquareRect(s.Options().videoWidth, s.Options().videoHeight, s.m_nextFrame - 1);
  Say("  wrote %s (video frame %llu; its square at %d,%d %dx%d in video pixels)\n", Narrow(path).c_str(),
      static_cast<unsigned long long>(s.m_nextFrame - 1), sq.left, sq.top, sq.width, sq.height);
}

// Frames at 30 a second until the region's mean has moved by more than TOL
// from the last snapshot's, for at most SECONDS of real time: for a change
// on the plug-in's own clock (a folder's rotation), which a fixed number of
// frames would miss or pass twice on a machine that draws slower than 30
// frames a second.
void FramesUntilChanged(Session& s, const CommandArgs& args) {
  const int x = static_cast<int>(args.Int(0)), y = static_cast<int>(args.Int(1));
  const int w = static_cast<int>(args.Int(2)), h = static_cast<int>(args.Int(3));
  const double tolerance = args.Number(4), seconds = args.Number(5);
  if (seconds <= 0 || seconds > 600) throw HostError("SECONDS must be in (0, 600]");
  if (s.m_lastSnapshot.Empty()) throw HostError("no snapshot to compare with");
  const Rgb before = s.m_lastSnapshot.Mean(x, y, w, h);
  s.AllowSeconds(2.0 * seconds);
  s.Plugin().RequireObject();
  const TimerPeriod period;
  const std::int64_t start = Ticks();
  const std::uint64_t first = s.m_nextFrame;
  for (long i = 0; Seconds(Ticks() - start) < seconds; ++i) {
    DrawOneFrame(s);
    const Rgb now = s.Device().ReadBack(s.m_nextFrame - 1).Mean(x, y, w, h);
    if (!WithinTolerance(now, before, tolerance)) {
      Say("  region mean: %s at the last snapshot, %s at video frame %llu, %.2f s and %llu frames later\n",
          FormatRgb(before).c_str(), FormatRgb(now).c_str(), static_cast<unsigned long long>(s.m_nextFrame - 1),
          Seconds(Ticks() - start), static_cast<unsigned long long>(s.m_nextFrame - first));
      return;
    }
    WaitForFrame(start, i, 30.0);
  }
  throw HostError("region mean is still " + FormatRgb(before) + " (+- " + args.Str(4) + ") after " + args.Str(5) +
                  " s");
}

// Puts a frame's copy where the checks look and the snapshot back after.
class CheckedFrame {
 public:
  explicit CheckedFrame(Session& s) : m_session(s), m_saved(std::move(s.m_lastSnapshot)) {}
  ~CheckedFrame() { m_session.m_lastSnapshot = std::move(m_saved); }
  CheckedFrame(const CheckedFrame&) = delete;
  CheckedFrame& operator=(const CheckedFrame&) = delete;

 private:
  Session& m_session;
  Snapshot m_saved;
};

// Frames at 30 a second until an expect- check holds on the frame just
// drawn, for at most SECONDS of real time: for what the plug-in's threads
// and other processes do in their own time (a loader's picture, a camera's
// samples, a window's copy, a log line), which a fixed sleep or number of
// frames misses on a loaded machine. The snapshot and the checks after it are the
// scenario's; this only waits.
void FramesUntil(Session& s, const CommandArgs& args) {
  const double seconds = args.Number(0);
  if (seconds <= 0 || seconds > 600) throw HostError("SECONDS must be in (0, 600]");
  const std::string& name = args.Str(1);
  const CommandEntry* check = CommandRegistry::Instance().Find(name);
  if (check == nullptr || name.rfind("expect-", 0) != 0) throw HostError("'" + name + "' is not an expect- check");
  const std::vector<std::string> checkWords(args.All().begin() + 2, args.All().end());
  const int n = static_cast<int>(checkWords.size());
  if (n < check->minArgs || (check->maxArgs >= 0 && n > check->maxArgs))
    throw HostError(std::string("wrong number of arguments for the check; usage: ") + check->usage);
  const CommandArgs checkArgs(checkWords);
  s.AllowSeconds(2.0 * seconds);
  s.Plugin().RequireObject();
  const TimerPeriod period;
  const std::int64_t start = Ticks();
  const std::uint64_t first = s.m_nextFrame;
  std::string lastFailure;
  for (long i = 0; i == 0 || Seconds(Ticks() - start) < seconds; ++i) {
    DrawOneFrame(s);
    {
      const CheckedFrame checked(s);
      s.m_lastSnapshot = s.Device().ReadBack(s.m_nextFrame - 1);
      try {
        const QuietSay quiet;
        check->handler(s, checkArgs);
        lastFailure.clear();
      } catch (const HostError& error) {
        lastFailure = error.what();
      }
    }
    if (lastFailure.empty()) {
      Say("  %s held at video frame %llu, %.2f s and %llu frames later\n", name.c_str(),
          static_cast<unsigned long long>(s.m_nextFrame - 1), Seconds(Ticks() - start),
          static_cast<unsigned long long>(s.m_nextFrame - first));
      return;
    }
    WaitForFrame(start, i, 30.0);
  }
  throw HostError(name + " did not hold within " + args.Str(0) + " s (" + std::to_string(s.m_nextFrame - first) +
                  " frames); at the last: " + lastFailure);
}

// The machine's one-minute load, read through Wine's view of the Linux
// root (an empty text where there is none, as on Windows).
std::string LoadAverage() {
  char text[64] = {};
  if (FILE* f = std::fopen("Z:\\proc\\loadavg", "r")) {
    if (std::fscanf(f, "%63s", text) != 1) text[0] = '\0';
    std::fclose(f);
  }
  return text;
}

void Timing(Session& s, const CommandArgs& args) {
  const TimingSummary t = s.m_timing.TakeSummary();
  const TimingSummary whole = s.m_wholeTiming.TakeSummary();
  if (t.count == 0) throw HostError("no frames drawn since the last timing report");
  // With a label, one line a table can be made of (scripts/bench-wine.sh).
  if (args.Count() == 1) {
    char extra[96] = {};
    if (whole.count > 0) std::snprintf(extra, sizeof extra, ", whole frame median %.1f us", whole.medianUs);
    const std::string load = LoadAverage();
    Say("timing %s: median %.1f us, p99 %.1f us, max %.1f us over %zu frames%s%s%s\n", args.Str(0).c_str(), t.medianUs,
        t.p99Us, t.maxUs, t.count, extra, load.empty() ? "" : ", load ", load.c_str());
  } else {
    Say("DrawFrame median %.1f us, p99 %.1f us over %zu frames\n", t.medianUs, t.p99Us, t.count);
  }
}

void FrameWait(Session& s, const CommandArgs& args) {
  if (args.Str(0) != "on" && args.Str(0) != "off") throw HostError("expected: frame-wait on|off");
  s.m_waitFrames = args.Str(0) == "on";
}

const CommandRegistration kCommands[] = {
    CommandRegistration({"frames", "frames N [fps F]", 1, 3, Frames}),
    CommandRegistration({"frames-until-changed", "frames-until-changed X Y W H TOL SECONDS", 6, 6, FramesUntilChanged}),
    CommandRegistration({"frames-for", "frames-for SECONDS [fps F]", 1, 3, FramesFor}),
    CommandRegistration({"frames-until", "frames-until SECONDS CHECK [ARG...]", 2, -1, FramesUntil}),
    CommandRegistration({"snapshot", "snapshot NAME", 1, 1, SnapshotCommand}),
    CommandRegistration({"timing", "timing [LABEL]", 0, 1, Timing}),
    CommandRegistration({"frame-wait", "frame-wait on|off", 1, 1, FrameWait}),
};

}  // namespace

}  // namespace belumira
