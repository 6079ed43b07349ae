// A scripted DXP follower for the match tests. When this test program is
// started with ORVO_FAKE_DXP in its environment it listens on 127.0.0.1 at
// ORVO_FAKE_PORT, accepts one connection and answers game requests, always
// playing the first legal move, and ends a game the rules have ended on its
// turn with a GAMEEND of its own. With ORVO_FAKE_DXP=exit it exits at its
// ORVO_FAKE_AT-th move (counted per process); with "good" it never does;
// "slow" takes a moment to see that a game has ended on its turn, and
// notes a GAMEEND of the runner's that comes meanwhile. Each game request
// (its time and moves) and each such note go to the file ORVO_FAKE_LOG.
// It ends on a GAMEEND asking for no more games or when the runner closes
// the connection.
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "board/gen.h"
#include "board/pos.h"
#include "board/text.h"
#include "dxp/message.h"

namespace {

int accept_one(int port) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(server, 1) != 0)
        std::_Exit(4);
    const int fd = accept(server, nullptr, nullptr);
    if (fd < 0) std::_Exit(4);
    return fd;
}

void send_message(int fd, char type, const DXP_Message &m) {
    const std::string text = dxp_format(type, m) + '\0';
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) std::_Exit(0);
}

// The next NUL-terminated message; the process ends when the runner hangs up.
std::string receive_message(int fd, std::string &buffer) {
    for (;;) {
        const size_t nul = buffer.find('\0');
        if (nul != std::string::npos) {
            const std::string m = buffer.substr(0, nul);
            buffer.erase(0, nul + 1);
            return m;
        }
        char chunk[512];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) std::_Exit(0);
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Whether a message from the runner is waiting to be read.
bool message_waiting(int fd, const std::string &buffer) {
    char c;
    return !buffer.empty() || recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

[[noreturn]] void run_fake_dxp(const std::string &mode, int port, int at) {
    std::ofstream log(std::getenv("ORVO_FAKE_LOG") ? std::getenv("ORVO_FAKE_LOG") : "/dev/null", std::ios::app);
    init_board_tables();
    init_keys();
    const int fd = accept_one(port);
    Pos pos;
    pos.init_fen("W:W31-50:B1-20");
    int side = White, moves_sent = 0;
    bool in_game = false;
    std::string buffer;
    auto my_turn = [&] {
        if (!in_game || pos.turn != side) return;
        if (pos.is_over()) {
            DXP_Message end;
            end.reason = pos.can_move(side) ? '2' : '1';
            end.stop = '0';
            send_message(fd, DXP_Game_End, end);
            in_game = false;
            return;
        }
        if (mode == "exit" && ++moves_sent == at) std::_Exit(3);
        List list;
        gen_moves(list, pos);
        const Move mv = list.move(0);
        DXP_Message m;
        m.from = bit_to_square[move_from(mv)] + 1;
        m.to = bit_to_square[move_to(mv)] + 1;
        for (Bit c = move_captured(mv); c; c = remove_lowest(c))
            m.captured[m.captured_count++] = bit_to_square[lowest_bit(c)] + 1;
        send_message(fd, DXP_Move, m);
        pos.play(mv);
    };
    for (;;) {
        const DXP_Message in = dxp_parse(receive_message(fd, buffer));
        if (in.type == DXP_Game_Request) {
            side = in.colour == 'W' ? White : Black;
            log << "request time " << in.time << " moves " << in.moves << std::endl;
            pos.init(in.start == 'A' ? fen_read("W:W31-50:B1-20")
                                     : dxp_board_read(std::string(1, in.start_colour) + in.start_board));
            in_game = true;
            DXP_Message acc;
            acc.name = "Fake DXP";
            acc.code = '0';
            send_message(fd, DXP_Game_Accept, acc);
            my_turn();
        } else if (in.type == DXP_Move) {
            Bit captured = 0;
            for (int i = 0; i < in.captured_count; ++i)
                captured |= bit(square_to_bit[in.captured[i] - 1]);
            const Move mv = make_move(square_to_bit[in.from - 1], square_to_bit[in.to - 1], captured);
            List list;
            gen_moves(list, pos);
            if (!list.contains(mv)) std::_Exit(5);
            pos.play(mv);
            if (mode == "slow" && pos.turn == side && pos.is_over()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (message_waiting(fd, buffer)) log << "unexpected GAMEEND: the game was over on our move" << std::endl;
            }
            my_turn();
        } else if (in.type == DXP_Game_End) {
            if (in_game) {
                DXP_Message end;
                end.reason = '0';
                end.stop = in.stop;
                send_message(fd, DXP_Game_End, end);
                in_game = false;
            }
            if (in.stop == '1') std::_Exit(0);
        }
    }
}

// Runs before the test framework's main when the program is asked to be an engine.
const bool fake_dxp_started = [] {
    if (const char *mode = std::getenv("ORVO_FAKE_DXP")) {
        const char *port = std::getenv("ORVO_FAKE_PORT");
        const char *at = std::getenv("ORVO_FAKE_AT");
        run_fake_dxp(mode, port ? std::atoi(port) : 0, at ? std::atoi(at) : 1);
    }
    return false;
}();

} // namespace
