#pragma once
// The image frame's picture loader: one worker thread per frame, started at
// the first load, that reads and decodes a picture file or a picture from
// the pipe and hands the pixels to the drawing thread. Requests that arrive
// while it works are merged into one more load of the latest source.
//
// Threads: the drawing thread requests, cancels, takes results and hands
// back the pixels it has filled into a texture (freed by the loader); the
// loader thread (a LatestJobWorker) decodes; a box thread shows the error
// box. Everything a load touches lives in a shared State, so that Stop can
// leave a decode that runs past its wait to finish on its own.
//
// Locks: the frame's m_lock is taken before requestLock, resultLock or
// spentLock (the last is never held with another); a
// load holds jobLock while it takes a job (and so the frame's lock inside
// it), and never holds any lock while it reads, decodes or shows its message
// box, so the drawing thread never waits for a load or a user.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/latest_job_worker.h"
#include "channel/picture_block.h"
#include "graphics/graphics_device.h"
#include "layers/layer_platform.h"

namespace belumira {

class PictureLoader {
 public:
  // How long Stop waits for a load in flight before it leaves it to finish
  // alone: releasing the plug-in blocks the host's UI.
  static constexpr int kStopWaitMs = LatestJobWorker::kDefaultStopWaitMs;

  // What one load reads: a picture from the pipe or a file's path, and the
  // key colour to apply. `any` false: nothing to load.
  struct Job {
    bool any = false;
    const PictureBlock* picture = nullptr;  // kept alive by the job's giver until its next job
    std::u16string path;
    std::uint32_t colorKey = 0;
  };
  // Called on the loader thread at the start of every load (fromMemory: the
  // picture from the pipe, else a file); it may take its giver's locks. Never
  // called once Stop has returned.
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
  // A result (maybe of an older request) waits for TakeResult, which frees it.
  bool ResultWaiting() const { return m_resultWaiting->load(std::memory_order_acquire); }
  // Drawing thread: pixels it is done with, freed on the loader's thread
  // (megabytes a picture: their free is no frame's work). Kept with the
  // loader's state, and freed with it, once it has stopped.
  void FreeLater(DecodedPicture spent);
  // The largest side a picture may have (LargestPictureSide of the device);
  // kMaxPicturePixelsPerSide until a device tells.
  void SetMaxSize(std::uint32_t size);
  // Ends the thread (and closes a message box that is up). Waits until
  // `until` (kStopWaitMs from now) for a decode in flight; one that runs
  // longer finishes on its own with its copy of the bytes and touches
  // nothing of the frame.
  void Stop(std::chrono::steady_clock::time_point until);
  void Stop() { Stop(std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs)); }
  // A load that failed after the loader handed it over (the drawing thread
  // could not make its texture): logged, and the box shown as for any other.
  void ReportFailure(const std::string& text);

 private:
  struct State;
  // The worker's one job: frees the spent pixels, then runs the load
  // requested last, if any.
  static void Run(const std::shared_ptr<State>& s);
  static void Load(State& s, bool fromMemory, std::uint64_t sequence);
  static void Report(const std::shared_ptr<State>& s, const std::string& text);

  std::shared_ptr<State> m_state;
  // Inside m_state, which lives as long as we do.
  const std::atomic<bool>* m_resultWaiting = nullptr;
  LatestJobWorker m_worker;
};

}  // namespace belumira
