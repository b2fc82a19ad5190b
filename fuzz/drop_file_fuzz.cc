// Fuzzes the drop-file readers: the first byte chooses the format (and a
// directive given before or after it), the rest is the file. A bad file may
// only be error 5; every file read must leave a sound session.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kit/kit_startup.h"

namespace {
struct Format {
  const char* directive;
  const char* file;
};
constexpr Format kFormats[] = {
    {"/1", "PCBoard.Sys"},   {"/2", "Jumper.Dat"},    {"/4", "Chain.Txt"},
    {"/5", "CurrUser.BBS"},  {"/6", "SFDoors.Dat"},   {"/7", "Auntie.Sys"},
    {"/D", "Door.Sys"},      {"/F", "UserInfo.Txt"},  {"/H", "Info.Txt"},
    {"/M", "Number.Txt"},    {"/O", "LastUser.Dat"},  {"/O2A", "LastUS2A.Dat"},
    {"/P", "PCBoard.Sys"},   {"/R", "DoorInfo.Def"},  {"/R3", "DorInfo3.Def"},
    {"/S", "Door.Sys"},      {"/W", "CallInfo.BBS"},
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];
std::string g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = EnterFuzzDirectory("dropfuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Format& format = kFormats[(data[0] & 0x1F) % kFormatCount];
  {
    std::ofstream f(g_dir + "/" + format.file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  std::vector<std::string> params;
  if (data[0] & 0x20) params.push_back("/C:2");
  if (data[0] & 0x40) params.push_back("/N:Given_Name");
  params.push_back(std::string(format.directive) + ":" + g_dir);
  if (data[0] & 0x80) params.push_back("/Z:40");
  ResetStartUp();
  axtest::FatalCatcher fatal;
  if (fatal.Catch([&] { ParseDirectives(params); }) != 0) {
    if (fatal.code != kErrDropFileBad || fatal.text != g_dir + "/" + format.file) abort();
    return 0;
  }
  CheckSession();
  return 0;
}
