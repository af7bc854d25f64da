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

// The child's side, between fork and exec: only async-signal-safe calls.
// An exec that fails writes its errno into `execPipe`.
[[noreturn]] void BecomeProgram(char* const* args, int execPipe, int outPipe) {
  // The toolkit may block signals in its threads; the child must not
  // inherit that.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (outPipe >= 0) {
    dup2(outPipe, STDOUT_FILENO);
    dup2(outPipe, STDERR_FILENO);
  }
  execv(args[0], args);
  const int err = errno;
  ssize_t ignored = write(execPipe, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// Whether the exec succeeded: its close-on-exec pipe closes without a word.
bool Started(int& execPipe) {
  int execErr = 0;
  ssize_t got;
  do {
    got = read(execPipe, &execErr, sizeof execErr);
  } while (got < 0 && errno == EINTR);
  CloseIfOpen(execPipe);
  return got == 0;
}

// Everything the program writes, until it closes its end.
void Collect(int& outPipe, std::string* output) {
  char buf[4096];
  for (;;) {
    const ssize_t n = read(outPipe, buf, sizeof buf);
    if (n > 0) {
      if (output) output->append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  CloseIfOpen(outPipe);
}

// The exit status as shells report it; -1 when the wait fails.
int ExitStatusOf(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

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
  if (pid == 0) BecomeProgram(args.data(), execPipe[1], outPipe[1]);
  CloseIfOpen(execPipe[1]);
  CloseIfOpen(outPipe[1]);
  if (pid < 0) {
    CloseIfOpen(execPipe[0]);
    CloseIfOpen(outPipe[0]);
    return -1;
  }
  const bool started = Started(execPipe[0]);
  if (outPipe[0] >= 0) Collect(outPipe[0], started ? output : nullptr);
  const int status = ExitStatusOf(pid);
  return started ? status : -1;
}

}  // namespace qvl::process
