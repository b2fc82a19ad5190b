// Fuzzes DOOR32.SYS and the telnet layer. An even first byte: the rest is a
// DOOR32.SYS read by /T (bits 1-2 put /C:1 or /N before it); a bad file may
// only be error 5, a good one must leave a sound session and a handed-over
// line that is an open descriptor. An odd first byte: the rest is what a
// telnet peer sends; fed whole and in pieces it must give the same data and
// answers, every answer is a well-formed negotiation, an option is answered
// a bounded number of times, and escaped data (CR aside) comes back as it was.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/kit_startup.h"
#include "kit/socket_line.h"

namespace {
std::string g_dir;

void FuzzDropFile(uint8_t mode, const uint8_t* data, size_t size) {
  {
    std::ofstream f(g_dir + "/Door32.Sys", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::string> params;
  if (mode & 2) params.push_back("/C:1");
  if (mode & 4) params.push_back("/N:Given_Name");
  params.push_back("/T:" + g_dir);
  ResetStartUp();
  axtest::FatalCatcher fatal;
  if (fatal.Catch([&] { ParseDirectives(params); }) != 0) {
    if (fatal.code != kErrDropFileBad || fatal.text != g_dir + "/Door32.Sys") abort();
    return;
  }
  CheckSession();
  if (Kit.session.StartUp.handedFd >= 0 && (Kit.session.LocalMode || !IsOpenDescriptor(Kit.session.StartUp.handedFd))) abort();
  if (Kit.session.StartUp.handedSocket && !IsStreamSocket(Kit.session.StartUp.handedFd)) abort();
  if ((mode & 2) && Kit.session.StartUp.handedFd >= 0) abort();  // /C first: the file names no line
}

void CheckReplies(const std::string& replies) {
  if (replies.size() % 3 != 0) abort();
  int perOption[256] = {};
  for (size_t i = 0; i < replies.size(); i += 3) {
    uint8_t iac = static_cast<uint8_t>(replies[i]);
    uint8_t verb = static_cast<uint8_t>(replies[i + 1]);
    if (iac != kTelnetIac || verb < kTelnetWill || verb > kTelnetDont) abort();
    if (++perOption[static_cast<uint8_t>(replies[i + 2])] > kTelnetMaxReplies) abort();
  }
}

void FuzzTelnet(uint8_t mode, const uint8_t* data, size_t size) {
  TelnetState whole, pieces;
  if (mode & 2) {
    TelnetOffer(whole);
    TelnetOffer(pieces);
  }
  std::string d1, r1, d2, r2;
  TelnetInput(whole, data, size, d1, r1);
  // Pieces of 1 to 8 bytes, their lengths taken from the mode byte.
  size_t at = 0;
  for (int k = 0; at < size; ++k) {
    size_t len = 1 + ((mode >> (k % 5)) & 7);
    if (len > size - at) len = size - at;
    TelnetInput(pieces, data + at, len, d2, r2);
    at += len;
  }
  if (d1 != d2 || r1 != r2) abort();
  if (d1.size() > size) abort();
  CheckReplies(r1);

  std::string text;
  for (size_t i = 0; i < size; ++i)
    if (data[i] != '\r') text += static_cast<char>(data[i]);
  TelnetState fresh;
  std::string back, replies;
  std::string wire = TelnetEscape(text);
  TelnetInput(fresh, reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), back, replies);
  if (back != text || !replies.empty()) abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = EnterFuzzDirectory("door32fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1)
    FuzzTelnet(data[0], data + 1, size - 1);
  else
    FuzzDropFile(data[0], data + 1, size - 1);
  return 0;
}
