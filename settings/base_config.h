#pragma once
// The adapters between one section of a template file and the live objects:
// BackgroundConfig ("Background", the image layer and its rotator), BoxConfig
// ("Box", the ticker) and CaptureConfig ("Capture", the camera layer and the
// layer order). They hold no data: one of each is made for a single save or
// load.
//
// Threads: a save reads the live settings and a load writes them through
// their setters and atomics, on the thread that runs it; the drawing thread
// reads them meanwhile (a frame may show a group half applied).
#include <atomic>
#include <cstdint>

#include "layers/capture_frame.h"
#include "layers/image_frame.h"
#include "settings/camera_operations.h"
#include "settings/dom.h"
#include "ticker/ticker.h"

namespace belumira {

// The live objects a template reaches.
struct TemplateTargets {
  ImageFrame* imageFrame = nullptr;
  Ticker* ticker = nullptr;
  CaptureFrame* cameraFrame = nullptr;
  std::atomic<std::int32_t>* invZOrder = nullptr;
  CameraOperations* camera = nullptr;  // null: no device can be selected
};

// Whether a load may wait for the rotator to reload its pictures with a new
// colour key. Never on the drawing thread: its reapply must not block.
enum class ColorKeyWait { Allowed, Never };

class BaseConfig {
 public:
  // Applies the section's values to the live object; returns 0.
  virtual std::int32_t Load(const DomElement& section, const TemplateTargets& targets, ColorKeyWait wait) = 0;
  // Appends one child element per key, in the file's order; returns 0.
  virtual std::int32_t Save(DomDocument& document, DomElement& section, const TemplateTargets& targets) = 0;

 protected:
  ~BaseConfig() = default;
};

class BackgroundConfig final : public BaseConfig {
 public:
  std::int32_t Load(const DomElement& section, const TemplateTargets& targets, ColorKeyWait wait) override;
  std::int32_t Save(DomDocument& document, DomElement& section, const TemplateTargets& targets) override;
};

class BoxConfig final : public BaseConfig {
 public:
  std::int32_t Load(const DomElement& section, const TemplateTargets& targets, ColorKeyWait wait) override;
  std::int32_t Save(DomDocument& document, DomElement& section, const TemplateTargets& targets) override;
};

class CaptureConfig final : public BaseConfig {
 public:
  std::int32_t Load(const DomElement& section, const TemplateTargets& targets, ColorKeyWait wait) override;
  std::int32_t Save(DomDocument& document, DomElement& section, const TemplateTargets& targets) override;
};

}  // namespace belumira
