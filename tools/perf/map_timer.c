/* Starts a program and reports, in milliseconds, when its top-level window
 * with the given title is mapped, then lets it run a little longer and
 * reports its peak resident memory. Run on a display without a window
 * manager, so the window is mapped as a child of the root window.
 *   map_timer TITLE RUN_MS PROGRAM [ARGS...]
 * Prints: "<map ms> <peak kB> <cpu ms>" (cpu: user + system time of the
 * whole run, less sensitive to a busy machine than the wall clock) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int has_title(Display* dpy, Window w, const char* title) {
  char* name = NULL;
  int match = 0;
  if (XFetchName(dpy, w, &name) && name) {
    match = strcmp(name, title) == 0;
    XFree(name);
  }
  return match;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: map_timer TITLE RUN_MS PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* title = argv[1];
  const int run_ms = atoi(argv[2]);
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 2;
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);

  const double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  double mapped = -1;
  while (mapped < 0 && now_ms() - start < 30000) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == MapNotify && has_title(dpy, ev.xmap.window, title)) {
        mapped = now_ms() - start;
        break;
      }
    }
    if (mapped < 0) usleep(500);
  }
  usleep(run_ms * 1000);
  kill(pid, SIGTERM);
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  const double cpu = ru.ru_utime.tv_sec * 1000.0 + ru.ru_utime.tv_usec / 1000.0 +
                     ru.ru_stime.tv_sec * 1000.0 + ru.ru_stime.tv_usec / 1000.0;
  printf("%.0f %ld %.0f\n", mapped, ru.ru_maxrss, cpu);
  return mapped < 0;
}
