/*
 * Holds the single socket of a match and moves NUL-terminated messages over it. dxp_connect must
 * come first: until then the stream has descriptor -1. After that, dxp_receive and dxp_send block
 * until a whole message has passed, while dxp_peer_gone only looks. Errors are not returned to the
 * caller but end the process here.
 */
#include "dxp/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "base/settings.h"

namespace {

// Writes "operation: <system error text>" and ends the process.
[[noreturn]] void fail(const char* operation) {
  // perror reads errno, so this has to be called straight after the failing call.
  std::perror(operation);
  std::exit(1);
}

DXP_Stream connection;
int listener = -1;  // kept open, unused, once a connection is accepted

}  // namespace

std::string DXP_Stream::receive() {
  for (;;) {
    // Buffered bytes are searched before reading more, since one recv may bring several messages.
    // With "C1", NUL, "C2", NUL, "M" in the buffer, count_ is 7; the first call returns "C1" and
    // moves the other 4 bytes to the front.
    if (void* nul = std::memchr(buffer_, '\0', count_)) {
      int length = int(static_cast<char*>(nul) - buffer_);
      std::string message(buffer_, length);
      count_ -= length + 1;
      std::memmove(buffer_, buffer_ + length + 1, count_);
      return message;
    }
    // Must come before recv: asked for 0 bytes it would return 0, which is taken below for a
    // closed connection.
    if (count_ == Buffer_Size) {
      std::cerr << "socket buffer overflow" << std::endl;
      std::exit(1);
    }
    ssize_t n = ::recv(fd_, buffer_ + count_, Buffer_Size - count_, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("recv");
    }
    if (n == 0) dxp_end_closed();
    count_ += int(n);
  }
}

void DXP_Stream::send(const std::string& message) {
  const char* data = message.c_str();
  std::size_t left = message.size() + 1;  // with the terminating NUL
  // send may accept only part of the data, so the loop goes on from the first unsent byte.
  while (left > 0) {
    // No SIGPIPE: a peer that has gone away is reported like any failed send.
    ssize_t n = ::send(fd_, data, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("send");
    }
    data += n;
    left -= std::size_t(n);
  }
}

void dxp_connect() {
  if (connection.fd() >= 0) ::close(connection.fd());
  if (listener >= 0) ::close(listener);
  listener = -1;

  int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) fail("socket");

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(std::uint16_t(settings::dxp_port & 0xFFFF));
  // The server listens on dxp-host too: the loopback address unless the
  // settings open it to the network (0.0.0.0 for every local address).
  if (::inet_pton(AF_INET, settings::dxp_host.c_str(), &address.sin_addr) != 1) {
    std::cerr << "bad dxp-host address \"" << settings::dxp_host << "\"" << std::endl;
    std::exit(1);
  }

  if (settings::dxp_server) {
    // SO_REUSEADDR lets bind succeed while an earlier connection on the port is still in
    // TIME_WAIT, as after a quick restart.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) fail("bind");
    if (::listen(fd, 1) < 0) fail("listen");
    std::cout << "waiting for a connection" << std::endl;
    int peer;
    do peer = ::accept(fd, nullptr, nullptr);
    while (peer < 0 && errno == EINTR);
    if (peer < 0) fail("accept");
    listener = fd;
    fd = peer;
  } else if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    fail("connect");
  }
  std::cout << "connection established" << std::endl << std::endl;
  // Assigning a new stream also empties the receive buffer, so no bytes of a former connection
  // remain.
  connection = DXP_Stream(fd);
}

std::string dxp_receive() { return connection.receive(); }

// The zero timeout makes poll return at once. Unread messages do not count as gone, as POLLIN is
// not watched, and neither does a failed poll.
bool dxp_peer_gone() {
  pollfd watch{connection.fd(), POLLRDHUP, 0};
  return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void dxp_end_closed() {
  std::cerr << "connection closed" << std::endl;
  std::exit(0);
}

void dxp_send(const std::string& message) { connection.send(message); }
