// Fuzzes the frame loop's message step: records as the pipe thread makes
// them, in any mix (texts with any code units, deletes, clears, window
// requests with any handle, pictures with any bytes and sizes), taken by
// DrawFrame on a plug-in object built on the recording fakes, with starts
// and stops in between. Every frame must answer 0, the queues stay within
// their bounds, and at the end every picture block has come back once.
//
// Input: steps; the low 3 bits of a step byte pick it:
//   0 text [length][UTF-16 units, 2 bytes each]; bit 3: a delete request
//   1 clear request
//   2 attach [4 bytes of handle]; bit 3: detach instead
//   3 picture [width 2][height 2][length][bytes]
//   4 frames: (bits 3-7) + 1 of them, 20 ms apart
//   5 stop and start again
//   6 a long text (bits 3-7) * 8 + 150 units long, ending in a surrogate
//   7 the same record again [count] times (floods)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "channel/ipc_channel.h"
#include "fakes/fake_global_memory.h"
#include "fakes/fake_graphics_device.h"
#include "fakes/fake_pipe_server.h"
#include "fakes/fake_tick_source.h"
#include "plugin/process_state.h"
#include "plugin/sms_ticker.h"

using namespace belumira;

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

HostVertex g_quad[4] = {};

struct Harness {
  fakes::FakeGlobalMemory memory;
  std::shared_ptr<fakes::FakePipeScript> pipes = std::make_shared<fakes::FakePipeScript>();
  fakes::FakeTickSource* ticks = nullptr;
  SMSTicker* plugin = nullptr;

  Harness() {
    PluginPlatform p;
    p.wrapDevice = [](HostDevice*) {
      return std::unique_ptr<gfx::GraphicsDevice>(std::make_unique<fakes::FakeGraphicsDevice>());
    };
    p.makeTickSource = [this] {
      auto t = std::make_unique<fakes::FakeTickSource>();
      ticks = t.get();
      return std::unique_ptr<TickSource>(std::move(t));
    };
    p.screenPixelsPerInchY = [] { return 96; };
    p.makePipeServer = [this] { return std::make_unique<fakes::FakePipeServer>(pipes); };
    p.pictureMemory = &memory;
    plugin = new SMSTicker(std::move(p));
    Check(plugin->OnDXInit() == kHostOk);
    Check(plugin->OnStartEffect() == kHostOk);
  }
  ~Harness() {
    plugin->OnStopEffect();
    plugin->OnDXClose();
    plugin->ReleasePlugin();
    Check(memory.Live() == 0 && memory.foreignFrees == 0);
  }

  void Push(int queue, QueuedMessage* record) {
    IPCChannel* channel = plugin->Channel();
    if (channel == nullptr) {
      // Stopped: released as the pipe thread would never have made it.
      if (queue == PictureQueue) {
        ReleasePictureBlock(memory, static_cast<PictureBlock*>(record->payload));
      } else {
        std::free(record->payload);
      }
      delete record;
      return;
    }
    channel->Push(queue, record);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      if (ticks != nullptr) ticks->counter += ticks->counterFrequency / 50;
      Check(plugin->DrawFrame(nullptr, g_quad) == kHostOk);
      if (IPCChannel* channel = plugin->Channel()) {
        Check(channel->Count(TextQueue) <= MessageQueue::kMaxWaitingTexts + 1);
        Check(channel->Count(ControlQueue) <= MessageQueue::kMaxWaitingControls);
        Check(channel->Count(PictureQueue) <= MessageQueue::kMaxWaitingPictures);
      }
    }
  }
};

QueuedMessage* TextRecord(const std::u16string& text, bool remove) {
  auto* units = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
  units[text.size()] = 0;
  return new QueuedMessage{remove ? kKindDeleteText : kKindShowText, units, static_cast<std::uint8_t>(remove ? 1 : 0)};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness h;
  std::size_t at = 0;
  auto byte = [&](std::uint8_t& out) {
    if (at >= size) return false;
    out = data[at++];
    return true;
  };
  std::function<void()> last;
  std::uint8_t step = 0;
  while (byte(step)) {
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    std::function<void()> make;
    switch (step & 7) {
      case 0: {
        if (!byte(a)) break;
        std::u16string text;
        for (int i = 0; i < a && at + 1 < size; ++i, at += 2)
          text.push_back(static_cast<char16_t>(data[at] | data[at + 1] << 8));
        const bool remove = (step & 8) != 0;
        make = [&h, text, remove] { h.Push(TextQueue, TextRecord(text, remove)); };
        break;
      }
      case 1:
        make = [&h] { h.Push(TextQueue, new QueuedMessage{kKindClearText, nullptr, 1}); };
        break;
      case 2: {
        if ((step & 8) != 0) {
          make = [&h] { h.Push(ControlQueue, new QueuedMessage{kKindDetach, nullptr, 0}); };
          break;
        }
        if (!byte(a) || !byte(b) || !byte(c) || !byte(d)) break;
        const std::uint32_t window = a | b << 8 | c << 16 | static_cast<std::uint32_t>(d) << 24;
        make = [&h, window] {
          void* handle = std::malloc(4);
          std::memcpy(handle, &window, 4);
          h.Push(ControlQueue, new QueuedMessage{kKindAttach, handle, 0});
        };
        break;
      }
      case 3: {
        std::uint8_t length = 0;
        if (!byte(a) || !byte(b) || !byte(c) || !byte(d) || !byte(length)) break;
        const std::uint32_t width = a | b << 8, height = c | d << 8;
        const std::size_t n = length < size - at ? length : size - at;
        std::string bytes(reinterpret_cast<const char*>(data + at), n);
        at += n;
        make = [&h, width, height, bytes] {
          PictureBlock* block = NewPictureBlock(h.memory);
          block->width = width;
          block->height = height;
          block->size = static_cast<std::uint32_t>(bytes.size() + 1);
          block->data = static_cast<std::uint8_t*>(std::malloc(block->size));
          std::memcpy(block->data, bytes.data(), bytes.size());
          block->data[bytes.size()] = 0;
          h.Push(PictureQueue, new QueuedMessage{kKindShowPicture, block, 0});
        };
        break;
      }
      case 4:
        h.Frames((step >> 3) + 1);
        break;
      case 5:
        Check(h.plugin->OnStopEffect() == kHostOk);
        Check(h.plugin->OnStartEffect() == kHostOk);
        break;
      case 6: {
        std::u16string text((step >> 3) * 8 + 150, u'x');
        text.back() = 0xD83D;  // a high surrogate, alone or before the next unit
        make = [&h, text] { h.Push(TextQueue, TextRecord(text, false)); };
        break;
      }
      case 7:
        if (last && byte(a))
          for (int i = 0; i < a; ++i) last();
        break;
    }
    if (make) {
      make();
      last = make;
    }
  }
  h.Frames(3);
  return 0;
}
