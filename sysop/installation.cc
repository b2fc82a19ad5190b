// check and init: the installation as the programs need it, looked at and
// made.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "kit/privileges.h"
#include "kit/runtime.h"
#include "kit/shared_files.h"
#include "records/commit.h"
#include "records/data_guard.h"
#include "records/game_records.h"
#include "records/league_file.h"
#include "records/robot_records.h"
#include "sysop/commands.h"
#include "sysop/directory.h"
#include "sysop/handlers.h"
#include "sysop/sysop_state.h"

namespace {

std::string Num(long v) { return std::to_string(v); }

// Only kProblem decides the exit code of check. Warnings are counted and shown, but a run with
// nothing worse still returns kSysopDone.
enum class Level : uint8_t { kGood, kWarning, kProblem };

struct Finding {
  Level level;
  std::string item;     // the file or the part looked at
  std::string finding;  // what was found
  std::string todo;     // what to do ("" when nothing)
};

const char* LevelName(Level l) { return l == Level::kGood ? "ok" : l == Level::kWarning ? "warning" : "problem"; }

// A uid without an account, as after a user is deleted, comes out as its number: 1005 gives
// "1005". So the text always has something to name the owner by.
std::string UserName(uint32_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw ? Shown(pw->pw_name) : Num(uid);
}

// The file of the directory as it is (its letter case resolved).
std::string Here(const std::string& name) { return ResolveFileName(name); }

// Gathers the findings in the order they are added, which is the order they are printed in.
// CheckDirectory must run first: it fills in the owner and ownerName that DataFile and the later
// checks compare with, and until then the owner is 0, which is root's uid.
struct Checker {
  std::vector<Finding> findings;
  uint32_t owner = 0, group = 0;
  std::string ownerName;

  void Add(Level l, const std::string& item, const std::string& finding, const std::string& todo = "") {
    findings.push_back({l, item, finding, todo});
  }

  // A data file the programs write: when it is there, a regular file of
  // the directory's owner that its owner may write.
  void DataFile(const std::string& name, bool needed, const std::string& missing) {
    NameFacts f;
    const std::string path = Here(name);
    // Any nonzero result counts as not there. That makes a finding only for a needed file; an
    // optional one is passed over in silence.
    if (LookAtName(path, f) != 0) {
      if (needed) Add(Level::kWarning, name, "not there yet", missing);
      return;
    }
    // The kind is settled before owner and mode, so that the chown and chmod advice below is only
    // given for a regular file.
    if (f.kind != EntryKind::kFile) {
      Add(Level::kProblem, name, "is a link, a directory or a special file, which every program refuses",
          "remove it (rm " + path + "); the programs make the file anew");
      return;
    }
    // At most one finding comes out of this. A file with the wrong owner is not tested for the
    // write bit until the owner is put right, and a file that passes both adds nothing.
    if (f.uid != owner)
      Add(Level::kProblem, name, "belongs to " + UserName(f.uid) + ", not to the directory's owner " + ownerName,
          "chown " + ownerName + " " + path);
    else if ((f.permissions & S_IWUSR) == 0)
      Add(Level::kProblem, name, "its owner may not write it", "chmod u+rw " + path);
  }
};

void CheckDirectory(Checker& c) {
  NameFacts d;
  LookAtName(".", d);
  c.owner = d.uid;
  c.group = d.gid;
  c.ownerName = UserName(d.uid);
  c.Add(Level::kGood, "directory", Shown(Sysop.Directory) + " belongs to " + c.ownerName +
                                     ": the programs started as root run as this user");
  // This comes on top of the good finding above, so a directory of root's is listed twice, and
  // once more if others may write it.
  if (d.uid == 0)
    c.Add(Level::kWarning, "directory", "the data directory is root's: a night started as root stays root there",
          "give it to the BBS's user: chown -R bbs:bbs " + Shown(Sysop.Directory));
  // 0002 is the write bit for others. On a directory it governs making and deleting names,
  // whatever the modes of the files themselves: 0777 & 0002 is 2, a problem, while 0770 gives 0.
  if ((d.permissions & 0002) != 0)
    c.Add(Level::kProblem, "directory", "anyone may create and delete files in it", "chmod o-w " + Shown(Sysop.Directory));
}

void CheckPrograms(Checker& c) {
  for (const char* program : {"axbbs", "axdaily"}) {
    NamedFile f;
    const int r = OpenNamedFile(f, program, true);
    // One execute bit of the three is enough: 0755 & 0111 is 0111 and passes, 0644 & 0111 is 0 and
    // fails. The answer is worked out before the file is closed.
    const bool ok = r == 0 && f.regular && (f.permissions & 0111) != 0;
    CloseNamedFile(f);
    if (ok)
      c.Add(Level::kGood, program, "in the data directory");
    else if (std::string(program) == "axbbs")
      c.Add(Level::kProblem, program, "the door is not in the data directory (it finds its files in its own directory)",
            "link it in: ln -s /usr/lib/astrarch/axbbs " + Shown(Sysop.Directory) + "/axbbs (or axsysop init)");
    else
      c.Add(Level::kWarning, program, "not in the data directory",
            "run the night from the installed program (cd " + Shown(Sysop.Directory) + " && /usr/lib/astrarch/axdaily E) or link it in");
  }
}

void CheckFiles(Checker& c) {
  // The only file passed as needed. The others come into being as games are played, so their
  // absence is not reported.
  c.DataFile(MasterFileName(), true, "the first game made in the door creates it (axsysop init makes an empty one)");
  c.DataFile(PlayerListName(), false, "");
  for (int n = 1; n <= kGameSlots; ++n)
    for (const char* ext : {".DAT", ".FLT", ".LOG", ".MAP"}) c.DataFile(GameFileName(n, ext), false, "");
  c.DataFile("AXDaily.Log", false, "");
  c.DataFile("AXFAME.DAT", false, "");
  c.DataFile(RobotListName(), false, "");
  c.DataFile(RobotFillName(), false, "");
  if (JournalHoldsChange())
    c.Add(Level::kWarning, "AXCOMMIT.JNL", "a change was left unfinished by a program that stopped",
          "nothing to do: the next program to take the guard completes or discards it (axsysop status shows it)");

  NameFacts g;
  // No finding when the lock file is absent. Otherwise exactly one is added, the first that
  // applies of kind, mode and owner.
  if (LookAtName(Here(DataGuardName()), g) == 0) {
    // The mode test takes in all three bits for others, so being readable is already a problem:
    // 0664 & 0007 is 4. With 0660 the result is 0 and the owner is looked at next.
    if (g.kind != EntryKind::kFile)
      c.Add(Level::kProblem, "AXGUARD.LCK", "is not a regular file: no program can take the guard", "remove it while no program runs");
    else if ((g.permissions & 0007) != 0)
      c.Add(Level::kProblem, "AXGUARD.LCK", "others may open it, and so hold the guard and stall every node",
            "chmod 0660 " + Here(DataGuardName()) + " (or remove it while no program runs)");
    else if (g.uid != c.owner)
      c.Add(Level::kWarning, "AXGUARD.LCK", "belongs to " + UserName(g.uid) + ", not to the directory's owner",
            "chown " + c.ownerName + " " + Here(DataGuardName()));
    else
      c.Add(Level::kGood, "AXGUARD.LCK", "owner and group only");
  }
}

void CheckPages(Checker& c) {
  for (const char* page : {"AXMAIN.INS", "AXGAME.INS", "AXINFO.DOC", "BBSNotes.Doc"}) {
    // The two .INS pages are needed, so a missing or linked one is a problem and makes check fail.
    // For the two documents the same state is only a warning. The comparison minds letter case, so
    // a page added to the list as ".ins" would count as a document.
    const bool needed = std::string(page).ends_with(".INS");
    NameFacts f;
    if (LookAtName(Here(page), f) != 0) {
      c.Add(needed ? Level::kProblem : Level::kWarning, page, "missing",
            "copy it in: cp /usr/share/astrarch/" + std::string(page) + " " + Shown(Sysop.Directory) + "/");
    } else if (f.kind != EntryKind::kFile) {
      c.Add(needed ? Level::kProblem : Level::kWarning, page, "is a link or not a regular file: the door refuses it",
            "copy the page in rather than linking it");
    } else if (f.uid != c.owner && (f.permissions & 0004) == 0) {
      // A page of another user is accepted as long as others may read it: root's copy with mode
      // 0644 passes, with 0640 it lands here.
      c.Add(Level::kProblem, page, "the directory's owner may not read it", "chmod a+r " + Here(page));
    } else {
      c.Add(Level::kGood, page, "present");
    }
  }
}

void CheckLeague(Checker& c) {
  // Without a league file there is nothing to check, and the report does not mention the league at
  // all.
  if (!IsRegularFile(LeagueFileName())) return;
  LeagueConfig config;
  std::string error;
  // A file that cannot be read as a whole ends the check here, since its links cannot be relied
  // on.
  if (!ReadLeagueFile(config, error)) {
    c.Add(Level::kProblem, "AXLEAGUE.CFG", Shown(error), "put the league file right (docs/league.md)");
    return;
  }
  c.Add(Level::kGood, "AXLEAGUE.CFG", "board " + config.Board + ", hub " + config.Hub);
  for (const LeagueLink& link : config.Links) {
    NamedFile f;
    const std::string item = "key of link " + link.Tag;
    const std::string key = Shown(link.KeyFile);
    const bool there = OpenNamedFile(f, link.KeyFile, true) == 0 && f.regular;
    // The mode, owner and size tested below are read from f after this call, so they depend on
    // CloseNamedFile leaving those fields as the open set them.
    CloseNamedFile(f);
    // Each link gets exactly one finding about its key, the first that applies. A key of mode 0640
    // with 10 bytes is reported for its mode (0640 & 077 is 040), and its length shows up only in
    // the next check after the chmod.
    if (!there)
      c.Add(Level::kProblem, item, key + " is missing or not a regular file",
            "put the link's key there, mode 0600, owned by " + c.ownerName);
    else if ((f.permissions & 077) != 0)
      c.Add(Level::kProblem, item, key + " may be read by its group or others: axleague refuses it", "chmod 0600 " + key);
    else if (f.uid != c.owner)
      c.Add(Level::kProblem, item, key + " belongs to " + UserName(f.uid) + ": the directory's owner cannot read it",
            "chown " + c.ownerName + " " + key);
    else if (f.size < 16)
      c.Add(Level::kProblem, item, key + " is shorter than 16 bytes", "make a longer key (docs/league.md)");
    else
      c.Add(Level::kGood, item, "0600, the directory owner's");
    // The two directories are tested whatever was found about the key, so one link can add up to
    // three problems. A directory that is there adds nothing.
    if (!IsDirectory(link.Outbound)) c.Add(Level::kProblem, "link " + link.Tag, "outbound directory " + Shown(link.Outbound) + " is missing", "make it (the mailer's outbound)");
    if (!IsDirectory(link.Inbound)) c.Add(Level::kProblem, "link " + link.Tag, "inbound directory " + Shown(link.Inbound) + " is missing", "make it (the mailer's inbound)");
  }
}

void CheckNights(Checker& c) {
  const DailyLogReading log = ReadNightLog();
  if (log.Runs.empty()) {
    c.Add(Level::kWarning, "AXDAILY.LOG", "the night has not run here yet",
          "schedule it: a cron line (cd " + Shown(Sysop.Directory) + " && ./axdaily E) or the systemd timer astrarch-night@");
    return;
  }
  for (const NightRun& run : log.Runs) {
    // kExitUnknown is -1, so a run that stopped before its end counts as bad too.
    const bool bad = run.ExitCode != 0;
    // The runs are oldest first, so back() is the latest night, and only its failure is a problem.
    // Codes 33 then 0 give a warning and an ok; 0 then 33 give an ok and a problem. The last run
    // is recognised by its address, so run must stay a reference: a copy would never match.
    c.Add(bad ? (&run == &log.Runs.back() ? Level::kProblem : Level::kWarning) : Level::kGood,
          "night of " + Shown(run.Started), RunOutcomeText(run),
          bad ? "read that run's lines in AXDAILY.LOG and put right what they name" : "");
  }
}

}  // namespace

int CheckCommand(const std::vector<std::string>&) {
  Checker c;
  // First, because the checks after it compare with the owner found here.
  CheckDirectory(c);
  CheckPrograms(c);
  if (!IsDataDirectory())
    c.Add(Level::kWarning, "directory", "no game file yet (no AXGAMES.DAT, no AXPLAYER.LST)",
          "if this is the data directory, make it with axsysop init, or let the door make its files");
  CheckFiles(c);
  CheckPages(c);
  CheckLeague(c);
  CheckNights(c);
  int problems = 0, warnings = 0;
  // The JSON list and the text are filled in the same pass, so both hold the same findings in the
  // same order; only one of them is printed.
  Json list = Json::Array();
  std::string text;
  for (const Finding& f : c.findings) {
    if (f.level == Level::kProblem) ++problems;
    if (f.level == Level::kWarning) ++warnings;
    Json j = Json::Object();
    j.Set("level", Json::String(LevelName(f.level)));
    j.Set("item", Json::String(f.item));
    j.Set("finding", Json::String(f.finding));
    j.Set("todo", f.todo.empty() ? Json::Null() : Json::String(f.todo));
    list.Add(std::move(j));
    // The three labels are padded to nine characters, so the items line up.
    text += std::string(f.level == Level::kGood ? "ok       " : f.level == Level::kWarning ? "warning  " : "PROBLEM  ") +
            f.item + ": " + f.finding + (f.todo.empty() ? "" : ". To do: " + f.todo) + ".\n";
  }
  if (Sysop.Json) {
    Json j = Json::Object();
    j.Set("findings", std::move(list));
    j.Set("problems", Json::Number(problems));
    j.Set("warnings", Json::Number(warnings));
    PrintJson(JsonText(j));
  } else {
    Print(text + Num(problems) + " problem(s), " + Num(warnings) + " warning(s).\n");
  }
  return problems == 0 ? kSysopDone : kSysopNothingChanged;
}

namespace {
// The real directory of this program (its links followed): where the
// installed programs are.
std::string ProgramHome() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is made from the length it returns. From
  // /usr/lib/astrarch/axsysop the result is /usr/lib/astrarch.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// Where the default pages are: --pages, else beside the installed
// programs (../../share/astrarch from /usr/lib/astrarch), else
// /usr/share/astrarch.
std::string PagesHome(const std::string& home) {
  // A directory given with --pages is taken without a look. If it is wrong, the pages fail to read
  // and init lists them as not copied.
  if (!Sysop.Pages.empty()) return Sysop.Pages;
  for (const std::string& d : {home + "/../../share/astrarch", home + "/../share/astrarch"})
    if (IsDirectory(d)) return d;
  return "/usr/share/astrarch";
}

// Reads a page whole (before the program gives up root: the package's
// pages are root's).
bool ReadPage(const std::string& from, std::string& bytes) {
  NamedFile f;
  bool whole = false;
  // The limit is 1 MiB (1 << 20 bytes). A page that does not come in whole counts as unreadable,
  // so a cut page is never installed.
  const bool ok = OpenNamedFile(f, from, true) == 0 && f.regular && ReadNamedFile(f, 1 << 20, bytes, whole) == 0 && whole;
  CloseNamedFile(f);
  return ok;
}
}  // namespace

// init <dir> [--user <bbsuser>]: makes the data directory dir (new, or an
// empty one) for the BBS's user: the directory given to the user (mode
// 0770), then, as that user, an empty games master file, the guard's lock
// file, the default pages, and links to the installed programs.
int InitCommand(const std::vector<std::string>& args) {
  // The caller must have made sure that there is an argument; it is not tested here.
  const std::string dir = args[0];
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (!Sysop.User.empty()) {
    const passwd* pw = getpwnam(Sysop.User.c_str());
    if (pw == nullptr) return Refuse(kSysopBadInput, "there is no user named '" + Shown(Sysop.User) + "' on this system.");
    // Copied out at once, because the record getpwnam returns may be overwritten by the next
    // lookup of a user.
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  // These refusals come before anything is made, so a wrong --user leaves the disk as it was.
  if (uid != geteuid() && geteuid() != 0)
    return Refuse(kSysopBadInput, "only root can make a data directory for another user (--user).");
  if (uid == 0 && geteuid() == 0)
    return Refuse(kSysopBadInput, "name the BBS's user with --user: a data directory of root's keeps the programs root.");
  const std::string home = ProgramHome();
  const std::string pages = PagesHome(home);
  const char* const kPages[] = {"AXMAIN.INS", "AXGAME.INS", "AXINFO.DOC", "BBSNotes.Doc"};
  std::vector<std::string> pageBytes;
  for (const char* page : kPages) {
    pageBytes.emplace_back();
    // Read before the chdir below, so a relative --pages still means the directory the command was
    // started in. A failed page leaves an empty string in its place, which keeps pageBytes[i]
    // matched to kPages[i] and marks the page as not to be written.
    if (!ReadPage(pages + "/" + page, pageBytes.back())) pageBytes.back().clear();
  }
  std::vector<std::string> programs;
  for (const char* program : {"axbbs", "axdaily", "axleague", "axsysop"}) {
    NamedFile f;
    if (OpenNamedFile(f, home + "/" + program, true) == 0 && f.regular) programs.push_back(program);
    CloseNamedFile(f);
  }

  if (IsDirectory(dir)) {
    std::vector<DirectoryEntry> entries;
    if (ListDirectory(dir, entries) != 0 || !entries.empty())
      return Refuse(kSysopBadInput, Shown(dir) + " is not empty: init makes a new data directory only.");
    NameFacts f;
    // An empty directory may belong to the target user or to whoever runs init: root making one
    // for bbs may use a directory of either.
    if (NameIsLink(dir) || LookAtName(dir, f) != 0 || (f.uid != uid && f.uid != geteuid()))
      return Refuse(kSysopBadInput, Shown(dir) + " belongs to someone else or is a link.");
  } else {
    // Keeps others out of the new directory from the moment it is made, not only from the chmod
    // below.
    umask(0007);
    if (const int e = MakeDirectory(dir); e != 0) return Refuse(kSysopBadInput, Shown(dir) + " cannot be made (" + std::string(strerror(e)) + ").");
  }
  // Done before the change of user, since giving a directory to another user takes root.
  if (GiveName(dir, uid, gid) != 0 || chmod(dir.c_str(), 0770) != 0)
    return Refuse(kIoAccessDenied, Shown(dir) + " cannot be given to " + Shown(Sysop.User) + ".");
  // From here the bare file names below mean names in the new directory.
  if (chdir(dir.c_str()) != 0) return Refuse(kIoPathNotFound, Shown(dir) + " cannot be entered.");
  // From here on as the directory's owner: every file made is theirs.
  TakeOnDataDirectoryOwner("");
  // Needed here as well, because the branch for an existing directory does not set it. A file
  // asked for with 0666 comes out as 0660.
  umask(0007);
  GameSlot slots[kGameSlots];
  SaveMasterFile(slots, kModeWriteDenyAll, 1);
  if (!TakeDataGuard(nullptr, kDoorGuardWaitSeconds)) return Refuse(kSysopGuardHeld, "the new directory's guard cannot be had.");
  ReleaseDataGuard();
  std::string text = "Made " + Shown(dir) + " for " + UserName(uid) + ":\n  AXGAMES.DAT (no game yet), AXGUARD.LCK (0660)\n";
  int missing = 0;
  for (size_t i = 0; i < std::size(kPages); ++i) {
    // A page that fails is counted and named, and the others are still copied.
    if (!pageBytes[i].empty() && WriteNewFile(kPages[i], pageBytes[i], true) == 0) {
      text += std::string("  ") + kPages[i] + " (from " + Shown(pages) + ")\n";
    } else {
      text += std::string("  ") + kPages[i] + " NOT copied: " + Shown(pages) + "/" + kPages[i] + " cannot be read\n";
      ++missing;
    }
  }
  // A link that cannot be made only leaves its line out of the report; the exit code depends on
  // the pages alone.
  for (const std::string& program : programs)
    if (MakeSymbolicLink(home + "/" + program, program) == 0) text += "  " + program + " -> " + Shown(home + "/" + program) + "\n";
  text += "Start the door as " + Shown(dir) + "/axbbs; run the night in " + Shown(dir) +
          " (cron or the timer astrarch-night@); axsysop check looks it over.\n";
  Print(text);
  return missing == 0 ? kSysopDone : kSysopNothingChanged;
}
