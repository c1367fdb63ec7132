#pragma once
// Builds an SMSTicker on recording fakes and reads back its log.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "fakes/fake_global_memory.h"
#include "fakes/fake_graphics_device.h"
#include "fakes/fake_pipe_server.h"
#include "fakes/fake_tick_source.h"
#include "plugin/process_state.h"
#include "plugin/sms_ticker.h"
#include "support/temp_path.h"

namespace belumira {

namespace plugintest {

using testsupport::UniqueTempPath;

// The process state as at load, for each test's plug-in object.
struct ProcessStateReset {
  ProcessStateReset() { ResetProcessState(); }
};

struct Rig {
  ProcessStateReset reset;                      // first, before anything is made
  fakes::FakeGraphicsDevice* device = nullptr;  // owned by the plug-in once wrapped
  fakes::FakeTickSource* ticks = nullptr;       // owned by the plug-in's clock
  bool deviceDestroyed = false;
  bool viewportFails = false;
  bool spriteFails = false;
  int bitmapLoads = 0;
  std::string logPath;
  // Adjusts each fake device as it is made (failures, sizes).
  std::function<void(fakes::FakeGraphicsDevice&)> wrapHook;
  // The channel's pipe and picture allocator.
  std::shared_ptr<fakes::FakePipeScript> pipes = std::make_shared<fakes::FakePipeScript>();
  fakes::FakeGlobalMemory pictureMemory;

  PluginPlatform Platform() {
    PluginPlatform p;
    p.wrapDevice = [this](HostDevice*) {
      auto d = std::make_unique<fakes::FakeGraphicsDevice>();
      d->viewportFails = viewportFails;
      d->spriteFails = spriteFails;
      d->destroyed = &deviceDestroyed;
      deviceDestroyed = false;
      device = d.get();
      if (wrapHook) wrapHook(*d);
      return std::unique_ptr<gfx::GraphicsDevice>(std::move(d));
    };
    p.makeTickSource = [this] {
      auto t = std::make_unique<fakes::FakeTickSource>();
      ticks = t.get();
      return std::unique_ptr<TickSource>(std::move(t));
    };
    p.loadPluginBitmap = [this] {
      ++bitmapLoads;
      return reinterpret_cast<HostBitmap>(0x1234);
    };
    p.screenPixelsPerInchY = [] { return 96; };
    p.makePipeServer = [this] { return std::make_unique<fakes::FakePipeServer>(pipes); };
    p.pictureMemory = &pictureMemory;
    return p;
  }

  // A fresh file of this test's own: the log appends when reopened in a
  // process, and other checkouts may run the same tests in the same folder.
  void OpenLog(const std::string& name) {
    LogClose();
    logPath = UniqueTempPath(name);
    LogOpenPath(logPath.c_str());
  }

  // The messages of the log, without time and line number.
  std::vector<std::string> LogMessages() const {
    std::ifstream in(logPath);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
      const auto comma = line.find("), ");
      std::string message = comma == std::string::npos ? line : line.substr(comma + 3);
      // The pipe thread's handle differs from run to run.
      const std::string thread = "Destroying comunication channel thread";
      if (message.rfind(thread, 0) == 0) message = thread;
      out.push_back(message);
    }
    return out;
  }
};

}  // namespace plugintest

}  // namespace belumira
