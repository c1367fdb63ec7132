#pragma once
// The plug-in's end of the pipe for sender tests: every byte a sender
// writes goes through the plug-in's own WireDecoder, so a test sees what the
// plug-in would queue. Hands out PipeClient objects that write to it; one
// connection at a time, as the plug-in's single pipe instance allows.
// Thread-safe: senders write on their threads, tests read on theirs.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channel/wire_decoder.h"
#include "fakes/fake_global_memory.h"
#include "tools/pipe/pipe_client.h"

namespace belumira::fakes {

struct ScreenEvent {
  std::string kind;  // "text", "delete", "clear", "attach", "detach", "picture"
  std::string text;  // UTF-8, back from the plug-in's UTF-16
  std::uint32_t handle = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> data;
};

inline std::string Utf16ToUtf8(const char16_t* s) {
  std::string out;
  for (; *s != 0; ++s) {
    std::uint32_t c = *s;
    if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class FakePluginPipe {
 public:
  FakePluginPipe() : m_decoder(m_memory) {}

  void SetPresent(bool present) {
    std::lock_guard<std::mutex> g(m_lock);
    m_present = present;
  }
  // The next `n` writes succeed, the one after fails (the plug-in went away).
  void BreakAfterWrites(int n) {
    std::lock_guard<std::mutex> g(m_lock);
    m_breakAfter = n;
  }

  std::vector<ScreenEvent> Events() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_events;
  }
  int Connections() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_connections;
  }
  int Faults() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_faults;
  }
  // Waits until at least `count` events arrived; false after `ms`.
  bool WaitForEvents(std::size_t count, int ms) {
    std::unique_lock<std::mutex> g(m_lock);
    return m_changed.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_events.size() >= count; });
  }

  std::unique_ptr<belumira::PipeClient> NewClient() { return std::make_unique<Client>(*this); }

 private:
  class Client final : public belumira::PipeClient {
   public:
    explicit Client(FakePluginPipe& end) : m_end(end) {}
    ~Client() override { Finish(); }
    OpenResult Open(std::uint32_t) override {
      std::lock_guard<std::mutex> g(m_end.m_lock);
      if (!m_end.m_present) {
        m_error = 2;  // ERROR_FILE_NOT_FOUND
        return OpenResult::NotFound;
      }
      if (m_end.m_connected) {
        m_error = 231;  // ERROR_PIPE_BUSY
        return OpenResult::Busy;
      }
      m_end.m_connected = m_open = true;
      ++m_end.m_connections;
      m_end.m_decoder.StartConnection();
      return OpenResult::Connected;
    }
    std::uint32_t LastError() const override { return m_error; }
    bool Write(const std::uint8_t* bytes, std::size_t n) override {
      std::lock_guard<std::mutex> g(m_end.m_lock);
      if (!m_open || !m_end.m_present || m_end.m_breakAfter == 0) {
        if (m_end.m_breakAfter == 0) m_end.m_breakAfter = -1;  // once
        m_open = m_end.m_connected = false;
        m_error = 232;  // ERROR_NO_DATA: the other end closed
        return false;
      }
      if (m_end.m_breakAfter > 0) --m_end.m_breakAfter;
      return m_end.Receive(bytes, n);
    }
    void Finish() override {
      if (!m_open) return;
      std::lock_guard<std::mutex> g(m_end.m_lock);
      m_end.m_decoder.AbandonPicture();
      m_end.m_connected = m_open = false;
    }
    bool Present() override {
      std::lock_guard<std::mutex> g(m_end.m_lock);
      return m_end.m_present;
    }

   private:
    FakePluginPipe& m_end;
    bool m_open = false;
    std::uint32_t m_error = 0;
  };

  // Under m_lock. One write is one pipe message, read as the plug-in reads.
  bool Receive(const std::uint8_t* bytes, std::size_t n) {
    if (n > m_decoder.ReadSize()) {
      ++m_faults;  // the plug-in's read would fail: the connection ends
      return false;
    }
    std::memcpy(m_decoder.ReadBuffer(), bytes, n);
    const WireDecoder::Result r = m_decoder.Received(n);
    if (r.fault != WireDecoder::Fault::None) ++m_faults;
    if (r.record != nullptr) {
      Record(r.queue, r.record);
      m_changed.notify_all();
    }
    return !r.endConnection;
  }

  void Record(int queue, QueuedMessage* q) {
    ScreenEvent e;
    if (queue == PictureQueue) {
      auto* block = static_cast<PictureBlock*>(q->payload);
      e.kind = "picture";
      e.width = block->width;
      e.height = block->height;
      e.data.assign(block->data, block->data + block->size);
      ReleasePictureBlock(m_memory, block);
    } else {
      switch (q->kind) {
        case kKindShowText:
          e.kind = queue == TextQueue ? "text" : "attach";
          break;
        case kKindDetach:
          e.kind = "detach";
          break;
        case kKindDeleteText:
          e.kind = "delete";
          break;
        case kKindClearText:
          e.kind = "clear";
          break;
        default:
          e.kind = "?";
          break;
      }
      if (queue == ControlQueue && q->kind == kKindAttach) {
        e.kind = "attach";
        std::memcpy(&e.handle, q->payload, 4);
      } else if (e.kind == "text" || e.kind == "delete") {
        e.text = Utf16ToUtf8(static_cast<const char16_t*>(q->payload));
      }
      std::free(q->payload);
    }
    delete q;
    m_events.push_back(std::move(e));
  }

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  FakeGlobalMemory m_memory;
  WireDecoder m_decoder;  // m_lock
  std::vector<ScreenEvent> m_events;
  bool m_present = true;
  bool m_connected = false;
  int m_breakAfter = -1;
  int m_connections = 0;
  int m_faults = 0;
};

}  // namespace belumira::fakes
