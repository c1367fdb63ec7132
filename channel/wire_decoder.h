#pragma once
// The receiving side of the wire format for one connection at a time: bytes
// in, queue records out, the window offset carried from message to message.
// No I/O: the caller reads the pipe into ReadBuffer() (at most ReadSize()
// bytes) and reports the count to Received().
#include <cstddef>
#include <cstdint>

#include "channel/global_memory.h"
#include "channel/picture_block.h"
#include "channel/picture_room.h"
#include "channel/queued_message.h"
#include "channel/wire_format.h"

namespace belumira {

class WireDecoder {
 public:
  enum class Fault {
    None,
    NotAKeyBlock,         // first message not 256 bytes: value = its length
    ShortBody,            // attach or picture message too short: value = its length
    PictureTooLarge,      // value = the size asked for
    PictureNoMemory,      // value = the size asked for
    TextNoMemory,         // value = the message length
    EmptyMessage,         // a 0-byte message, dropped
    MessageTooLong,       // 512 bytes or more, dropped: value = its length
    UnknownType,          // dropped: value = the type byte
    PictureWaitsForRoom,  // no room among the pictures arriving yet: value = the size;
                          // RetryWaitingPicture() until it fits, or end the connection
  };
  struct Result {
    // A record for queue `queue`, owned by the caller (push it or release it).
    QueuedMessage* record = nullptr;
    int queue = TextQueue;
    // The connection must end: the stream can no longer be trusted.
    bool endConnection = false;
    Fault fault = Fault::None;
    std::uint32_t value = 0;
  };

  // `arriving`, when given, is shared with the other connections' decoders:
  // a picture's data is only taken in while its bytes fit there.
  explicit WireDecoder(GlobalMemory& pictureMemory, PictureRoom* arriving = nullptr);
  WireDecoder(const WireDecoder&) = delete;
  WireDecoder& operator=(const WireDecoder&) = delete;
  ~WireDecoder();

  // A new connection: key block expected, window at the start offset, any
  // unfinished picture dropped.
  void StartConnection();
  // Drops an unfinished picture (its data stopped coming).
  void AbandonPicture();

  bool KeyExpected() const { return m_keyExpected; }
  bool InPictureData() const { return m_picture != nullptr; }
  std::uint32_t PictureReceived() const { return m_received; }
  bool WaitingForRoom() const { return m_waitingSize != 0; }
  std::uint32_t WaitingPictureSize() const { return m_waitingSize; }
  // Tries the waiting picture header again: fault None once its data can
  // come, PictureWaitsForRoom while it still does not fit, or the header's
  // own faults (no memory).
  Result RetryWaitingPicture();
  int Offset() const { return m_offset; }

  // Where the next read goes, and how many bytes it may ask for: the message
  // buffer and 512, or the picture's data and the bytes still missing.
  std::uint8_t* ReadBuffer();
  std::size_t ReadSize() const;
  // `n` bytes were read into ReadBuffer().
  Result Received(std::size_t n);

 private:
  Result HandleMessage(std::size_t n);
  Result TextRecord(std::size_t n, std::int32_t kind, std::uint8_t priority);
  Result PictureHeader(std::size_t n);
  Result StartPicture(std::uint32_t width, std::uint32_t height, std::uint32_t size);
  void ReleasePicture();

  GlobalMemory& m_pictureMemory;
  std::uint8_t m_buffer[wire::kReceiveBuffer + 1] = {};  // + the terminator after a message
  wire::KeyBlock m_key = {};
  bool m_keyExpected = true;
  int m_offset = wire::kStartOffset;
  PictureRoom* m_arriving;
  PictureBlock* m_picture = nullptr;  // data still arriving (its size taken in m_arriving)
  std::uint32_t m_received = 0;
  // A picture header waiting for room: its size (0: none) and wanted size.
  std::uint32_t m_waitingSize = 0;
  std::uint32_t m_waitingWidth = 0;
  std::uint32_t m_waitingHeight = 0;
};

}  // namespace belumira
