// An engine reached over DXP, the runner acting as the initiator on behalf
// of the other engine: GAMEREQ for every game (the standard start 'A' or the
// opening's board 'B'), MOVE messages both ways, GAMEEND at the end. The
// runner keeps the real clock; the engine is told the game time in the
// whole minutes DXP allows (see game_minutes). With cmd= the runner starts
// the engine itself (and restarts it after a failure); otherwise it must
// already listen.
#include <algorithm>
#include <cmath>

#include "board/text.h"
#include "dxp/message.h"
#include "engine.h"
#include "socket.h"

namespace match {

namespace {

constexpr double End_Wait = 10.0; // seconds to wait for the peer's GAMEEND

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Minutes a DXP GAMEREQ states for its `moves` moves. DXP knows no
// increment, so the engine is offered what the runner's clock guarantees at
// the same rate over those moves, rounded down to whole minutes (at least
// one): an engine that spreads it evenly stays within the real clock.
int game_minutes(const Time_Control &tc, int moves) {
    const double total = tc.fixed()     ? tc.movetime * moves
                         : tc.moves > 0 ? tc.base * moves / tc.moves + tc.inc * moves
                                        : tc.base + tc.inc * moves;
    return static_cast<int>(std::clamp(std::floor(total / 60.0), 1.0, 999.0));
}

std::string with_port(std::string text, int port) {
    const std::string key = "{port}", value = std::to_string(port);
    for (size_t p; (p = text.find(key)) != std::string::npos;)
        text.replace(p, key.size(), value);
    return text;
}

class Dxp_Engine : public Engine {
  public:
    Dxp_Engine(const Engine_Spec &spec, int slot) : spec_(spec), port_(spec.port + slot) {
        spec_.cmd = with_port(spec_.cmd, port_);
        spec_.dir = with_port(spec_.dir, port_);
    }
    ~Dxp_Engine() override { shutdown(); }

    bool new_game(const Game_Setup &setup, Clock::time_point deadline, std::string &error) override {
        if (!connect(deadline, error)) return false;
        DXP_Message req{};
        req.type = 'R';
        req.version = 1;
        req.name = setup.opponent.substr(0, 32);
        req.colour = setup.side == 0 ? 'W' : 'Z';
        req.time = game_minutes(setup.tc, setup.announced_moves);
        req.moves = std::min(setup.announced_moves, 999);
        if (setup.start->is_standard_start())
            req.start = 'A';
        else {
            const std::string board = setup.start->dxp_string();
            req.start = 'B';
            req.start_colour = board[0];
            req.start_board = board.substr(1);
        }
        if (!send('R', req)) {
            error = "connection lost sending GAMEREQ";
            return false;
        }
        for (;;) {
            DXP_Message m;
            std::string text;
            const auto got = receive(m, text, deadline);
            if (got != Got::Message) {
                error = got == Got::Timeout ? "no GAMEACC in time"
                                            : "connection lost waiting for GAMEACC (" + text + ")";
                return false;
            }
            if (m.type == 'A') {
                if (m.code != '0') {
                    error = std::string("game declined (GAMEACC code ") + m.code + ")";
                    return false;
                }
                in_game_ = true;
                to_move_ = setup.start->turn() == setup.side;
                return true;
            }
            // Chat and the end of an earlier game are of no concern here.
        }
    }

    Turn_Reply think(const Game_Board &board, const Turn_Clock &, Clock::time_point deadline) override {
        Turn_Reply r;
        for (;;) {
            DXP_Message m;
            std::string text;
            switch (receive(m, text, deadline)) {
            case Got::Timeout:
                r.kind = Turn_Reply::Kind::Timeout;
                return r;
            case Got::Closed:
                r.kind = Turn_Reply::Kind::Crashed;
                return r;
            case Got::Bad:
                r.kind = Turn_Reply::Kind::Protocol;
                r.text = text;
                return r;
            case Got::Message:
                break;
            }
            switch (m.type) {
            case 'M': {
                const std::vector<int> captured(m.captured, m.captured + m.captured_count);
                r.text = text;
                r.kind = reply_kind(board.from_squares(m.from, m.to, captured, r.move));
                return r;
            }
            case 'E':
                peer_sent_end_ = true;
                r.kind = m.reason == '1' ? Turn_Reply::Kind::Resigned : Turn_Reply::Kind::Ended;
                r.text = std::string("GAMEEND reason ") + m.reason;
                return r;
            case 'B': {
                DXP_Message refuse{};
                refuse.type = 'K';
                refuse.code = '1'; // take-backs are not part of a match
                send('K', refuse);
                break;
            }
            case 'R':
                r.kind = Turn_Reply::Kind::Protocol;
                r.text = "GAMEREQ from the follower";
                return r;
            default:
                break; // chat and stray acceptances
            }
        }
    }

    void move_played(const Game_Board &, uint64_t move, double used, bool own) override {
        to_move_ = !own;
        if (own) return;
        DXP_Message m{};
        m.type = 'M';
        m.move_time = std::min(used, 9999.0);
        std::vector<int> captured;
        Game_Board::to_squares(move, m.from, m.to, captured);
        m.captured_count = static_cast<int>(captured.size());
        for (size_t i = 0; i < captured.size(); ++i)
            m.captured[i] = captured[i];
        send('M', m); // a lost connection shows at the engine's next turn
    }

    void game_over(int result, Ending ending) override {
        if (!in_game_) return;
        in_game_ = false;
        // A game the rules ended on the engine's turn is the engine's to end:
        // it is the side to move and sends its GAMEEND first; the runner's
        // answers it. Should it move instead (it does not know the rule),
        // the runner ends the game as for any other ending.
        if (ending == Ending::Rule && to_move_ && !peer_sent_end_) peer_sent_end_ = await_end();
        DXP_Message end{};
        end.type = 'E';
        end.reason = result > 0 ? '1' : result < 0 ? '3' : '2'; // from the sender's (opponent's) view
        end.stop = '0';
        if (!send('E', end)) {
            reset();
            return;
        }
        if (peer_sent_end_) {
            peer_sent_end_ = false;
            return;
        }
        // The engine answers with a GAMEEND of its own; anything else still
        // in flight for this game is dropped with it.
        if (!await_end()) reset();
    }

    void reset() override {
        sock_.close();
        proc_.stop();
        in_game_ = peer_sent_end_ = false;
    }

    void shutdown() override {
        if (sock_.connected()) {
            DXP_Message end{};
            end.type = 'E';
            end.reason = '0';
            end.stop = '1'; // no more games
            send('E', end);
            sock_.close();
        }
        if (proc_.running()) proc_.finish(std::chrono::milliseconds(2000));
        in_game_ = peer_sent_end_ = false;
    }

  private:
    enum class Got { Message, Timeout, Closed, Bad };

    // Waits for the engine's GAMEEND, dropping chat and whatever else is
    // still in flight. False when none came (or a move came instead).
    bool await_end() {
        const auto deadline = after(End_Wait);
        for (;;) {
            DXP_Message m;
            std::string text;
            if (receive(m, text, deadline) != Got::Message) return false;
            if (m.type == 'E') return true;
            if (m.type == 'M') return false;
        }
    }

    bool connect(Clock::time_point deadline, std::string &error) {
        if (sock_.connected()) return true;
        if (!spec_.cmd.empty() && !proc_.running() && !proc_.start(spec_.cmd, spec_.dir, false, error))
            return false;
        return sock_.connect(spec_.host, port_, deadline, error);
    }

    bool send(char type, const DXP_Message &m) {
        try {
            return sock_.send(dxp_format(type, m));
        } catch (const Bad_Output &) {
            return false;
        }
    }

    Got receive(DXP_Message &m, std::string &text, Clock::time_point deadline) {
        switch (sock_.receive(text, deadline)) {
        case Message_Socket::Read::Timeout:
            return Got::Timeout;
        case Message_Socket::Read::Closed:
            return Got::Closed;
        case Message_Socket::Read::Overflow:
            text = "message without its end";
            return Got::Bad;
        case Message_Socket::Read::Message:
            break;
        }
        try {
            m = dxp_parse(text);
        } catch (const Bad_Input &) {
            text = "malformed message \"" + text + "\"";
            return Got::Bad;
        }
        return Got::Message;
    }

    Engine_Spec spec_;
    int port_;
    Child_Process proc_;
    Message_Socket sock_;
    bool in_game_ = false;       // a GAMEREQ was accepted and no GAMEEND sent yet
    bool peer_sent_end_ = false; // the engine ended the current game itself
    bool to_move_ = false;       // the engine has the move in the current game
};

} // namespace

std::unique_ptr<Engine> make_dxp_engine(const Engine_Spec &spec, int slot) {
    return std::make_unique<Dxp_Engine>(spec, slot);
}

} // namespace match
