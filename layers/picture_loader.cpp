#include "layers/picture_loader.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "base/limits.h"
#include "base/log.h"
#include "base/plugin_error.h"
#include "layers/picture_header.h"
#include "layers/picture_limit.h"

namespace belumira {

struct PictureLoader::State {
  LayerPlatform platform;
  JobSource takeJob;
  std::atomic<std::uint32_t> maxSize{kMaxPicturePixelsPerSide};

  Mutex requestLock;
  bool stop TS_GUARDED_BY(requestLock) = false;
  std::uint64_t requestSequence TS_GUARDED_BY(requestLock) = 0;
  // The load the next run does: the latest request, until a cancel.
  bool loadWanted TS_GUARDED_BY(requestLock) = false;
  bool loadFromMemory TS_GUARDED_BY(requestLock) = false;

  Mutex spentLock;
  std::vector<DecodedPicture> spent TS_GUARDED_BY(spentLock);

  // Held while a job is taken from its giver: Stop takes it once, after
  // setting `stop`, so no job is taken after Stop has returned.
  Mutex jobLock TS_ACQUIRED_BEFORE(requestLock);

  Mutex resultLock;
  bool hasResult TS_GUARDED_BY(resultLock) = false;
  std::uint64_t resultSequence TS_GUARDED_BY(resultLock) = 0;
  DecodedPicture result TS_GUARDED_BY(resultLock);
  std::atomic<bool> resultWaiting{false};  // hasResult, stored with it, read without the lock

  // One box at a time: errors while it is up are only logged. boxLock
  // guards boxThread (never held while a box is up, except by Stop, which
  // closes it first); taken before requestLock.
  std::atomic<bool> boxOpen{false};
  Mutex boxLock TS_ACQUIRED_BEFORE(requestLock);
  std::thread boxThread TS_GUARDED_BY(boxLock);
};

PictureLoader::PictureLoader(LayerPlatform platform, JobSource takeJob)
    : m_state(std::make_shared<State>()), m_resultWaiting(&m_state->resultWaiting), m_worker(platform.pinCode) {
  m_state->platform = std::move(platform);
  m_state->takeJob = std::move(takeJob);
}

PictureLoader::~PictureLoader() { Stop(); }

void PictureLoader::Request(bool fromMemory) {
  {
    MutexLock guard(m_state->requestLock);
    if (m_state->stop) return;
    ++m_state->requestSequence;
    m_state->loadWanted = true;
    m_state->loadFromMemory = fromMemory;
  }
  // A request while a load runs replaces one still waiting: one more load,
  // of the latest source.
  m_worker.Post([state = m_state] { Run(state); });
}

void PictureLoader::Cancel() {
  // A run still waiting then only frees what it has to.
  MutexLock guard(m_state->requestLock);
  ++m_state->requestSequence;
  m_state->loadWanted = false;
}

void PictureLoader::FreeLater(DecodedPicture spent) {
  if (spent.Empty()) return;
  {
    MutexLock guard(m_state->spentLock);
    m_state->spent.push_back(std::move(spent));
  }
  // In place of a run still waiting, which did the same.
  m_worker.Post([state = m_state] { Run(state); });
}

void PictureLoader::Run(const std::shared_ptr<State>& state) {
  State& s = *state;
  std::vector<DecodedPicture> spent;
  {
    MutexLock guard(s.spentLock);
    spent.swap(s.spent);
  }
  spent.clear();  // freed here, on the loader's thread
  bool fromMemory = false;
  std::uint64_t sequence = 0;
  {
    MutexLock guard(s.requestLock);
    if (!s.loadWanted) return;
    s.loadWanted = false;
    fromMemory = s.loadFromMemory;
    sequence = s.requestSequence;
  }
  try {
    Load(s, fromMemory, sequence);
  } catch (const std::exception& error) {
    Report(state, error.what());
  }
}

bool PictureLoader::TakeResult(DecodedPicture& out) {
  State& s = *m_state;
  std::uint64_t wanted;
  {
    MutexLock guard(s.requestLock);
    wanted = s.requestSequence;
  }
  MutexLock guard(s.resultLock);
  if (!s.hasResult) return false;
  s.hasResult = false;
  s.resultWaiting.store(false, std::memory_order_release);
  DecodedPicture result = std::move(s.result);
  s.result = DecodedPicture();
  if (s.resultSequence != wanted) return false;  // a newer request is on its way
  out = std::move(result);
  return true;
}

void PictureLoader::SetMaxSize(std::uint32_t size) { m_state->maxSize = size == 0 ? kMaxPicturePixelsPerSide : size; }

void PictureLoader::ReportFailure(const std::string& text) { Report(m_state, text); }

void PictureLoader::Stop(std::chrono::steady_clock::time_point until) {
  State& s = *m_state;
  {
    MutexLock guard(s.requestLock);
    s.stop = true;
  }
  // A job being taken is done with the frame once we have this; every later
  // load sees the stop first.
  { MutexLock job(s.jobLock); }
  // A decode cannot be cancelled. It has its own copy of the bytes and the
  // shared state; the worker pins our code for it.
  if (m_worker.Stop(until) == LatestJobWorker::Stopped::kLeftRunning)
    LOG_LINE("Picture load still running at release: left to finish alone");
  // A box still up would keep our code on its thread's stack.
  MutexLock guard(s.boxLock);
  if (s.platform.errorBox && s.boxOpen) s.platform.errorBox->CloseOpen();
  if (s.boxThread.joinable()) s.boxThread.join();
}

void PictureLoader::Load(State& s, bool fromMemory, std::uint64_t sequence) {
  // The job and a copy of its bytes, taken while the frame is still there.
  Job job;
  std::vector<std::uint8_t> bytes;
  std::uint32_t askedWidth = 0, askedHeight = 0;
  {
    MutexLock guard(s.jobLock);
    {
      MutexLock request(s.requestLock);
      if (s.stop) return;
    }
    job = s.takeJob ? s.takeJob(fromMemory) : Job{};
    if (!job.any) return;
    if (fromMemory && job.picture != nullptr) {
      const PictureBlock& block = *job.picture;
      askedWidth = block.width;
      askedHeight = block.height;
      if (block.data != nullptr) bytes.assign(block.data, block.data + block.size);
    }
    job.picture = nullptr;  // the frame's own; ours from here is the copy
  }
  if (!s.platform.decoder) throw PluginError("No picture decoder");
  DecodedPicture picture;
  const std::uint32_t maxSize = s.maxSize;
  if (fromMemory) {
    // Width and height come from the sender: bound them before anything
    // is allocated for them.
    if (!PictureFits(askedWidth, askedHeight, maxSize))
      throw PluginError("D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed");
    if (bytes.empty())
      throw PluginError("D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed");
    // The pixels one decode makes are bounded too, whatever the picture.
    std::uint32_t width = askedWidth, height = askedHeight;
    if (FitPixelBudget(width, height))
      LOG_LINE_HEX("Picture size asked for capped to the decode budget, pixels",
                   static_cast<std::uint64_t>(askedWidth) * askedHeight);
    try {
      picture = s.platform.decoder->Decode(bytes.data(), bytes.size(), width, height, job.colorKey, maxSize);
    } catch (const PluginError&) {
      throw PluginError("D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed");
    }
  } else {
    if (!s.platform.files || !s.platform.files->Read(job.path, bytes, kMaxPictureFileBytes))
      throw PluginError("Error D3DXGetImageInfoFromFile");
    try {
      picture = s.platform.decoder->Decode(bytes.data(), bytes.size(), 0, 0, job.colorKey, maxSize);
    } catch (const PluginError&) {
      throw PluginError("Error D3DXGetImageInfoFromFile");
    }
  }
  MutexLock guard(s.resultLock);
  s.result = std::move(picture);
  s.resultSequence = sequence;
  s.hasResult = true;
  s.resultWaiting.store(true, std::memory_order_release);
}

void PictureLoader::Report(const std::shared_ptr<State>& state, const std::string& text) {
  State& s = *state;
  LogLine(__LINE__, text.c_str());
  if (!s.platform.errorBox) return;
  // One box per frame: while it is up, further failures are only logged, so a
  // sender pushing broken pictures cannot stack boxes.
  if (s.boxOpen.exchange(true)) return;
  MutexLock guard(s.boxLock);
  {
    // After Stop nobody would close or join a new box.
    MutexLock request(s.requestLock);
    if (s.stop) {
      s.boxOpen = false;
      return;
    }
  }
  if (s.boxThread.joinable()) s.boxThread.join();  // the previous box has closed
  std::shared_ptr<ErrorBox> box = s.platform.errorBox;
  s.boxThread = std::thread([state, box, text] {
    box->Show(text, "error");
    state->boxOpen = false;
  });
}

}  // namespace belumira
