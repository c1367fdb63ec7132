#pragma once
// The Windows services of the layer frames (Windows builds only).
#include <memory>

#include "layers/layer_platform.h"

namespace belumira {

std::shared_ptr<PictureFiles> MakeWin32PictureFiles();
std::shared_ptr<PictureDecoder> MakeGdiplusPictureDecoder();
std::shared_ptr<ErrorBox> MakeWin32ErrorBox();
LayerPlatform MakeWin32LayerPlatform();

}  // namespace belumira
