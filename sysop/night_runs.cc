#include "sysop/night_runs.h"

#include <cctype>

namespace {
constexpr std::string_view kNightStart = "Astrarch Daily Event started.  ";
constexpr std::string_view kNightEnd = "Astrarch Daily Event completed.  ";
constexpr std::string_view kMaintenanceStart = "Astrarch maintenance: ";
constexpr std::string_view kMaintenanceEnd = "Astrarch maintenance completed.  ";
constexpr std::string_view kGuardLine = "- AXGUARD.LCK:";
constexpr std::string_view kLeagueRefused = "-  No game is processed until the league file is put right.";
constexpr std::string_view kMasterRefused = "-  No game can be processed until it is replaced by the file.";
constexpr std::string_view kRuntimeError = "Runtime error ";
constexpr size_t kLineLimit = 4096;  // a longer line is kept cut to this

// Keeps the last `keep` of v.
template <class T>
void KeepLast(std::vector<T>& v, size_t keep) {
  if (v.size() > keep) v.erase(v.begin(), v.end() - static_cast<std::ptrdiff_t>(keep));
}

// The game a line of a run belongs to: its first character a digit 1 to 8
// followed by a space or the line's end; 0 otherwise.
int GameOfLine(std::string_view line) {
  if (line.empty() || line[0] < '1' || line[0] > '8') return 0;
  if (line.size() > 1 && line[1] != ' ') return 0;
  return line[0] - '0';
}

// The run-time error N of a game's line "... Runtime error N.  Game n left
// as it was."; 0 when the line is no such line.
int RuntimeErrorOf(std::string_view line) {
  const size_t at = line.find(kRuntimeError);
  if (at == std::string_view::npos || line.find("left as it was") == std::string_view::npos) return 0;
  int code = 0;
  size_t i = at + kRuntimeError.size();
  size_t digits = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && digits < 5) {
    code = code * 10 + (line[i] - '0');
    ++i;
    ++digits;
  }
  return digits == 0 ? 0 : code;
}
}  // namespace

DailyLogReading ReadDailyLog(std::string_view text, size_t keep) {
  DailyLogReading r;
  enum class In { kNothing, kNight, kMaintenance } in = In::kNothing;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kLineLimit) line = line.substr(0, kLineLimit);

    if (line.starts_with(kNightStart)) {
      NightRun run;
      run.Started = std::string(line.substr(kNightStart.size()));
      run.ExitCode = kExitUnknown;  // until its end line is seen
      r.Runs.push_back(std::move(run));
      KeepLast(r.Runs, keep + 1);
      in = In::kNight;
      continue;
    }
    if (line.starts_with(kMaintenanceStart)) {
      MaintenanceEntry entry;
      std::string_view rest = line.substr(kMaintenanceStart.size());
      const size_t stamp = rest.rfind(".  ");
      entry.Command = std::string(stamp == std::string_view::npos ? rest : rest.substr(0, stamp));
      if (stamp != std::string_view::npos) entry.Started = std::string(rest.substr(stamp + 3));
      r.Maintenance.push_back(std::move(entry));
      KeepLast(r.Maintenance, keep + 1);
      in = In::kMaintenance;
      continue;
    }
    if (in == In::kNight) {
      NightRun& run = r.Runs.back();
      if (line.starts_with(kNightEnd)) {
        run.Completed = std::string(line.substr(kNightEnd.size()));
        if (run.ExitCode == kExitUnknown) run.ExitCode = 0;
        in = In::kNothing;
      } else if (line.starts_with("- ")) {
        run.Problems.emplace_back(line);
        if (line.starts_with(kGuardLine)) run.ExitCode = 33;
        if (line == kLeagueRefused && run.ExitCode == kExitUnknown) run.ExitCode = 13;
        if (line == kMasterRefused && run.ExitCode == kExitUnknown) run.ExitCode = 5;
      } else if (const int g = GameOfLine(line); g != 0) {
        run.GameLines[g].emplace_back(line);
        if (const int code = RuntimeErrorOf(line); code != 0 && run.ExitCode == kExitUnknown) run.ExitCode = code;
      }
      // A night refused by the guard ends without its end line, with 33.
      continue;
    }
    if (in == In::kMaintenance) {
      MaintenanceEntry& entry = r.Maintenance.back();
      if (line.starts_with(kMaintenanceEnd)) {
        entry.Completed = true;
        in = In::kNothing;
      } else if (!line.empty() && entry.Lines.size() < 64) {
        entry.Lines.emplace_back(line);
      }
    }
  }
  // A run whose code was read from a refusal keeps it; one still open with
  // no code stopped before its end.
  KeepLast(r.Runs, keep);
  KeepLast(r.Maintenance, keep);
  return r;
}

std::string RunOutcomeText(const NightRun& run) {
  if (run.ExitCode == 33) return "the data directory's guard was held by another program (exit 33)";
  if (run.Completed.empty() && run.ExitCode == kExitUnknown)
    return "stopped before its end (a run-time error or a kill: see the scheduler's mail)";
  if (run.ExitCode != 0) return "exit " + std::to_string(run.ExitCode) + " (see its lines beginning with '-' or a game's)";
  return "completed";
}
