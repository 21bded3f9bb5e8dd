// SPDX-License-Identifier: MIT
// Peak memory of a scan: scans the file given (Action 1, counting tokens) and prints the process's peak
// resident set size in KiB, so runs on files of different sizes can be compared.
#include <sys/resource.h>

#include <cstdio>

#include "component/quirn.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 64;
  }
  quirn::TQuirn quirn;
  quirn.Filename = argv[1];
  quirn.FS = " ,";
  quirn.MatchQuotes = true;
  quirn.Action = 1;
  long tokens = 0;
  quirn.OnScan = [&] { tokens += quirn.TokenCount(); };
  quirn.Execute();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld tokens, peak RSS %ld KiB\n", tokens, usage.ru_maxrss);
  return 0;
}
