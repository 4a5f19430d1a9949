/* The floor of the terminal benchmark: the least a menu program can do. Raw
 * mode, one line drawn, a pointer that Up and Down move back and forth on
 * it, and the screen cleared when F7, Enter or q ends it. What Korva costs
 * above this is what its menu does.
 *
 * Built twice: korva_floor links the C library alone; korva_floor_terminfo
 * (FLOOR_TERMINFO) also links libtinfo and sets up the terminal's entry
 * first, as any program that asks terminfo for its keys must, and is linked
 * as the package links korva-menu: the floor for the packaged build. */
#include <string.h>
#include <termios.h>
#include <unistd.h>
#ifdef FLOOR_TERMINFO
#include <term.h>
#endif

static void put(const char *text) {
  size_t length = strlen(text);
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, text, length);
    if (written <= 0) {
      return;
    }
    text += written;
    length -= (size_t)written;
  }
}

int main(void) {
#ifdef FLOOR_TERMINFO
  int error = 0;
  if (setupterm(NULL, STDOUT_FILENO, &error) != 0) {
    return 1;
  }
#endif
  struct termios original;
  if (tcgetattr(STDIN_FILENO, &original) != 0) {
    return 1;
  }
  struct termios raw = original;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  put("\x1b[H\x1b[2J> Korva floor: one line; Down moves, F7 ends");
  int at_start = 1;
  char keys[64];
  for (;;) {
    ssize_t count = read(STDIN_FILENO, keys, sizeof keys);
    if (count <= 0) {
      break;
    }
    /* F7 (ESC [ 1 8 ~), Enter or q ends; any other key moves the pointer. */
    if (memchr(keys, '\r', (size_t)count) || memchr(keys, 'q', (size_t)count) ||
        (count >= 5 && memcmp(keys, "\x1b[18~", 5) == 0)) {
      break;
    }
    put(at_start ? "\r >" : "\r> ");
    at_start = !at_start;
  }
  put("\x1b[H\x1b[2J");
  tcsetattr(STDIN_FILENO, TCSANOW, &original);
  return 0;
}
