// How long stopping a channel takes (the host's thread waits for it), with
// the server thread waiting for a sender and with a sender connected,
// against the floor of any stop: waking a thread that waits on a condition
// variable and joining it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "channel/ipc_channel.h"
#include "fakes/fake_global_memory.h"
#include "fakes/fake_pipe_server.h"
#include "wire_test_support.h"

using namespace belumira;

namespace {

void StopChannel(benchmark::State& state, bool connected) {
  fakes::FakeGlobalMemory memory;
  for (auto _ : state) {
    state.PauseTiming();
    auto script = std::make_shared<fakes::FakePipeScript>();
    if (connected) {
      script->Add(fakes::FakePipeClient{{wiretest::KeyMessage(wiretest::TestKey())}, false});
    }
    auto channel =
        std::make_unique<IPCChannel>([script] { return std::make_unique<fakes::FakePipeServer>(script); }, memory);
    // Let the thread settle into its sleep (after a read, or between connects).
    while (connected && !script->Read(&fakes::FakePipeScript::clientDone)) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.ResumeTiming();
    channel.reset();
  }
}

void BM_StopWaitingThread(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread waiter([&] {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return stop; });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.ResumeTiming();
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_one();
    waiter.join();
  }
}

void BM_StopWhileWaitingForASender(benchmark::State& state) {
  state.SetLabel("vs BM_StopWaitingThread/iterations:50");
  StopChannel(state, false);
}
void BM_StopWhileASenderIsConnected(benchmark::State& state) {
  state.SetLabel("vs BM_StopWaitingThread/iterations:50");
  StopChannel(state, true);
}
BENCHMARK(BM_StopWaitingThread)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_StopWhileWaitingForASender)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_StopWhileASenderIsConnected)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
