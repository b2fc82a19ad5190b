// Starts the kit's clock part as a program does and prints what it found:
// the program directory, the program name and the start date and time, one
// per line.
#include <stdio.h>

#include "kit/multitasker.h"

int main(int, char** argv) {
  InitMultitasker(argv[0]);
  const StartDateTime& t = StartTime();
  printf("%s\n%s\n%d %d %d %d %d %d %d %d\n", ProgramDirectory().c_str(), ProgramName().c_str(),
         t.Year, t.Month, t.Day, t.DayOfWeek, t.Hour, t.Minute, t.Second, t.Hundredths);
  return 0;
}
