#include "channel/wire_decoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace belumira {

WireDecoder::WireDecoder(GlobalMemory& pictureMemory, PictureRoom* arriving)
    : m_pictureMemory(pictureMemory), m_arriving(arriving) {}

WireDecoder::~WireDecoder() { AbandonPicture(); }

void WireDecoder::StartConnection() {
  AbandonPicture();
  m_keyExpected = true;
  m_offset = wire::kStartOffset;
  m_key.fill(0);
}

void WireDecoder::AbandonPicture() {
  PictureBlock* unfinished = m_picture;
  ReleasePicture();
  ReleasePictureBlock(m_pictureMemory, unfinished);
  m_waitingSize = 0;
}

// The picture is no longer ours to hold (queued or released): its room goes.
void WireDecoder::ReleasePicture() {
  if (m_picture != nullptr && m_arriving != nullptr) m_arriving->Give(m_picture->size);
  m_picture = nullptr;
  m_received = 0;
}

std::uint8_t* WireDecoder::ReadBuffer() { return m_picture ? m_picture->data + m_received : m_buffer; }

std::size_t WireDecoder::ReadSize() const { return m_picture ? m_picture->size - m_received : wire::kReceiveBuffer; }

WireDecoder::Result WireDecoder::Received(std::size_t n) {
  Result result;
  if (m_waitingSize != 0) {
    // Picture data read before its room was there: it cannot be taken in,
    // and it cannot be told from scrambled messages either.
    AbandonPicture();
    result.endConnection = true;
    return result;
  }
  if (m_picture != nullptr) {
    if (n > ReadSize()) {  // a reader that overran the buffer we gave it
      AbandonPicture();
      result.endConnection = true;
      return result;
    }
    m_received += static_cast<std::uint32_t>(n);
    if (m_received == m_picture->size) {
      result.record = new (std::nothrow) QueuedMessage{kKindShowPicture, m_picture, 0};
      result.queue = PictureQueue;
      PictureBlock* done = m_picture;
      ReleasePicture();
      if (result.record == nullptr) {
        result.fault = Fault::PictureNoMemory;
        result.value = done->size;
        ReleasePictureBlock(m_pictureMemory, done);
      }
    }
    return result;
  }
  if (n == 0) {
    result.fault = Fault::EmptyMessage;
    return result;
  }
  if (n >= wire::kReceiveBuffer) {
    result.fault = Fault::MessageTooLong;
    result.value = static_cast<std::uint32_t>(n);
    return result;
  }
  if (m_keyExpected) {
    if (n != wire::kKeyBlockSize) {
      result.endConnection = true;
      result.fault = Fault::NotAKeyBlock;
      result.value = static_cast<std::uint32_t>(n);
      return result;
    }
    std::memcpy(m_key.data(), m_buffer, wire::kKeyBlockSize);
    m_keyExpected = false;
    return result;
  }
  return HandleMessage(n);
}

WireDecoder::Result WireDecoder::HandleMessage(std::size_t n) {
  const std::uint8_t last = m_buffer[n - 1];
  wire::Scramble(m_key, m_offset, m_buffer, n);
  m_buffer[n] = 0;
  m_offset = wire::NextOffset(last);

  Result result;
  switch (m_buffer[0]) {
    case wire::TextMessage:
      return TextRecord(n, kKindShowText, 0);
    case wire::DeleteTextMessage:
      return TextRecord(n, kKindDeleteText, 1);
    case wire::AttachMessage: {
      if (n < 5) {
        result.fault = Fault::ShortBody;
        result.value = static_cast<std::uint32_t>(n);
        return result;
      }
      void* handle = std::malloc(4);
      if (handle == nullptr) return result;
      std::memcpy(handle, m_buffer + 1, 4);
      result.record = new (std::nothrow) QueuedMessage{kKindAttach, handle, 0};
      if (result.record == nullptr) std::free(handle);
      result.queue = ControlQueue;
      return result;
    }
    case wire::DetachMessage:
      result.record = new (std::nothrow) QueuedMessage{kKindDetach, nullptr, 0};
      result.queue = ControlQueue;
      return result;
    case wire::ClearTextMessage:
      result.record = new (std::nothrow) QueuedMessage{kKindClearText, nullptr, 1};
      result.queue = TextQueue;
      return result;
    case wire::PictureMessage:
      return PictureHeader(n);
    default:
      // Dropped; the window has moved on all the same.
      result.fault = Fault::UnknownType;
      result.value = m_buffer[0];
      return result;
  }
}

WireDecoder::Result WireDecoder::TextRecord(std::size_t n, std::int32_t kind, std::uint8_t priority) {
  Result result;
  result.queue = TextQueue;
  // The text ends at the first zero byte or at the end of the message.
  const std::uint8_t* text = m_buffer + 1;
  const std::size_t length = std::strlen(reinterpret_cast<const char*>(text));
  // n + 1 code units: the conversion writes at most one per byte (n - 1) plus
  // the terminator.
  auto* units = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
  if (units == nullptr) {
    result.fault = Fault::TextNoMemory;
    result.value = static_cast<std::uint32_t>(n);
    return result;
  }
  units[wire::Utf8ToUtf16(text, length, units)] = 0;
  result.record = new (std::nothrow) QueuedMessage{kind, units, priority};
  if (result.record == nullptr) std::free(units);
  return result;
}

WireDecoder::Result WireDecoder::PictureHeader(std::size_t n) {
  Result result;
  if (n < 13) {
    result.fault = Fault::ShortBody;
    result.value = static_cast<std::uint32_t>(n);
    return result;
  }
  const std::uint32_t width = wire::ReadLE32(m_buffer + 1);
  const std::uint32_t height = wire::ReadLE32(m_buffer + 5);
  const std::uint32_t size = wire::ReadLE32(m_buffer + 9);
  if (size == 0) return result;  // nothing to show, and no data follows
  // Past this point the sender's data messages follow in the clear; if we
  // cannot take them we cannot tell them from scrambled messages either, so
  // the connection has to end.
  result.value = size;
  if (size > kMaxPictureBytesOnWire) {
    result.fault = Fault::PictureTooLarge;
    result.endConnection = true;
    return result;
  }
  return StartPicture(width, height, size);
}

WireDecoder::Result WireDecoder::RetryWaitingPicture() {
  if (m_waitingSize == 0) return Result{};
  return StartPicture(m_waitingWidth, m_waitingHeight, m_waitingSize);
}

WireDecoder::Result WireDecoder::StartPicture(std::uint32_t width, std::uint32_t height, std::uint32_t size) {
  Result result;
  result.value = size;
  m_waitingSize = 0;
  if (m_arriving != nullptr && !m_arriving->TryTake(size)) {
    m_waitingSize = size;
    m_waitingWidth = width;
    m_waitingHeight = height;
    result.fault = Fault::PictureWaitsForRoom;
    return result;
  }
  PictureBlock* block = NewPictureBlock(m_pictureMemory);
  if (block != nullptr) block->data = static_cast<std::uint8_t*>(std::malloc(size));
  if (block == nullptr || block->data == nullptr) {
    ReleasePictureBlock(m_pictureMemory, block);
    if (m_arriving != nullptr) m_arriving->Give(size);
    result.fault = Fault::PictureNoMemory;
    result.endConnection = true;
    return result;
  }
  block->width = width;
  block->height = height;
  block->size = size;
  m_picture = block;
  m_received = 0;
  result.value = 0;
  return result;
}

}  // namespace belumira
