/*
 * Keeps one TCP connection and cuts its byte stream into messages at each NUL. connect works on a
 * non-blocking socket to respect its deadline, then switches it to blocking for send and receive.
 * receive collects bytes in buffer_ until a full message is there, so message limits need not
 * match those of the network reads.
 */
#include "socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace match {

namespace {

// Longest message accepted before the peer is taken to be broken; DXP
// messages are far shorter.
constexpr size_t Max_Message = 4096;

// Time left for poll: 0 once less than a millisecond remains, and at most 1000000 so that it fits
// an int. Callers loop for longer waits.
int millis_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000000));
}

} // namespace

bool Message_Socket::connect(const std::string &host, int port, Clock::time_point deadline,
                             std::string &error) {
    close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = "not a dotted IPv4 address: " + host;
        return false;
    }
    // Each attempt opens a new socket, as a failed one is closed rather than reused.
    for (;;) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        int r = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        int err = r == 0 ? 0 : errno;
        // The connection is still being made. Writability only says that the attempt has ended, so
        // SO_ERROR is read for its outcome; a poll that times out or fails counts as ETIMEDOUT.
        if (err == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            r = poll(&p, 1, millis_until(deadline));
            socklen_t len = sizeof err;
            if (r <= 0)
                err = ETIMEDOUT;
            else
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        }
        if (err == 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            fd_ = fd;
            buffer_.clear();
            return true;
        }
        ::close(fd);
        // Only refusal and timeout are tried again, after a 50 ms pause; other errors end the call
        // at once, even with time left.
        if (Clock::now() >= deadline || (err != ECONNREFUSED && err != ETIMEDOUT)) {
            error = "connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(err);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool Message_Socket::send(const std::string &message) {
    if (fd_ < 0) return false;
    const std::string data = message + '\0';
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A buffered message is returned before the deadline or the connection is looked at. If "A\0B"
// arrives, this call gives "A" and "B" waits for its NUL.
Message_Socket::Read Message_Socket::receive(std::string &message, Clock::time_point deadline) {
    for (;;) {
        const size_t nul = buffer_.find('\0');
        if (nul != std::string::npos) {
            message = buffer_.substr(0, nul);
            buffer_.erase(0, nul + 1);
            return Read::Message;
        }
        // Reached only when no NUL is buffered, so it measures one unfinished message. The bytes
        // are kept, and a repeated call reports Overflow again.
        if (buffer_.size() > Max_Message) return Read::Overflow;
        if (fd_ < 0) return Read::Closed;
        const int wait = millis_until(deadline);
        if (wait == 0) return Read::Timeout;
        pollfd p{fd_, POLLIN, 0};
        const int r = poll(&p, 1, wait);
        if (r <= 0) continue;
        char chunk[1024];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close();
            return Read::Closed;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

// Leaves buffer_ alone, so complete messages already received can still be read; connect clears
// it.
void Message_Socket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace match
