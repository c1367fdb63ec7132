#pragma once
// The image frame's picture loader: one worker thread per frame, started at
// the first load, that reads and decodes a picture file or a picture from
// the pipe and hands the pixels to the drawing thread. Requests that arrive
// while it works are merged into one more load of the latest source.
//
// Locks: the frame's m_lock is taken before m_requestLock or m_resultLock;
// the loader never holds any of them while it reads, decodes or shows its
// message box, so the drawing thread never waits for a load or a user.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "channel/picture_block.h"
#include "graphics/graphics_device.h"
#include "layers/layer_platform.h"

namespace belumira {

class PictureLoader {
 public:
  // The largest picture side accepted when the device has not told us yet.
  static constexpr std::uint32_t kMaxPictureSize = 8192;

  // What one load reads: a picture from the pipe or a file's path, and the
  // key colour to apply. `any` false: nothing to load.
  struct Job {
    bool any = false;
    const PictureBlock* picture = nullptr;  // kept alive by the job's giver until its next job
    std::u16string path;
    std::uint32_t colorKey = 0;
  };
  // Called on the loader thread at the start of every load (fromMemory: the
  // picture from the pipe, else a file); it may take its giver's locks.
  using JobSource = std::function<Job(bool fromMemory)>;

  PictureLoader(LayerPlatform platform, JobSource takeJob);
  PictureLoader(const PictureLoader&) = delete;
  PictureLoader& operator=(const PictureLoader&) = delete;
  ~PictureLoader();

  // Drawing thread: load the current source (fromMemory: the picture from
  // the pipe, else a file). Never waits for a load.
  void Request(bool fromMemory);
  // Drawing thread: results of earlier requests are no longer wanted.
  void Cancel();
  // Drawing thread: the picture of the latest request, when it is ready.
  bool TakeResult(DecodedPicture& out);
  // The largest side a picture may have (from the device's caps).
  void SetMaxSize(std::uint32_t size);
  // Ends the thread (and closes a message box that is up); waits for both.
  void Stop();
  // A load that failed after the loader handed it over (the drawing thread
  // could not make its texture): logged, and the box shown as for any other.
  void ReportFailure(const std::string& text) { Report(text); }

 private:
  void Main();
  void Load(bool fromMemory, std::uint64_t sequence);
  void Report(const std::string& text);

  LayerPlatform m_platform;
  JobSource m_takeJob;
  std::atomic<std::uint32_t> m_maxSize{kMaxPictureSize};

  std::mutex m_requestLock;
  std::condition_variable m_requestSignal;
  bool m_requested = false;
  bool m_requestFromMemory = false;
  bool m_stop = false;
  std::uint64_t m_requestSequence = 0;

  std::mutex m_resultLock;
  bool m_hasResult = false;
  std::uint64_t m_resultSequence = 0;
  DecodedPicture m_result;

  // One box at a time: errors while it is up are only logged. m_boxLock
  // guards m_boxThread (innermost; never held while a box is up, except by
  // Stop, which closes it first).
  std::atomic<bool> m_boxOpen{false};
  std::mutex m_boxLock;
  std::thread m_boxThread;
  std::thread m_thread;
};

}  // namespace belumira
