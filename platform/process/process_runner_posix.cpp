#include "platform/process/process_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace qvl::process {
namespace {

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool MakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

}  // namespace

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return access(path.c_str(), X_OK) == 0;
}

int RunProcess(const std::vector<std::string>& argv, std::string* output) {
  if (output) output->clear();
  if (argv.empty() || argv[0].empty()) return -1;

  // Everything the child touches is prepared before fork: between fork and
  // exec only async-signal-safe calls are allowed (the GUI has threads).
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // exec failure is reported through a close-on-exec pipe, so "could not
  // start" (-1) is never mistaken for a program that exits with 127.
  int execPipe[2] = {-1, -1};
  int outPipe[2] = {-1, -1};
  if (!MakePipe(execPipe)) return -1;
  if (output && !MakePipe(outPipe)) {
    CloseIfOpen(execPipe[0]);
    CloseIfOpen(execPipe[1]);
    return -1;
  }

  const pid_t pid = fork();
  if (pid < 0) {
    CloseIfOpen(execPipe[0]);
    CloseIfOpen(execPipe[1]);
    CloseIfOpen(outPipe[0]);
    CloseIfOpen(outPipe[1]);
    return -1;
  }
  if (pid == 0) {
    // The toolkit may block signals in its threads; the child must not
    // inherit that.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (outPipe[1] >= 0) {
      dup2(outPipe[1], STDOUT_FILENO);
      dup2(outPipe[1], STDERR_FILENO);
    }
    execv(args[0], args.data());
    const int err = errno;
    ssize_t ignored = write(execPipe[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }

  CloseIfOpen(execPipe[1]);
  CloseIfOpen(outPipe[1]);

  int execErr = 0;
  ssize_t got;
  do {
    got = read(execPipe[0], &execErr, sizeof execErr);
  } while (got < 0 && errno == EINTR);
  CloseIfOpen(execPipe[0]);
  const bool started = got == 0;  // the pipe closed on a successful exec

  if (outPipe[0] >= 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(outPipe[0], buf, sizeof buf);
      if (n > 0) {
        if (started) output->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    CloseIfOpen(outPipe[0]);
  }

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (!started || waited != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace qvl::process
