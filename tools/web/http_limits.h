#pragma once
// Every cap and time-out of the web sender's HTTP side, in one place so the
// README's table and the code cannot drift apart. The reasons are in the
// README ("What the server holds").
#include <cstddef>

#include "base/limits.h"

namespace belumira {

struct HttpLimits {
  // The head: request line and header lines. Browsers send 0.5-2 KiB.
  std::size_t maxHeadBytes = 16 * 1024;
  std::size_t maxLineBytes = 8 * 1024;
  std::size_t maxHeaderLines = 64;
  // Bodies, before they are buffered: every request but a picture upload
  // with the operator's token gets maxBody.
  std::size_t maxBody = 16 * 1024;
  std::size_t maxPicture = kMaxPictureBytesOnWire;  // the pipe's own limit
  // At most this many pictures are read into memory at once; a further
  // upload is answered 503 before its body is read.
  std::size_t maxPictureUploads = 2;
  // Connections: per client address and in all. Over a cap, the oldest
  // connection that waits for its client is dropped to make room.
  std::size_t maxPerAddress = 64;
  std::size_t maxConnections = 512;
  // Time-outs, in milliseconds.
  int idleMs = 5000;    // a connection with no request under way
  int headMs = 10000;   // from a request's first byte to the end of its head
  int bodyMs = 10000;   // for the body, plus the time at minBytesPerSecond
  int writeMs = 10000;  // for an answer, plus the time at minBytesPerSecond
  std::size_t minBytesPerSecond = 256 * 1024;
  // After a refused request: reading and dropping what the client still
  // sends, so it reads the answer instead of a reset, for this long or
  // this many bytes.
  int lingerMs = 2000;
  std::size_t lingerBytes = 64 * 1024;
  // Threads that run the handlers; they never wait for a client.
  std::size_t workers = 16;
};

}  // namespace belumira
