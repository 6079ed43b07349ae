// A TCP client connection carrying NUL-terminated messages (the DXP framing).
#pragma once

#include <string>

#include "process.h"

namespace match {

class Message_Socket {
  public:
    Message_Socket() = default;
    ~Message_Socket() { close(); }
    Message_Socket(const Message_Socket &) = delete;
    Message_Socket &operator=(const Message_Socket &) = delete;

    // Connects to a dotted IPv4 address, retrying refused connections until
    // `deadline` (a peer that is just starting may not listen yet).
    bool connect(const std::string &host, int port, Clock::time_point deadline, std::string &error);
    bool connected() const { return fd_ >= 0; }

    // Sends the text and its terminating NUL.
    bool send(const std::string &message);

    enum class Read { Message, Timeout, Closed, Overflow };
    // The next message (without its NUL), waiting until `deadline` at most.
    Read receive(std::string &message, Clock::time_point deadline);

    void close();

  private:
    int fd_ = -1;
    std::string buffer_; // bytes received but not yet returned
};

} // namespace match
