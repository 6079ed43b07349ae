/*
 * Starts a shell command as a child in its own process group and trades text lines with it over
 * pipes. start forks, redirects the child's descriptors and waits on a separate close-on-exec pipe
 * to learn whether the shell was reached. write_line and read_line then use the two descriptors
 * kept in the object, until finish or stop closes them and reaps the child. Process ids also sit
 * in a fixed table of atomics, which the signal handler walks to kill the groups of running
 * children.
 */
#include "process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace match {

namespace {

// Process groups of the running children, readable from a signal handler.
constexpr int Max_Children = 256;
// Zero marks a free slot, and static storage starts the whole table at zero.
std::atomic<pid_t> running_children[Max_Children];

// Takes the first free slot by compare-and-swap, so two threads starting children at once cannot
// claim the same one. `none` is set again for each slot because a failed exchange overwrites it
// with the value found.
void remember_child(pid_t pid) {
    for (auto &slot : running_children) {
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, pid)) return;
    }
}

void forget_child(pid_t pid) {
    for (auto &slot : running_children) {
        pid_t p = pid;
        if (slot.compare_exchange_strong(p, 0)) return;
    }
}

// Keeps to atomic loads, kill and _exit, since a handler may interrupt code that holds a lock. A
// negative pid addresses the whole group. The exit status is 128 plus the signal, so SIGINT (2)
// gives 130.
void on_signal(int sig) {
    for (auto &slot : running_children) {
        const pid_t pid = slot.load();
        if (pid > 0) kill(-pid, SIGKILL);
    }
    _exit(128 + sig);
}

} // namespace

void kill_children_on_signals() {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
}

bool Child_Process::start(const std::string &command, const std::string &dir, bool read_output,
                          std::string &error) {
    stop();
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these descriptors out of the shell; the copies dup2 makes on 0 and 1
    // lose the flag and stay open.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        close(in_pipe[0]);
        close(in_pipe[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        return false;
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec. Failures are reported
        // through err_pipe, which exec closes on success.
        dup2(in_pipe[0], 0);
        if (read_output)
            dup2(out_pipe[1], 1);
        else {
            const int null_fd = open("/dev/null", O_WRONLY);
            if (null_fd >= 0) dup2(null_fd, 1);
        }
        setpgid(0, 0);
        int code = 0;
        if (!dir.empty() && chdir(dir.c_str()) != 0) code = errno;
        if (code == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            code = errno;
        }
        const char tag = dir.empty() || code == 0 ? 'e' : 'd';
        char msg[2] = {tag, static_cast<char>(code)};
        (void)!write(err_pipe[1], msg, 2);
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    char msg[2];
    ssize_t n;
    // Blocks until the child reports or execs. A successful exec closes the child's write end and
    // read returns 0; had the parent kept its own copy open, this would wait forever.
    do
        n = read(err_pipe[0], msg, 2);
    while (n < 0 && errno == EINTR);
    close(err_pipe[0]);
    setpgid(pid, pid); // also here, so that the group exists before any kill
    pid_ = pid;
    remember_child(pid);
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
    buffer_.clear();
    // Two bytes arrive only when the child failed before running the shell. It is already
    // registered by now, so stop can reap it and free its slot.
    if (n == 2) {
        const bool bad_dir = msg[0] == 'd';
        error = std::string(bad_dir ? "cannot enter directory \"" + dir + "\"" : "cannot run the shell") +
                ": " + std::strerror(static_cast<unsigned char>(msg[1]));
        stop();
        return false;
    }
    return true;
}

bool Child_Process::write_line(const std::string &line) {
    if (to_child_ < 0) return false;
    const std::string data = line + "\n";
    size_t done = 0;
    // One write may take only part of the data; `done` counts the bytes accepted and the next
    // write resumes there.
    while (done < data.size()) {
        const ssize_t n = write(to_child_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Serves buffer_ first, so a line already received is returned even after the deadline. One read
// may bring several lines or part of one: from "a\r\nb" the caller gets "a", and "b" stays
// buffered until its line end comes.
Child_Process::Read Child_Process::read_line(std::string &line, Clock::time_point deadline) {
    for (;;) {
        const size_t eol = buffer_.find('\n');
        if (eol != std::string::npos) {
            line = buffer_.substr(0, eol);
            buffer_.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return Read::Line;
        }
        if (from_child_ < 0) return Read::Closed;
        // Cut to whole milliseconds, so less than one left counts as a timeout. The cap below
        // keeps the value within poll's int; a longer wait goes round the loop again.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Read::Timeout;
        pollfd p{from_child_, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000000)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue; // re-check the deadline
        char chunk[4096];
        const ssize_t n = read(from_child_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(from_child_);
            from_child_ = -1;
            return Read::Closed;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

// Polls every 10 ms without blocking. waitpid comes before the clock check, so even a zero grace
// collects a child that has already exited.
void Child_Process::finish(std::chrono::milliseconds grace) {
    if (to_child_ >= 0) close(to_child_);
    to_child_ = -1;
    const auto until = Clock::now() + grace;
    while (pid_ > 0) {
        int status;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) {
            forget_child(pid_);
            // Once the child is reaped its id may be reused, so it is cleared before stop can send
            // a signal to it.
            pid_ = -1;
            break;
        }
        if (Clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
}

// May be called in any state, also repeatedly: the fields are tested before use and reset to -1
// afterwards.
void Child_Process::stop() {
    if (to_child_ >= 0) close(to_child_);
    if (from_child_ >= 0) close(from_child_);
    to_child_ = from_child_ = -1;
    if (pid_ > 0) {
        // The child leads its own process group, so the shell and whatever it
        // started go together.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        forget_child(pid_);
    }
    pid_ = -1;
    buffer_.clear();
}

} // namespace match
