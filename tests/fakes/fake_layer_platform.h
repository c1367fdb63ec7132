/*
 * Stands in for disk, decoder and message box: a test stores bytes under paths, the decoder turns
 * those made by EncodePicture into pixels of one colour or throws, and the box records what it is
 * shown. Each of the three guards its state with its own mutex. The decoder and the box can also
 * hold their callers on a condition variable, so a test can stop a loader thread at a known point,
 * for example with Hold, WaitEntered, some action, then Release.
 */
#pragma once
// Fakes of the layer frames' platform services: an in-memory folder, a
// decoder of a tiny test picture format, and a message box that records.
// All are thread-safe: the loader threads use them.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/plugin_error.h"
#include "layers/error_box.h"
#include "layers/layer_platform.h"
#include "layers/picture_decoder.h"
#include "layers/picture_files.h"
#include "layers/picture_limit.h"

namespace belumira::fakes {

// "PIC" + width + height + colour (little-endian 32-bit each): a picture of
// one colour. Anything else is not a picture.
inline std::vector<std::uint8_t> EncodePicture(std::uint32_t width, std::uint32_t height, std::uint32_t argb) {
  // The result is 15 bytes, the length Decode insists on: the tag at 0, width at 3, height at 7
  // and colour at 11.
  std::vector<std::uint8_t> bytes{'P', 'I', 'C'};
  for (std::uint32_t v : {width, height, argb})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return bytes;
}

class FakePictureFiles final : public PictureFiles {
 public:
  static constexpr std::uint32_t kArchive = 0x20;

  // Adds folder\name; attributes as FindFirstFileW would report them.
  void Add(const std::u16string& folder, const std::u16string& name, std::vector<std::uint8_t> bytes,
           std::uint32_t attributes = kArchive) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Adding the same name twice lists it twice, while Read returns the bytes added last.
    m_folders[folder].push_back(FolderEntry{attributes, name});
    m_files[folder + u"\\" + name] = std::move(bytes);
  }
  void AddFile(const std::u16string& path, std::vector<std::uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The file can be read and Exists finds it, but no folder lists it.
    m_files[path] = std::move(bytes);
  }
  void AddFolder(const std::u16string& folder) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The lookup itself creates the entry, so List succeeds with no entries instead of failing as
    // for an unknown folder.
    m_folders[folder];
  }

  bool Exists(const std::u16string& path) override {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_folders.count(path) != 0 || m_files.count(path) != 0;
  }
  bool List(const std::u16string& pattern, std::vector<FolderEntry>& out) override {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only whole-folder patterns work: C:\pics\* lists C:\pics, and a filter such as *.png is
    // refused. The length test keeps the subtraction from wrapping.
    if (pattern.size() < 2 || pattern.substr(pattern.size() - 2) != u"\\*") return false;
    auto it = m_folders.find(pattern.substr(0, pattern.size() - 2));
    if (it == m_folders.end()) return false;
    out = it->second;
    return true;
  }
  bool Read(const std::u16string& path, std::vector<std::uint8_t>& out, std::size_t maxBytes) override {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counts attempts, including those for missing or oversized files.
    ++reads;
    auto it = m_files.find(path);
    // A file of exactly maxBytes is still read. On failure out keeps what it had.
    if (it == m_files.end() || it->second.size() > maxBytes) return false;
    out = it->second;
    return true;
  }

  // Changed under the lock but public without it, so read it when no loader thread is reading
  // files.
  int reads = 0;

 private:
  std::mutex m_lock;
  std::map<std::u16string, std::vector<FolderEntry>> m_folders;
  std::map<std::u16string, std::vector<std::uint8_t>> m_files;
};

class FakePictureDecoder final : public PictureDecoder {
 public:
  // The arguments as passed in, recorded even for a decode that then throws.
  struct Call {
    std::uint32_t width, height, colorKey, maxSize;
  };

  DecodedPicture Decode(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                        std::uint32_t colorKey, std::uint32_t maxSize) override {
    {
      std::unique_lock<std::mutex> lock(m_lock);
      calls.push_back(Call{width, height, colorKey, maxSize});
      // Recorded and announced before the wait, so WaitEntered returns while the decode is still
      // held. Waiting gives up the lock, which lets further decodes enter and Calls answer
      // meanwhile.
      ++m_entered;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return !m_held; });
    }
    // The lock is released by now, so several decodes can run side by side.
    if (size != 15 || std::memcmp(data, "PIC", 3) != 0) throw PluginError("not a picture");
    auto word = [data](int at) {
      std::uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
      return v;
    };
    DecodedPicture picture;
    // 0 means the picture's own size. Any other size needs no scaling, since all pixels have the
    // same colour.
    picture.width = width != 0 ? width : word(3);
    picture.height = height != 0 ? height : word(7);
    // The real decoder's own check, with its log line.
    if (!PictureFits(picture.width, picture.height, maxSize)) throw PluginError("too large");
    const std::uint32_t argb = word(11);
    // A key of 0 turns keying off. Otherwise the whole value must match, alpha included: key and
    // colour 0xFFFF00FF give pixels of 0.
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height,
                          colorKey != 0 && argb == colorKey ? 0u : argb);
    return picture;
  }

  // Holds every decode at its start until Release.
  void Hold() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_held = true;
  }
  void Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_held = false;
    // Held decodes and WaitEntered share this condition variable, so all are woken and each checks
    // its own condition.
    m_changed.notify_all();
  }
  // Waits until `count` decodes have started in all.
  void WaitEntered(int count) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_entered >= count; });
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return calls;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_held = false;
  int m_entered = 0;
  std::vector<Call> calls;
};

class FakeErrorBox final : public ErrorBox {
 public:
  struct Shown {
    std::string title, text;
  };
  void Show(const std::string& title, const std::string& text) override {
    std::unique_lock<std::mutex> lock(m_lock);
    // Recorded before the wait, so WaitShown can return while the box is still up.
    shown.push_back(Shown{title, text});
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_keepOpen || m_closed; });
  }
  void CloseOpen() override {
    std::lock_guard<std::mutex> guard(m_lock);
    // Never reset: after this, later boxes return at once even if KeepOpen is called again.
    m_closed = true;
    m_changed.notify_all();
  }
  // Boxes stay up until Click (the user) or CloseOpen.
  void KeepOpen() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_keepOpen = true;
  }
  void Click() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Lets go of all boxes now up, and later ones do not stay open until KeepOpen is called again.
    m_keepOpen = false;
    m_changed.notify_all();
  }
  void WaitShown(std::size_t count) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return shown.size() >= count; });
  }
  std::vector<Shown> Boxes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return shown;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_keepOpen = false;
  bool m_closed = false;
  std::vector<Shown> shown;
};

// Platform hands out shared pointers to these same fakes, so a test can go on inspecting them here
// while the code under test uses them.
struct FakeLayerPlatform {
  std::shared_ptr<FakePictureFiles> files = std::make_shared<FakePictureFiles>();
  std::shared_ptr<FakePictureDecoder> decoder = std::make_shared<FakePictureDecoder>();
  std::shared_ptr<FakeErrorBox> errorBox = std::make_shared<FakeErrorBox>();
  // Times a release left a load running and asked to keep the code loaded.
  std::shared_ptr<std::atomic<int>> pins = std::make_shared<std::atomic<int>>(0);
  LayerPlatform Platform() const {
    // The callback captures its own copy of the pointer, not this, so it stays valid if it
    // outlives this struct.
    auto counter = pins;
    return LayerPlatform{files, decoder, errorBox, [counter] { ++*counter; }};
  }
};

}  // namespace belumira::fakes
