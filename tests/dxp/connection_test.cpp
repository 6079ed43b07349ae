/*
 * Checks the message stream and the connection set-up of the DXP layer from both ends of real
 * sockets. The stream tests put a DXP_Stream on one end of a socket pair and write raw bytes, or
 * read through a second stream, on the other. The connect tests store role and port in the global
 * settings first, because dxp_connect takes no arguments, then talk through dxp_send and
 * dxp_receive, which use the connection it made. Fatal paths run as death tests, so the exit
 * happens in a child process and the test itself goes on.
 */
#include "dxp/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/settings.h"
#include "dxp/peer.h"

namespace {

// Both ends of a local stream socket pair; the test writes on `peer`.
struct Pair {
  int ends[2] = {-1, -1};
  Pair() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // No test may wait for ever on a read.
    timeval limit{10, 0};
    ::setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~Pair() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
  int engine() const { return ends[0]; }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void close_peer() {
    ::close(ends[1]);
    // Marks the end as closed, so the destructor does not close a descriptor number that may since
    // have been reused.
    ends[1] = -1;
  }
};

using namespace std::string_literals;
using dxp_test::free_port;

TEST(DXPStream, MessagesAreFramedByNul) {
  Pair pair;
  DXP_Stream stream(pair.engine());
  // Two messages and an empty one in one write, then the peer goes away: all
  // three come out of the buffer without another receive.
  pair.write("K0\0E10\0\0"s);
  pair.close_peer();
  EXPECT_EQ(stream.receive(), "K0");
  EXPECT_EQ(stream.receive(), "E10");
  EXPECT_EQ(stream.receive(), "");
  // With the three messages used up, the next read meets end of stream, which counts as a normal
  // exit, code 0.
  EXPECT_EXIT(stream.receive(), ::testing::ExitedWithCode(0), "connection closed");
}

TEST(DXPStream, SplitMessagesAreAssembled) {
  Pair pair;
  DXP_Stream stream(pair.engine());
  pair.write("M00123");
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The first NUL completes "M00123" + "22800"; the "Chel" behind it must be kept until "lo"
    // arrives.
    pair.write("22800\0Chel"s);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pair.write("lo\0"s);
  });
  EXPECT_EQ(stream.receive(), "M0012322800");
  EXPECT_EQ(stream.receive(), "Chello");
  late.join();
}

TEST(DXPStream, BufferHoldsAMessageOf255BytesAndNoMore) {
  Pair pair;
  DXP_Stream stream(pair.engine());
  // 1 + 254 = 255 bytes, and the NUL makes 256.
  const std::string longest = "C" + std::string(254, 'x');
  pair.write(longest + '\0');
  EXPECT_EQ(stream.receive(), longest);
  // 256 bytes with no NUL among them.
  pair.write("C" + std::string(255, 'y'));
  EXPECT_EXIT(stream.receive(), ::testing::ExitedWithCode(1), "socket buffer overflow");
}

TEST(DXPStream, SendAppendsOneNul) {
  Pair pair;
  DXP_Stream stream(pair.engine());
  DXP_Stream other(pair.ends[1]);
  stream.send("E21");
  stream.send("");
  EXPECT_EQ(other.receive(), "E21");
  EXPECT_EQ(other.receive(), "");
}

void use_settings(bool server, int port) {
  settings::init();
  settings::set("dxp-server", server ? "true" : "false");
  settings::set("dxp-port", std::to_string(port));
  settings::update();
}

TEST(DXPConnect, ServerAcceptsOnePeerOnTheLoopback) {
  const int port = free_port();
  use_settings(true, port);
  // Written by the client thread, so it is read only after the join.
  int peer = -1;
  std::thread client([&] { peer = dxp_test::connect_within(port, 10000); });
  ::alarm(60);  // the accept below waits for ever if the client never comes
  ::testing::internal::CaptureStdout();
  dxp_connect();
  ::alarm(0);
  client.join();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "waiting for a connection\nconnection established\n\n");
  ASSERT_GE(peer, 0);
  DXP_Stream other(peer);
  dxp_send("Chello");
  EXPECT_EQ(other.receive(), "Chello");
  other.send("K0");
  EXPECT_EQ(dxp_receive(), "K0");
  ::close(peer);
}

TEST(DXPConnect, ClientConnectsToTheConfiguredPort) {
  int port = 0;
  int server = dxp_test::listen_loopback(port);
  ASSERT_GE(server, 0);
  use_settings(false, port);

  ::testing::internal::CaptureStdout();
  // One thread is enough here: the kernel completes the connection from the listen queue before
  // accept is called.
  dxp_connect();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "connection established\n\n");
  int peer = ::accept(server, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  DXP_Stream other(peer);
  dxp_send("E01");
  EXPECT_EQ(other.receive(), "E01");
  ::close(peer);
  ::close(server);
}

TEST(DXPConnect, FailuresAreReportedAndFatal) {
  // Nobody listens on a port just found free.
  use_settings(false, free_port());
  EXPECT_EXIT(dxp_connect(), ::testing::ExitedWithCode(1), "^connect: ");
  settings::set("dxp-host", "localhost");  // a name, not a dotted address
  settings::update();
  EXPECT_EXIT(dxp_connect(), ::testing::ExitedWithCode(1), "bad dxp-host address");
}

}  // namespace
