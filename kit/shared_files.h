// Shared file access: every data file is opened with a DOS access and
// sharing mode, mapped onto Linux open file description locks, and a
// refused open is retried. File names are found whatever their letter case.
#ifndef AX_KIT_SHARED_FILES_H_
#define AX_KIT_SHARED_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

// Open modes in the DOS form: bits 0-2 access, bits 4-6 sharing.
enum : uint8_t {
  kModeWriteCompat = 1,
  kModeReadDenyAll = 16,
  kModeReadDenyWrite = 32,
  kModeWriteDenyAll = 17,
  kModeReadWriteDenyAll = 18,
  kModeWriteDenyWrite = 33,
  kModeReadDenyNone = 64,
  kModeReadWriteDenyNone = 66,
};

// OpenShared's create flag for a file made new: refused (5) when anything
// already has the name.
constexpr uint8_t kCreateNew = 2;

// A typed or untyped file of fixed-size records.
struct SharedFile {
  std::string name;         // as assigned; resolved when opened
  int fd = -1;
  uint16_t recordSize = 1;
  uint16_t openResult = 0;  // result of the last open; 0 = open
  uint8_t mode = 0;         // the open mode; its access decides reads and writes
  bool followLink = false;  // the name may be a link (a drop file the BBS wrote); set after AssignFile
};

// The most a text file is read of, by default: far beyond any file of the
// system, so that a file of no end (a link to /dev/zero) ends there.
constexpr uint64_t kTextReadLimit = uint64_t{64} << 20;

// A text file with CR LF line ends.
struct TextFile {
  std::string name;
  int fd = -1;
  bool forWriting = false;
  uint16_t openResult = 0;
  std::string readBuffer;   // bytes read and not yet taken by ReadTextLine
  size_t readPos = 0;       // the first of them not yet taken
  bool atEnd = false;
  bool sourceDone = false;  // the file has been read to its end (or a Ctrl-Z)
  uint64_t readLimit = kTextReadLimit;  // bytes read at most; beyond is the end
  uint64_t bytesRead = 0;   // bytes read from the file so far
  bool followLink = false;  // the name may be a link (a drop file the BBS wrote); set after AssignText
};

// Gives f its name; nothing is opened.
void AssignFile(SharedFile& f, const std::string& name);
void AssignText(TextFile& t, const std::string& name);

// The name under which a file is opened: an existing file whose name matches
// whatever the letter case, else the name with its last component in capitals.
std::string ResolveFileName(const std::string& name);

// Every open looks the file up in its directory and opens it there: never
// through a link (unless followLink), never blocking on a FIFO or a device
// under the name, and only a regular file; anything else under the name is
// refused with 5 (access denied) at once, before a byte is read, and nothing
// is ever created through a link.
//
// Opens f with the record size, mode and create flag (0 open an existing
// file, 1 create or truncate it, kCreateNew create a file that must not
// exist yet); retries a refused open up to 10 times with
// a short wait between tries. Returns the I/O result, 0 = opened.
uint16_t OpenShared(SharedFile& f, uint16_t recordSize, uint8_t mode, uint8_t create);

// One attempt of OpenShared, without the retry (for a program that handles a
// refused open itself).
uint16_t OpenSharedOnce(SharedFile& f, uint16_t recordSize, uint8_t mode, uint8_t create);

// Opens t the ordinary way: how 0 read, 1 rewrite (create or truncate),
// 2 append (the file must exist: a missing one gives 2). The sharing mode
// does not apply to text files. Returns the I/O result.
uint16_t OpenTextShared(TextFile& t, uint8_t mode, uint8_t how);

// Record operations. Each ends the program with a run-time I/O error when it
// fails (a file that did not open reports its open result, a read past the
// end 100, a failed write 101, a read or write the open mode's access does
// not allow 5).
void ReadRecord(SharedFile& f, uint8_t* record);
// Reads up to count records from the current position in one read: the
// number of whole records read, fewer at the end of the file. A piece of a
// record at the end fails as ReadRecord does once no whole one is before it.
uint32_t ReadRecords(SharedFile& f, uint8_t* records, uint32_t count);
void WriteRecord(SharedFile& f, const uint8_t* record);
void SeekRecord(SharedFile& f, uint32_t recordIndex);  // 0-based
uint32_t FileSizeInRecords(SharedFile& f);
bool EndOfFile(SharedFile& f);
void CloseFile(SharedFile& f);

// Text operations, failing the same way. Reading accepts CR LF and LF line
// ends and a last line without one, stops at a Ctrl-Z or at t.readLimit
// bytes (set it after AssignText), and cuts a line to 255 characters: what
// is beyond them is skipped without being kept. Each byte is looked at once.
bool ReadTextLine(TextFile& t, std::string& line);  // false at the end
void WriteTextPart(TextFile& t, const std::string& s);  // no line end
void WriteTextLine(TextFile& t, const std::string& line);  // appends CR LF
void CloseText(TextFile& t);

// Deletes or renames a file; a failure ends the program with a run-time
// error. As under DOS, a file that any open holds (this program's included)
// cannot be deleted or renamed, and a rename never replaces an existing file
// (both error 5).
void EraseFile(const std::string& name);
void RenameFile(const std::string& from, const std::string& to);

// True, and its size, when the name (not followed, whatever its letter
// case) is a regular file.
bool RegularFileSize(const std::string& name, uint64_t& size);

// True when a file of that name exists (whatever its letter case), even
// while another open holds it with deny all; a directory is not a file.
bool FileExists(const std::string& name);

// True when the name (not followed, whatever its letter case) is a regular
// file: the only kind of file the system opens.
bool IsRegularFile(const std::string& name);

// True when anything at all has the name (a file, a directory, a link).
bool NameTaken(const std::string& name);

// True when the file exists or can be created (and is then removed again);
// a name taken by something that is not a file is never created over (false).
bool PathUsable(const std::string& name);

// Reads the whole file into bytes (read, deny none). Returns the I/O result
// (2 missing, 5 a directory or refused, 100 a failed read) and never ends
// the program.
uint16_t ReadWholeFile(const std::string& name, std::string& bytes);

// Reads up to size bytes of f at offset into out (fewer at the end of the
// file); returns the I/O result and never ends the program.
uint16_t ReadBytesAt(SharedFile& f, uint64_t offset, size_t size, std::string& out);

// The file's size in bytes (0 when it is not open).
// The number of names the open file has (1 for a file no hard link shares;
// 0 when it is not open).
uint64_t FileLinkCount(SharedFile& f);
uint64_t FileSizeInBytes(SharedFile& f);

// Writes bytes as the file name, whole: under a temporary name beside it
// (name + ".TMP", made new: whatever had that name, a link included, is
// removed first), forced to disk first when durable, then renamed over
// name, so a reader sees the old file or the whole new one. A file that
// already holds bytes is left untouched. Returns the I/O result (0 written;
// the temporary file removed and name left as it was otherwise) and never
// ends the program.
uint16_t ReplaceWholeFile(const std::string& name, const std::string& bytes, bool durable);

// A run-time error number in words, for a log ("access denied").
std::string IoErrorText(uint16_t code);

// True when path itself is a symbolic link (trailing slashes ignored).
bool NameIsLink(const std::string& path);

// Block operations on a file opened with record size 1 (SeekRecord places
// them), failing as the record operations do: BlockWrite writes size bytes,
// TruncateFile cuts the file at the current position, FlushFile forces its
// contents to disk.
void BlockWrite(SharedFile& f, const void* data, size_t size);
void TruncateFile(SharedFile& f);
void FlushFile(SharedFile& f);

// Forces the entries of the directory that holds name to disk, so that a
// file created, renamed or deleted there stays so after a power cut.
void FlushDirectory(const std::string& name);

// A lock file (a guard's): opened for reading, created when missing with
// read and write for its owner and group only, as every open never through
// a link and only a regular file. A lock file this user owns that others
// may open is closed to them (mode & 0770), so that no stranger can hold it.
// Returns the I/O result.
uint16_t OpenLockFile(SharedFile& f);

// Takes the exclusive lock (flock) of a lock file without waiting: 0 taken,
// 5 held by another open, else the I/O result of the failure.
uint16_t TryLockFile(SharedFile& f);

// Deletes the file when there is one; returns the I/O result (0 also when
// there was nothing to delete, 5 for a directory) and never ends the program.
uint16_t RemoveFile(const std::string& name);

// Names as given. The mailer's directories, a link's key file and the
// listing of a directory keep their names' letter case: these take a path
// as it is, resolve nothing, and return 0 or the system's error number
// (errno), for a log's words (strerror). A directory named in a path (the
// sysop names it) is followed where it is a link, as in every other name's
// directory part; the entry a function works on never is. Each change
// (a creation, a link, a rename, a deletion, a write) is counted for the
// fault hook as every change of the layer is.

// What an entry of a directory is, looked at without following a link.
enum class EntryKind : uint8_t { kFile, kDirectory, kLink, kOther };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
};

// The entries of directory dir ("" the current one), "." and ".." left
// out, in byte order of name; an entry gone while the directory is read is
// left out too. Never blocks on a special file under dir's name.
int ListDirectory(const std::string& dir, std::vector<DirectoryEntry>& entries);

// True when dir is a directory.
bool IsDirectory(const std::string& dir);

// Makes the directory dir, with mode 0777 less the umask; EEXIST when
// anything already has the name.
int MakeDirectory(const std::string& dir);

// Gives the entry from a second name to (a hard link of from itself, a
// link never followed); EEXIST when to is taken.
int LinkName(const std::string& from, const std::string& to);

// Renames from to to (neither followed), replacing what to named unless
// it is a directory; EXDEV when the two are on different file systems.
int MoveName(const std::string& from, const std::string& to);

// What a name is, looked at without following a link: its kind, owner,
// group, permission bits (07777) and size. 0, or the errno of the look.
struct NameFacts {
  EntryKind kind = EntryKind::kOther;
  uint32_t uid = 0, gid = 0;
  uint32_t permissions = 0;
  uint64_t size = 0;
  uint64_t device = 0, inode = 0;  // where it lives (for the system's table of locks)
};
int LookAtName(const std::string& path, NameFacts& facts);

// Makes path a symbolic link to target (EEXIST when path is taken).
int MakeSymbolicLink(const std::string& target, const std::string& path);

// Gives the entry path (a link itself, never followed) to user uid and
// group gid.
int GiveName(const std::string& path, uint32_t uid, uint32_t gid);

// Deletes the name (a file, a link, a special file; a directory is
// refused with EISDIR); 0 also when nothing had it.
int DeleteName(const std::string& path);

// Writes bytes as a new file path: whatever had the name (a file, a link)
// is deleted first, the file is made new (never through a link: created
// where nothing is), written whole and, when durable, forced to disk. A
// failure leaves what was made to the caller to delete.
int WriteNewFile(const std::string& path, const std::string& bytes, bool durable);

// Writes bytes as the file path, whole, its name as given (a web page's
// lower-case name, which ReplaceWholeFile would resolve or put in
// capitals): under path + ".TMP", made new (whatever had that name, a link
// included, is deleted first), forced to disk first when durable, then
// renamed over path, so a reader sees the old file or the whole new one. A
// regular file that already holds bytes is left untouched. 0, or the errno
// of what failed (the temporary file deleted, path left as it was).
int ReplaceNamedFile(const std::string& path, const std::string& bytes, bool durable);

// A file opened for reading under its name as given, without a sharing
// lock and never blocking on a FIFO or a device.
struct NamedFile {
  int fd = -1;               // open only for a regular file
  bool regular = false;      // only a regular file is ever read
  uint32_t permissions = 0;  // its mode's permission bits (07777)
  uint64_t size = 0;         // its size when it was opened
  uint32_t uid = 0;          // its owner
};

// Opens path, a link followed only with followLink (a file the sysop
// names): 0 with what it is in f (anything but a regular file is looked
// at and closed again), or the errno of the failed open.
int OpenNamedFile(NamedFile& f, const std::string& path, bool followLink);

// Reads f from where it is to its end, limit bytes at most: whole is set
// when the end came within them (else limit + 1 bytes are read, no more).
// 0, or the errno of a failed read (EINVAL for a file not open).
int ReadNamedFile(NamedFile& f, uint64_t limit, std::string& bytes, bool& whole);

void CloseNamedFile(NamedFile& f);

#endif  // AX_KIT_SHARED_FILES_H_
