// Shared file access. A DOS sharing mode becomes a set of open file
// description locks, all of them on bytes far beyond any data, so they never
// touch what is read or written:
//   deny all (and compatibility, and deny read): a write lock over the whole
//     file, which conflicts with every other open;
//   every other open: a read lock on the guard byte, so a deny-all holder
//     excludes it;
//   an opener that writes: also a read lock on the write byte;
//   a deny-write opener: a write lock on the write byte, so it conflicts with
//     every writer and every other deny-write holder, and they with it.
// Readers with deny none share the guard byte and coexist.
#include "kit/shared_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kit/kit_state.h"
#include "kit/multitasker.h"
#include "kit/runtime.h"

namespace {

constexpr off_t kGuardByte = off_t{1} << 40;
constexpr off_t kWriteByte = kGuardByte + 1;
constexpr int kOpenAttempts = 10;
constexpr size_t kTextLineMax = 255;
constexpr size_t kTextChunk = 64 * 1024;
constexpr int kIoFileNotOpen = 103;
constexpr int kIoNotForInput = 104;
constexpr int kIoNotForOutput = 105;
// Inside the layer: a name that holds no regular file, refused with 5
// (access denied) but, unlike another program's lock, not worth a retry.
constexpr uint16_t kNotAFile = 0x8000 | kIoAccessDenied;

uint16_t Reported(uint16_t result) { return result == kNotAFile ? uint16_t{kIoAccessDenied} : result; }

// The test-only fault hook. With AXFAULT set to "kill:K" the program stops
// dead (SIGKILL) right after its K-th change to a file: a write, a
// truncation, a rename, a deletion or the creation of a file. With
// "torn:K" it stops there too, and when that change is a write only the
// first half of its bytes reaches the file, as a power cut may leave a
// write not yet forced to disk. With "enospc:K" that K-th change fails
// instead, as on a full disk. Unset, or anything else, it does nothing.
// Read once, at the first change.

// Counts one change about to be made; false (errno ENOSPC) when it is to fail.
bool BeginChange() {
  if (!Kit.process.Fault.read) {
    Kit.process.Fault.read = true;
    if (const char* v = getenv("AXFAULT")) {
      std::string setting = v;
      size_t colon = setting.find(':');
      if (colon != std::string::npos) {
        std::string what = setting.substr(0, colon);
        long k = atol(setting.c_str() + colon + 1);
        if (k > 0 && (what == "kill" || what == "torn" || what == "enospc")) {
          Kit.process.Fault.kill = what != "enospc";
          Kit.process.Fault.torn = what == "torn";
          Kit.process.Fault.at = k;
        }
      }
    }
  }
  ++Kit.process.Fault.count;
  if (Kit.process.Fault.at == Kit.process.Fault.count && !Kit.process.Fault.kill) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

// After a change: the kill point stops the program here.
void EndChange() {
  if (Kit.process.Fault.kill && Kit.process.Fault.at == Kit.process.Fault.count) raise(SIGKILL);
}

ssize_t ChangeWrite(int fd, const void* data, size_t size) {
  if (!BeginChange()) return -1;
  const bool torn = Kit.process.Fault.torn && Kit.process.Fault.at == Kit.process.Fault.count;
  ssize_t n = write(fd, data, torn ? size / 2 : size);
  int err = errno;
  EndChange();
  errno = err;
  return n;
}

int ChangeTruncate(int fd, off_t length) {
  if (!BeginChange()) return -1;
  int r = ftruncate(fd, length);
  int err = errno;
  EndChange();
  errno = err;
  return r;
}

int ChangeUnlink(const char* path) {
  if (!BeginChange()) return -1;
  int r = unlink(path);
  int err = errno;
  EndChange();
  errno = err;
  return r;
}

int ChangeRename(const char* from, const char* to) {
  if (!BeginChange()) return -1;
  int r = rename(from, to);
  int err = errno;
  EndChange();
  errno = err;
  return r;
}

std::string DirectoryPart(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The DOS result of a failed open of path: a missing file in an existing
// directory is 2, a missing directory 3.
uint16_t OpenError(int err, const std::string& path) {
  if (err == ENOENT) {
    std::string dir = DirectoryPart(path);
    struct stat st{};
    if (!dir.empty() && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
      return kIoPathNotFound;
    return kIoFileNotFound;
  }
  return static_cast<uint16_t>(DosErrorFromErrno(err));
}

// The directory part of path opened for looking up its last component:
// the directory as the program was given it (links in it followed, as the
// sysop named it). -1 with errno set when it cannot be.
int OpenParent(const std::string& path) {
  const std::string dir = DirectoryPart(path);
  return open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens the last component of path relative to its directory: never through
// a link (unless follow, for a file the BBS wrote), never blocking on a FIFO
// or a device, and only when it is a regular file. An open that creates or
// truncates the file counts as a change. The descriptor, or -1 with the DOS
// result in result: anything that is not a regular file, a link included,
// is refused at once, before a byte is read, with kNotAFile (5 to callers,
// and not retried). errno says why an open failed (EINVAL: no regular file).
int OpenEntry(const std::string& path, int flags, bool follow, uint16_t& result) {
  result = 0;
  const int dirFd = OpenParent(path);
  if (dirFd < 0) {
    result = static_cast<uint16_t>(errno == ENOENT || errno == ENOTDIR ? kIoPathNotFound : DosErrorFromErrno(errno));
    return -1;
  }
  const std::string base = path.substr(DirectoryPart(path).size());
  flags |= O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
  struct stat st{};
  const bool existed = fstatat(dirFd, base.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
  const bool changes = (flags & O_TRUNC) != 0 || ((flags & O_CREAT) != 0 && !existed);
  int fd = -1;
  int err = 0;
  if (!changes || BeginChange()) {
    fd = openat(dirFd, base.c_str(), flags, 0666);
    err = errno;
    if (changes) EndChange();
  } else {
    err = errno;
  }
  close(dirFd);
  if (fd < 0) {
    // A link (ELOOP), a FIFO with no other end (ENXIO), a directory: none
    // is a file of the system.
    if (err == ELOOP || err == ENXIO || err == EISDIR || err == EMLINK) result = kNotAFile;
    else if (err == ENOENT) result = kIoFileNotFound;
    else result = static_cast<uint16_t>(DosErrorFromErrno(err));
    errno = err;
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    result = kNotAFile;
    errno = EINVAL;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// 0 when the lock was taken (or cannot be expressed on this descriptor),
// else the errno of the conflict.
int TakeLock(int fd, short type, off_t start, off_t length) {
  struct flock lk{};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = start;
  lk.l_len = length;
  lk.l_pid = 0;
  if (fcntl(fd, F_OFD_SETLK, &lk) == 0) return 0;
  int err = errno;
  if (err == EBADF && type == F_WRLCK) {
    // A file we may only read: the nearest we can do is a read lock.
    lk.l_type = F_RDLCK;
    if (fcntl(fd, F_OFD_SETLK, &lk) == 0) return 0;
    err = errno;
  }
  if (err == EAGAIN || err == EACCES) return err;
  return 0;
}

bool TakeSharingLocks(int fd, uint8_t mode) {
  int access = mode & 0x07;
  int sharing = mode & 0x70;
  if (sharing == 0x00 || sharing == 0x10 || sharing == 0x30)
    return TakeLock(fd, F_WRLCK, 0, 0) == 0;
  if (TakeLock(fd, F_RDLCK, kGuardByte, 1) != 0) return false;
  if (sharing == 0x20) return TakeLock(fd, F_WRLCK, kWriteByte, 1) == 0;
  if (access != 0) return TakeLock(fd, F_RDLCK, kWriteByte, 1) == 0;
  return true;
}

// True when another open of path holds any lock on it.
bool HeldByAnother(const std::string& path) {
  uint16_t result = 0;
  int fd = OpenEntry(path, O_RDONLY, false, result);
  if (fd < 0) return false;
  struct flock lk{};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;
  bool held = fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
  close(fd);
  return held;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ChangeWrite(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Bytes read, or -1 on an error.
ssize_t ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Writes bytes whole to fd, a file just made, forces them to disk when
// durable, and closes fd: 0, or the errno of what failed (fd closed all
// the same).
int WriteAndClose(int fd, const std::string& bytes, bool durable) {
  int err = 0;
  if (!WriteAll(fd, bytes.data(), bytes.size())) {
    err = errno;
  } else if (durable && fsync(fd) != 0) {
    err = errno;
  }
  if (close(fd) != 0 && err == 0) err = errno;
  return err;
}

int ChangeOf(int result) {
  int err = errno;
  EndChange();
  return result == 0 ? 0 : err;
}

[[noreturn]] void NotOpen(uint16_t openResult) {
  RunTimeError(openResult != 0 ? openResult : kIoFileNotOpen);
}

uint16_t TryOpen(SharedFile& f, uint8_t mode, uint8_t create) {
  std::string path = ResolveFileName(f.name);
  int access = mode & 0x07;
  int createFlags = create == kCreateNew ? O_CREAT | O_EXCL : create ? O_CREAT : 0;
  uint16_t result = 0;
  // Read-write where we may, so that every lock can be taken; the mode's own
  // access decides what the program may do with the file.
  int fd = OpenEntry(path, O_RDWR | createFlags, f.followLink, result);
  if (fd < 0 && result == kIoAccessDenied && access != 2) {
    int own = access == 0 ? O_RDONLY : O_WRONLY;
    fd = OpenEntry(path, own | createFlags, f.followLink, result);
  }
  if (fd < 0) return result;
  if (!TakeSharingLocks(fd, mode)) {
    close(fd);
    return kIoAccessDenied;
  }
  // Truncate only once the file is ours, never under another node's open.
  if (create == 1 && ChangeTruncate(fd, 0) != 0) {
    int err = errno;
    close(fd);
    return static_cast<uint16_t>(DosErrorFromErrno(err));
  }
  f.fd = fd;
  return 0;
}

uint16_t TryOpenText(TextFile& t, uint8_t how) {
  std::string path = ResolveFileName(t.name);
  int flags = 0;
  if (how == 0) flags |= O_RDONLY;
  else if (how == 1) flags |= O_WRONLY | O_CREAT | O_TRUNC;
  else flags |= O_WRONLY | O_APPEND;
  uint16_t result = 0;
  int fd = OpenEntry(path, flags, t.followLink, result);
  if (fd < 0) return result;
  t.fd = fd;
  return 0;
}

void CheckReadable(const SharedFile& f) {
  if (f.fd < 0) NotOpen(f.openResult);
  if ((f.mode & 0x07) == 1) RunTimeError(kIoAccessDenied);
}

void CheckWritable(const SharedFile& f) {
  if (f.fd < 0) NotOpen(f.openResult);
  if ((f.mode & 0x07) == 0) RunTimeError(kIoAccessDenied);
}

}  // namespace

void AssignFile(SharedFile& f, const std::string& name) {
  f.name = name;
  f.fd = -1;
  f.openResult = 0;
  f.followLink = false;
}

void AssignText(TextFile& t, const std::string& name) {
  t.name = name;
  t.fd = -1;
  t.forWriting = false;
  t.openResult = 0;
  t.readBuffer.clear();
  t.readPos = 0;
  t.atEnd = false;
  t.sourceDone = false;
  t.readLimit = kTextReadLimit;
  t.bytesRead = 0;
  t.followLink = false;
}

namespace {

// What ResolveFileName's own looks told of the name it gives.
enum class Looked : uint8_t {
  kFound,    // it was looked at (lstat), and st is what it is
  kMissing,  // it was looked at and nothing had it
  kUnknown,  // not looked at (a spelling the directory's listing gave)
};

// ResolveFileName, with what its looks found. The name it gives when no
// spelling is in the directory is the one spelt in capitals, looked at
// before the listing was read: nothing had it then, and the listing found
// no spelling of it at all.
std::string Resolve(const std::string& name, struct stat& st, Looked& looked) {
  looked = Looked::kUnknown;
  std::string dir = DirectoryPart(name);
  std::string base = name.substr(dir.size());
  if (base.empty() || base == "." || base == "..") return name;
  // A name spelt exactly as asked is the one taken, and else its spelling
  // in capitals, the lowest in byte order of all its spellings: the scan
  // below would find either too. A look at each spares reading the
  // directory.
  if (lstat(name.c_str(), &st) == 0) {
    looked = Looked::kFound;
    return name;
  }
  std::string capitals = base;
  for (char& c : capitals) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (capitals != base && lstat((dir + capitals).c_str(), &st) == 0) {
    looked = Looked::kFound;
    return dir + capitals;
  }
  std::string match;
  if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, base.c_str()) == 0) {
        match = base;
        break;
      }
      // Of several spellings of one name, the lowest in byte order wins.
      if (strcasecmp(e->d_name, base.c_str()) == 0 &&
          (match.empty() || strcmp(e->d_name, match.c_str()) < 0))
        match = e->d_name;
    }
    closedir(d);
  }
  if (match.empty()) {
    looked = Looked::kMissing;
    return dir + capitals;
  }
  return dir + match;
}

// Looks at the name a file of that name resolves to (not followed): true
// with st when something has it. The look ResolveFileName made already
// serves, so that the name is looked at once.
bool LookAtResolved(const std::string& name, struct stat& st, std::string* resolved = nullptr) {
  Looked looked = Looked::kUnknown;
  std::string path = Resolve(name, st, looked);
  bool found = looked == Looked::kFound;
  if (looked == Looked::kUnknown) found = lstat(path.c_str(), &st) == 0;
  if (resolved != nullptr) *resolved = std::move(path);
  return found;
}

}  // namespace

std::string ResolveFileName(const std::string& name) {
  struct stat st{};
  Looked looked = Looked::kUnknown;
  return Resolve(name, st, looked);
}

namespace {

// One attempt, its result as the layer knows it (kNotAFile kept).
uint16_t Attempt(SharedFile& f, uint16_t recordSize, uint8_t mode, uint8_t create) {
  if (f.fd >= 0) CloseFile(f);
  f.recordSize = recordSize != 0 ? recordSize : 1;
  f.mode = mode;
  const uint16_t result = TryOpen(f, mode, create);
  f.openResult = Reported(result);
  return result;
}

}  // namespace

uint16_t OpenSharedOnce(SharedFile& f, uint16_t recordSize, uint8_t mode, uint8_t create) {
  return Reported(Attempt(f, recordSize, mode, create));
}

uint16_t OpenShared(SharedFile& f, uint16_t recordSize, uint8_t mode, uint8_t create) {
  for (int attempt = 1;; ++attempt) {
    uint16_t result = Attempt(f, recordSize, mode, create);
    if (result != kIoAccessDenied || attempt >= kOpenAttempts) return Reported(result);
    ReleaseTimeSlice();
  }
}

uint16_t OpenTextShared(TextFile& t, uint8_t /*mode*/, uint8_t how) {
  if (t.fd >= 0) CloseText(t);
  for (int attempt = 1;; ++attempt) {
    t.forWriting = how != 0;
    t.readBuffer.clear();
    t.readPos = 0;
    t.atEnd = false;
    t.sourceDone = false;
    t.bytesRead = 0;
    const uint16_t result = TryOpenText(t, how);
    t.openResult = Reported(result);
    if (result != kIoAccessDenied || attempt >= kOpenAttempts) return t.openResult;
    ReleaseTimeSlice();
  }
}

void ReadRecord(SharedFile& f, uint8_t* record) {
  CheckReadable(f);
  ssize_t n = ReadAll(f.fd, record, f.recordSize);
  if (n != static_cast<ssize_t>(f.recordSize)) RunTimeError(kIoReadPastEnd);
}

uint32_t ReadRecords(SharedFile& f, uint8_t* records, uint32_t count) {
  CheckReadable(f);
  ssize_t n = ReadAll(f.fd, records, static_cast<size_t>(count) * f.recordSize);
  if (n < 0) RunTimeError(kIoReadPastEnd);
  uint32_t whole = static_cast<uint32_t>(static_cast<size_t>(n) / f.recordSize);
  size_t piece = static_cast<size_t>(n) % f.recordSize;
  if (piece != 0) {
    if (whole == 0) RunTimeError(kIoReadPastEnd);
    // The piece is read again, and fails, by the next call.
    if (lseek(f.fd, -static_cast<off_t>(piece), SEEK_CUR) < 0) RunTimeError(kIoReadPastEnd);
  }
  return whole;
}

void WriteRecord(SharedFile& f, const uint8_t* record) {
  CheckWritable(f);
  if (!WriteAll(f.fd, record, f.recordSize)) RunTimeError(kIoWriteFailed);
}

void SeekRecord(SharedFile& f, uint32_t recordIndex) {
  if (f.fd < 0) NotOpen(f.openResult);
  off_t where = static_cast<off_t>(recordIndex) * f.recordSize;
  if (lseek(f.fd, where, SEEK_SET) < 0) RunTimeError(kIoReadPastEnd);
}

uint32_t FileSizeInRecords(SharedFile& f) {
  if (f.fd < 0) NotOpen(f.openResult);
  struct stat st{};
  if (fstat(f.fd, &st) != 0) RunTimeError(kIoReadPastEnd);
  return static_cast<uint32_t>(st.st_size / f.recordSize);
}

bool EndOfFile(SharedFile& f) {
  if (f.fd < 0) NotOpen(f.openResult);
  struct stat st{};
  off_t pos = lseek(f.fd, 0, SEEK_CUR);
  if (pos < 0 || fstat(f.fd, &st) != 0) RunTimeError(kIoReadPastEnd);
  return pos >= st.st_size;
}

void CloseFile(SharedFile& f) {
  if (f.fd >= 0) close(f.fd);  // releases the sharing locks with it
  f.fd = -1;
  f.openResult = 0;
}

namespace {

// Reads the next piece of t into its buffer: false at the end of the file,
// at a Ctrl-Z or at the read limit.
bool FillTextBuffer(TextFile& t) {
  t.readBuffer.clear();
  t.readPos = 0;
  while (!t.sourceDone) {
    if (t.bytesRead >= t.readLimit) {
      t.sourceDone = true;
      break;
    }
    char chunk[kTextChunk];
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, t.readLimit - t.bytesRead));
    ssize_t n = read(t.fd, chunk, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RunTimeError(kIoReadPastEnd);
    if (n == 0) {
      t.sourceDone = true;
      break;
    }
    t.bytesRead += static_cast<uint64_t>(n);
    // A Ctrl-Z marks the end of a DOS text file.
    const char* z = static_cast<const char*>(memchr(chunk, 0x1A, static_cast<size_t>(n)));
    if (z) {
      n = z - chunk;
      t.sourceDone = true;
    }
    t.readBuffer.assign(chunk, static_cast<size_t>(n));
    if (n > 0) return true;
  }
  return false;
}

}  // namespace

bool ReadTextLine(TextFile& t, std::string& line) {
  if (t.fd < 0) NotOpen(t.openResult);
  if (t.forWriting) RunTimeError(kIoNotForInput);
  line.clear();
  if (t.atEnd) return false;
  // The line's bytes are kept up to one past the longest line, so that a CR
  // before its end can still be told from its text; rawLength counts them all.
  uint64_t rawLength = 0;
  bool lastWasCr = false;
  bool any = false;
  for (;;) {
    if (t.readPos >= t.readBuffer.size() && !FillTextBuffer(t)) break;
    const char* start = t.readBuffer.data() + t.readPos;
    const size_t left = t.readBuffer.size() - t.readPos;
    const char* lf = static_cast<const char*>(memchr(start, '\n', left));
    const size_t take = lf ? static_cast<size_t>(lf - start) : left;
    any = true;
    if (take > 0) {
      if (line.size() <= kTextLineMax)
        line.append(start, std::min(take, kTextLineMax + 1 - line.size()));
      rawLength += take;
      lastWasCr = start[take - 1] == '\r';
    }
    t.readPos += take + (lf ? 1 : 0);
    if (lf) break;
  }
  if (!any) {
    t.atEnd = true;
    return false;
  }
  const uint64_t length = rawLength - (lastWasCr ? 1 : 0);
  line.resize(static_cast<size_t>(std::min<uint64_t>(length, kTextLineMax)));
  return true;
}

void WriteTextPart(TextFile& t, const std::string& s) {
  if (t.fd < 0) NotOpen(t.openResult);
  if (!t.forWriting) RunTimeError(kIoNotForOutput);
  if (!WriteAll(t.fd, s.data(), s.size())) RunTimeError(kIoWriteFailed);
}

void WriteTextLine(TextFile& t, const std::string& line) {
  WriteTextPart(t, line + "\r\n");
}

void CloseText(TextFile& t) {
  if (t.fd >= 0) close(t.fd);
  t.fd = -1;
  t.openResult = 0;
  t.readBuffer.clear();
  t.readPos = 0;
  t.atEnd = false;
  t.sourceDone = false;
}

void EraseFile(const std::string& name) {
  std::string path = ResolveFileName(name);
  if (HeldByAnother(path)) RunTimeError(kIoAccessDenied);
  if (ChangeUnlink(path.c_str()) != 0) RunTimeError(OpenError(errno, path));
}

void RenameFile(const std::string& from, const std::string& to) {
  std::string source = ResolveFileName(from);
  std::string target = ResolveFileName(to);
  struct stat st{};
  if (lstat(source.c_str(), &st) != 0) RunTimeError(OpenError(errno, source));
  // DOS neither replaces an existing file nor moves one that is open.
  if (lstat(target.c_str(), &st) == 0) RunTimeError(kIoAccessDenied);
  if (HeldByAnother(source)) RunTimeError(kIoAccessDenied);
  if (ChangeRename(source.c_str(), target.c_str()) != 0) RunTimeError(OpenError(errno, target));
}

// A look at the resolved name, not an open: an open would be refused while
// another node holds the file with deny all, and a file reported missing
// then would be created over by its caller. The name itself is looked at,
// not what a link there names: a link or a special file exists (and its
// open is then refused), so that nothing is ever created through it.
bool FileExists(const std::string& name) {
  struct stat st{};
  return LookAtResolved(name, st) && !S_ISDIR(st.st_mode);
}

bool RegularFileSize(const std::string& name, uint64_t& size) {
  struct stat st{};
  if (!LookAtResolved(name, st) || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool IsRegularFile(const std::string& name) {
  struct stat st{};
  return LookAtResolved(name, st) && S_ISREG(st.st_mode);
}

bool NameTaken(const std::string& name) {
  struct stat st{};
  return LookAtResolved(name, st);
}

bool PathUsable(const std::string& name) {
  // A file there is usable; something else under that name (a directory,
  // a dangling link) is left alone: creating over it would destroy it or
  // fail. One look tells which.
  struct stat st{};
  if (LookAtResolved(name, st)) return !S_ISDIR(st.st_mode);
  SharedFile f;
  AssignFile(f, name);
  if (OpenShared(f, 1, kModeReadDenyNone, 1) != 0) return false;
  std::string path = ResolveFileName(name);
  CloseFile(f);
  ChangeUnlink(path.c_str());
  return true;
}

uint16_t ReadWholeFile(const std::string& name, std::string& bytes) {
  bytes.clear();
  SharedFile f;
  AssignFile(f, name);
  uint16_t result = OpenShared(f, 1, kModeReadDenyNone, 0);
  if (result != 0) return result;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(f.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      CloseFile(f);
      return err == EISDIR ? kIoAccessDenied : kIoReadPastEnd;
    }
    if (n == 0) break;
    // A file that fills the first chunk: room made once for the size it
    // has (one that grows meanwhile is read on), so that a large file is
    // not moved as it is appended. A small one costs no look.
    struct stat st;
    if (bytes.empty() && n == static_cast<ssize_t>(sizeof chunk) && fstat(f.fd, &st) == 0 && st.st_size > n)
      bytes.reserve(static_cast<size_t>(st.st_size));
    bytes.append(chunk, static_cast<size_t>(n));
  }
  CloseFile(f);
  return 0;
}

void BlockWrite(SharedFile& f, const void* data, size_t size) {
  CheckWritable(f);
  if (size > 0 && !WriteAll(f.fd, data, size)) RunTimeError(kIoWriteFailed);
}

void TruncateFile(SharedFile& f) {
  CheckWritable(f);
  off_t pos = lseek(f.fd, 0, SEEK_CUR);
  if (pos < 0 || ChangeTruncate(f.fd, pos) != 0) RunTimeError(DosErrorFromErrno(errno));
}

void FlushFile(SharedFile& f) {
  if (f.fd < 0) NotOpen(f.openResult);
  if (fsync(f.fd) != 0 && errno != EINVAL) RunTimeError(kIoWriteFailed);
}

void FlushDirectory(const std::string& name) {
  // The directory part is the name's own: resolving changes only the last
  // component's letter case.
  std::string dir = DirectoryPart(name);
  int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

uint16_t RemoveFile(const std::string& name) {
  std::string path;
  struct stat st{};
  if (!LookAtResolved(name, st, &path)) return 0;
  if (S_ISDIR(st.st_mode)) return kIoAccessDenied;
  if (ChangeUnlink(path.c_str()) != 0 && errno != ENOENT) return static_cast<uint16_t>(DosErrorFromErrno(errno));
  return 0;
}

uint16_t OpenLockFile(SharedFile& f) {
  if (f.fd >= 0) CloseFile(f);
  f.recordSize = 1;
  f.mode = kModeReadDenyNone;
  const std::string path = ResolveFileName(f.name);
  uint16_t result = 0;
  int fd = OpenEntry(path, O_RDONLY | O_CREAT | O_EXCL, false, result);
  if (fd >= 0) {
    fchmod(fd, 0660);  // whatever the creator's umask: its owner and group, no one else
  } else {
    // There already, or a directory this user may not write to that may
    // still hold it: open what is there.
    const uint16_t created = result;
    fd = OpenEntry(path, O_RDONLY, false, result);
    if (fd < 0 && result == kIoFileNotFound) result = created;
  }
  if (fd < 0) {
    f.openResult = Reported(result);
    return f.openResult;
  }
  struct stat st{};
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07) != 0)
    fchmod(fd, st.st_mode & 0770);
  f.fd = fd;
  f.openResult = 0;
  return 0;
}

uint16_t TryLockFile(SharedFile& f) {
  if (f.fd < 0) return f.openResult != 0 ? f.openResult : kIoFileNotOpen;
  for (;;) {
    if (flock(f.fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return kIoAccessDenied;
    return static_cast<uint16_t>(DosErrorFromErrno(errno));
  }
}

uint16_t ReadBytesAt(SharedFile& f, uint64_t offset, size_t size, std::string& out) {
  out.clear();
  if (f.fd < 0) return f.openResult != 0 ? f.openResult : kIoFileNotOpen;
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(f.fd, &out[done], size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.clear();
      return kIoReadPastEnd;
    }
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return 0;
}

uint64_t FileLinkCount(SharedFile& f) {
  struct stat st{};
  if (f.fd < 0 || fstat(f.fd, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_nlink);
}

uint64_t FileSizeInBytes(SharedFile& f) {
  struct stat st{};
  if (f.fd < 0 || fstat(f.fd, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

uint16_t ReplaceWholeFile(const std::string& name, const std::string& bytes, bool durable) {
  const std::string path = ResolveFileName(name);
  // Read only when the sizes agree: a file of another size differs.
  std::string now;
  uint64_t size = 0;
  if (RegularFileSize(path, size) && size == bytes.size() && ReadWholeFile(path, now) == 0 && now == bytes) return 0;
  // The temporary name is the file's own with ".TMP" after it, as a write
  // stopped on the way left it: removed under that very name.
  const std::string temp = path + ".TMP";
  struct stat st{};
  if (lstat(temp.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kIoAccessDenied;
    if (ChangeUnlink(temp.c_str()) != 0 && errno != ENOENT) return static_cast<uint16_t>(DosErrorFromErrno(errno));
  }
  uint16_t result = 0;
  const int fd = OpenEntry(temp, O_WRONLY | O_CREAT | O_EXCL, false, result);
  if (fd < 0) return Reported(result);
  int err = WriteAndClose(fd, bytes, durable);
  if (err == 0 && ChangeRename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err == 0) return 0;
  RemoveFile(temp);
  return static_cast<uint16_t>(DosErrorFromErrno(err));
}

std::string IoErrorText(uint16_t code) {
  switch (code) {
    case kIoFileNotFound: return "file not found";
    case kIoPathNotFound: return "path not found";
    case 4: return "too many open files";
    case kIoAccessDenied: return "access denied";
    case kIoReadPastEnd: return "read failed";
    case kIoWriteFailed: return "write failed (is the disk full?)";
    default: return "Runtime error " + std::to_string(code);
  }
}

bool NameIsLink(const std::string& path) {
  struct stat st{};
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return !p.empty() && lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

}  // namespace

int ListDirectory(const std::string& dir, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    close(fd);
    return err;
  }
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    struct stat st{};
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    entries.push_back({e->d_name, KindOf(st.st_mode)});
  }
  closedir(d);  // closes fd
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return 0;
}

bool IsDirectory(const std::string& dir) {
  struct stat st{};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeDirectory(const std::string& dir) {
  if (!BeginChange()) return errno;
  return ChangeOf(mkdir(dir.c_str(), 0777));
}

int LinkName(const std::string& from, const std::string& to) {
  if (!BeginChange()) return errno;
  return ChangeOf(linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0));
}

int LookAtName(const std::string& path, NameFacts& facts) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return errno;
  facts.kind = S_ISREG(st.st_mode)   ? EntryKind::kFile
               : S_ISDIR(st.st_mode) ? EntryKind::kDirectory
               : S_ISLNK(st.st_mode) ? EntryKind::kLink
                                     : EntryKind::kOther;
  facts.uid = st.st_uid;
  facts.gid = st.st_gid;
  facts.permissions = st.st_mode & 07777;
  facts.size = static_cast<uint64_t>(st.st_size);
  facts.device = st.st_dev;
  facts.inode = st.st_ino;
  return 0;
}

int MakeSymbolicLink(const std::string& target, const std::string& path) {
  if (!BeginChange()) return errno;
  return ChangeOf(symlink(target.c_str(), path.c_str()));
}

int GiveName(const std::string& path, uint32_t uid, uint32_t gid) {
  if (!BeginChange()) return errno;
  return ChangeOf(lchown(path.c_str(), uid, gid));
}

int MoveName(const std::string& from, const std::string& to) {
  return ChangeRename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int DeleteName(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (ChangeUnlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  return 0;
}

int WriteNewFile(const std::string& path, const std::string& bytes, bool durable) {
  if (const int err = DeleteName(path)) return err;
  uint16_t result = 0;
  const int fd = OpenEntry(path, O_WRONLY | O_CREAT | O_EXCL, false, result);
  if (fd < 0) return errno;
  return WriteAndClose(fd, bytes, durable);
}

int ReplaceNamedFile(const std::string& path, const std::string& bytes, bool durable) {
  NamedFile now;
  if (OpenNamedFile(now, path, false) == 0 && now.regular && now.size == bytes.size()) {
    std::string held;
    bool whole = false;
    const bool same = ReadNamedFile(now, bytes.size(), held, whole) == 0 && whole && held == bytes;
    CloseNamedFile(now);
    if (same) return 0;
  }
  CloseNamedFile(now);
  const std::string temp = path + ".TMP";
  int err = WriteNewFile(temp, bytes, durable);
  if (err == 0) err = MoveName(temp, path);
  if (err != 0) DeleteName(temp);
  return err;
}

int OpenNamedFile(NamedFile& f, const std::string& path, bool followLink) {
  CloseNamedFile(f);
  f = NamedFile{};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return errno;
  struct stat st{};
  if (fstat(fd, &st) == 0) {
    f.regular = S_ISREG(st.st_mode);
    f.permissions = static_cast<uint32_t>(st.st_mode & 07777);
    f.size = static_cast<uint64_t>(st.st_size);
    f.uid = st.st_uid;
  }
  if (f.regular) {
    f.fd = fd;
  } else {
    close(fd);
  }
  return 0;
}

int ReadNamedFile(NamedFile& f, uint64_t limit, std::string& bytes, bool& whole) {
  bytes.clear();
  whole = false;
  if (f.fd < 0) return EINVAL;
  const uint64_t most = limit == UINT64_MAX ? limit : limit + 1;
  // The reads ask for no more than the size the file had when it was
  // opened and a byte more (to see its end), so that a small file's buffer
  // is not a whole chunk filled for nothing; a file grown since is read on
  // in whole chunks. A file that says it is empty is read in whole chunks
  // from the start: the system's own files (/proc/locks) say so, and their
  // text is made afresh by every read, so it must come in one.
  const uint64_t expected = f.size == 0 ? 0 : f.size + 1;
  for (;;) {
    const size_t have = bytes.size();
    const uint64_t chunk = have < expected ? std::min<uint64_t>(kTextChunk, expected - have) : kTextChunk;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, most - have));
    if (want == 0) return 0;
    bytes.resize(have + want);
    const ssize_t n = read(f.fd, &bytes[have], want);
    const int err = errno;
    bytes.resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n < 0 && err == EINTR) continue;
    if (n < 0) return err;
    if (n == 0) {
      whole = true;
      return 0;
    }
  }
}

void CloseNamedFile(NamedFile& f) {
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
}
