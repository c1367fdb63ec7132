#pragma once
// The platform services of the layer frames and their rotators. Empty
// services are allowed: a frame without them never loads a picture (the
// camera and movie frames need none).
#include <functional>
#include <memory>

#include "layers/error_box.h"
#include "layers/picture_decoder.h"
#include "layers/picture_files.h"

namespace belumira {

struct LayerPlatform {
  std::shared_ptr<PictureFiles> files;
  std::shared_ptr<PictureDecoder> decoder;
  std::shared_ptr<ErrorBox> errorBox;
  // Keeps our code loaded for the rest of the process: a picture load left
  // running by a release still runs it after the plug-in object is gone.
  std::function<void()> pinCode;
};

}  // namespace belumira
