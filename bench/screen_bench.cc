// Drawing a full 80 x 24 coloured screen through the kit's real output path:
// write calls and bytes per screen on the caller's line (standard-I/O line
// into a pipe) and on the sysop's terminal (the console view into a pipe
// taken as a terminal), and the time per screen.
//
//   screen_bench [screens]
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "kit/console.h"
#include "kit/kit_state.h"
#include "kit/output.h"
#include "kit/serial.h"

namespace {

int g_callerOut[2];
int g_sysop[2];

size_t Drain(int fd) {
  size_t total = 0;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) total += static_cast<size_t>(n);
  return total;
}

// A map-like screen: each line in eight runs of ten characters, each run in
// its own colour (blinking now and then), on a changing background.
void DrawRuns(int variant) {
  SetBackground(Colour::Black);
  ClearScreen();
  for (int line = 1; line <= 24; ++line) {
    GotoXY(1, static_cast<uint8_t>(line));
    SetBackground(static_cast<uint8_t>((line + variant) % 2));
    for (int run = 0; run < 8; ++run) {
      int colour = 1 + (line * 3 + run * 5 + variant) % 15;
      if ((line + run) % 11 == 0) colour |= 0x80;
      SetColour(static_cast<uint8_t>(colour));
      std::string text(10, static_cast<char>('A' + (line + run + variant) % 26));
      WriteText(text, false);
    }
  }
  FlushOutput();
}

// The worst case: every character in a colour of its own.
void DrawEveryCell(int variant) {
  SetBackground(Colour::Black);
  ClearScreen();
  for (int line = 1; line <= 24; ++line) {
    GotoXY(1, static_cast<uint8_t>(line));
    for (int column = 0; column < 80; ++column) {
      SetColour(static_cast<uint8_t>(1 + (line + column + variant) % 15));
      WriteText(std::string(1, static_cast<char>('!' + (line * column + variant) % 90)), false);
    }
  }
  FlushOutput();
}

struct Figures {
  double writes, bytes, microseconds;
};

// Draws `screens` screens; counts the write calls and bytes of one side.
template <typename Draw>
Figures Measure(int screens, bool remote, Draw draw) {
  size_t lineWrites = LineWriteCount(), consoleWrites = ConsoleWriteCount();
  size_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < screens; ++i) {
    draw(i);
    bytes += Drain(remote ? g_callerOut[0] : g_sysop[0]);
    Drain(remote ? g_sysop[0] : g_callerOut[0]);
  }
  double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count();
  size_t writes = remote ? LineWriteCount() - lineWrites : ConsoleWriteCount() - consoleWrites;
  return Figures{static_cast<double>(writes) / screens, static_cast<double>(bytes) / screens,
                 us / screens};
}

void Report(const char* what, const Figures& f) {
  printf("%-44s %6.2f writes %8.0f bytes %9.1f us per screen\n", what, f.writes, f.bytes,
         f.microseconds);
}

}  // namespace

int main(int argc, char** argv) {
  int screens = argc > 1 ? atoi(argv[1]) : 500;
  if (screens < 1) screens = 1;
  int callerIn[2];
  if (pipe(callerIn) != 0 || pipe(g_callerOut) != 0 || pipe(g_sysop) != 0) return 1;
  for (int fd : {g_callerOut[0], g_sysop[0]}) fcntl(fd, F_SETFL, O_NONBLOCK);
  for (int fd : {g_callerOut[1], g_sysop[1]}) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  SetLineDescriptors(callerIn[0], g_callerOut[1]);
  ConsoleUseSink(g_sysop[1], true);
  InitOutput();

  // The caller's side alone.
  Kit.session.LocalMode = false;
  Kit.session.LocalEcho = false;
  Kit.output.LocalDisplay = DisplayMode::Direct;
  Kit.output.RemoteDisplay = DisplayMode::Ansi;
  Report("caller ANSI, runs of colour", Measure(screens, true, DrawRuns));
  Report("caller ANSI, every cell coloured", Measure(screens, true, DrawEveryCell));
  Kit.output.RemoteDisplay = DisplayMode::Avatar;
  Report("caller AVATAR, runs of colour", Measure(screens, true, DrawRuns));
  Report("caller AVATAR, every cell coloured", Measure(screens, true, DrawEveryCell));

  // The sysop's terminal: the console view, and the local ANSI stream.
  Kit.session.LocalMode = true;
  Kit.output.LocalDisplay = DisplayMode::Direct;
  Report("sysop console view, runs of colour", Measure(screens, false, DrawRuns));
  Report("sysop console view, every cell coloured", Measure(screens, false, DrawEveryCell));
  SetLocalDisplay(DisplayMode::Ansi);
  Report("sysop ANSI stream, runs of colour", Measure(screens, false, DrawRuns));
  SetLocalDisplay(DisplayMode::Direct);

  // A caller with the session mirrored on the sysop's console view.
  Kit.session.LocalMode = false;
  Kit.session.LocalEcho = true;
  Kit.output.RemoteDisplay = DisplayMode::Ansi;
  Report("caller ANSI with echo: caller's side", Measure(screens, true, DrawRuns));
  Report("caller ANSI with echo: sysop's side", Measure(screens, false, DrawRuns));

  Kit.session.LocalMode = true;
  ConsoleUseSink(-1, false);
  return 0;
}
