// The one TCP connection of DXP play, as client or one-shot server, carrying
// NUL-terminated messages. Every failure ends the process.
#pragma once

#include <string>

// Frames NUL-terminated messages over a connected stream socket. Receiving
// keeps at most 256 bytes: a message and its NUL must fit in them.
class DXP_Stream {
 public:
  static constexpr int Buffer_Size = 256;

  explicit DXP_Stream(int fd = -1) : fd_(fd) {}
  int fd() const { return fd_; }

  // The next message without its NUL, blocking until it is complete. A full
  // buffer without NUL ends the process ("socket buffer overflow", code 1);
  // the peer closing ends it with "connection closed" and code 0.
  std::string receive();
  // Sends the message and one NUL; a failed send ends the process (code 1).
  void send(const std::string& message);

 private:
  int fd_;
  char buffer_[Buffer_Size] = {};
  int count_ = 0;
};

// Connects to dxp-host:dxp-port, or with dxp-server on listens there and
// accepts one connection. Prints "connection established" once connected.
void dxp_connect();
// The next message of the connection.
std::string dxp_receive();
// True once the peer has closed the connection or it has failed; does not wait.
bool dxp_peer_gone();
// Ends the process as a closed connection does: "connection closed", exit code 0.
[[noreturn]] void dxp_end_closed();
// Sends one message over the connection.
void dxp_send(const std::string& message);
