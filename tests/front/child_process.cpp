/*
 * Runs the parent's side of the exchange in one poll loop that feeds the child's input and drains
 * both its outputs together, so neither process can block on a full pipe while the other waits.
 * The loop ends when both outputs reach end of file or the deadline passes. The child is then
 * reaped under that same deadline, and a late one is killed. A descriptor of -1 marks an end
 * already closed.
 */
#include "front/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

Child_Result run_child(const std::string& program, const std::vector<std::string>& args,
                       const std::string& work_dir, const std::string& input,
                       double timeout_seconds) {
  Child_Result result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // A child that kept in_pipe[1] open would never see end of file on its own input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    if (chdir(work_dir.c_str()) != 0) _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // Reads from the outputs reach end of file only once every write end is closed, the parent's
  // copies included.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  int to_child = in_pipe[1], from_out = out_pipe[0], from_err = err_pipe[0];
  fcntl(to_child, F_SETFL, O_NONBLOCK);
  // Writing to a child that has closed its input now fails with EPIPE instead of ending this
  // process.
  signal(SIGPIPE, SIG_IGN);

  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(timeout_seconds));
  size_t written = 0;
  if (input.empty()) close_fd(to_child);
  while (from_out >= 0 || from_err >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    pollfd fds[3];
    int n = 0;
    for (int fd : {from_out, from_err})
      if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
    if (to_child >= 0) fds[n++] = {to_child, POLLOUT, 0};
    if (poll(fds, n, int(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == to_child) {
        ssize_t w = write(to_child, input.data() + written, input.size() - written);
        if (w > 0) written += size_t(w);
        // Counting the rest as written closes the input, so poll stops reporting the broken pipe.
        if (w < 0 && errno != EAGAIN) written = input.size();
        if (written == input.size()) close_fd(to_child);
        continue;
      }
      char buffer[4096];
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      bool is_out = fds[i].fd == from_out;
      if (r > 0)
        (is_out ? result.out : result.err).append(buffer, size_t(r));
      else
        close_fd(is_out ? from_out : from_err);
    }
  }
  close_fd(to_child);
  close_fd(from_out);
  close_fd(from_err);
  int status = 0;
  // Closed outputs do not prove that the child has exited, so it is polled every 10 ms.
  while (!result.timed_out && waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline)
      result.timed_out = true;
    else
      usleep(10000);
  }
  if (result.timed_out) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}
