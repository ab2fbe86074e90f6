/*
 * Wraps SQLite's system file system so that tests can make chosen disk operations fail. Each
 * opened file is a FaultyFile header followed by the system file's own storage. Each method
 * forwards to that inner file, after asking gDiskFault.hit whether this call should fail instead.
 * A test arms gDiskFault with arm. The fault only reaches connections while a FaultyVfsAsDefault
 * object lives, because its constructor registers the wrapper as the default and its destructor
 * puts the system file system back.
 */
#include "support/faulty_vfs.h"

#include <cstring>

namespace testing_support {

DiskFault gDiskFault;

// armed is cleared first and set last, so a hit running on another thread never acts on
// half-written fields.
void DiskFault::arm(Op what, int rc, int n, bool lasting) {
  armed = false;
  op = what;
  code = rc;
  persistent = lasting;
  countdown = n;
  calls = 0;
  injected = 0;
  armed = true;
}

// Worked example: with n = 3, the first two matching calls take countdown from 3 to 1 and pass,
// and the third call fails. An n of 1 or less fails the very next call. A persistent fault stays
// armed, so every later call fails too.
int DiskFault::hit(Op what) {
  if (!armed || what != op) return SQLITE_OK;
  ++calls;
  if (countdown > 1) {
    --countdown;
    return SQLITE_OK;
  }
  if (!persistent) armed = false;
  ++injected;
  return code;
}

namespace {

// base must stay the first member, because SQLite hands the wrapper's methods a sqlite3_file* that
// is cast back to FaultyFile. real points just past this struct, into the extra bytes that
// szOsFile reserves.
struct FaultyFile {
  sqlite3_file base;
  sqlite3_file* real;
};
sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<FaultyFile*>(f)->real; }

int faultyClose(sqlite3_file* f) {
  // The inner pMethods is null when the inner open failed, and then there is nothing to close.
  return real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
}

int faultyRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  // An armed Read fault fails before anything is read.
  if (const int rc = gDiskFault.hit(DiskFault::Read); rc != SQLITE_OK) return rc;
  const int rc = real(f)->pMethods->xRead(real(f), b, n, o);
  // This checks op without checking armed, so hit below still decides whether the short read
  // actually happens.
  if (rc != SQLITE_OK || gDiskFault.op != DiskFault::ShortRead) return rc;
  // Only a read that reaches the file's end can come back short.
  sqlite3_int64 size = 0;
  // A read that ends before the file's size stays whole. For example, with size 4096, o = 0 and n
  // = 4096, o + n equals size, so the read is a candidate.
  if (real(f)->pMethods->xFileSize(real(f), &size) != SQLITE_OK || o + n < size) return rc;
  if (gDiskFault.hit(DiskFault::ShortRead) == SQLITE_OK) return rc;
  // The first half of the buffer keeps the real bytes and the rest is zeroed. With n = 4096, bytes
  // 2048 to 4095 become zero.
  std::memset(static_cast<char*>(b) + n / 2, 0, static_cast<std::size_t>(n - n / 2));
  return SQLITE_IOERR_SHORT_READ;
}

int faultyWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  const int rc = gDiskFault.hit(DiskFault::Write);
  return rc != SQLITE_OK ? rc : real(f)->pMethods->xWrite(real(f), b, n, o);
}
int faultyTruncate(sqlite3_file* f, sqlite3_int64 s) {
  return real(f)->pMethods->xTruncate(real(f), s);
}
int faultySync(sqlite3_file* f, int flags) {
  const int rc = gDiskFault.hit(DiskFault::Sync);
  return rc != SQLITE_OK ? rc : real(f)->pMethods->xSync(real(f), flags);
}
int faultyFileSize(sqlite3_file* f, sqlite3_int64* s) {
  return real(f)->pMethods->xFileSize(real(f), s);
}
int faultyLock(sqlite3_file* f, int l) {
  const int rc = gDiskFault.hit(DiskFault::Lock);
  return rc != SQLITE_OK ? rc : real(f)->pMethods->xLock(real(f), l);
}
int faultyUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int faultyCheckReservedLock(sqlite3_file* f, int* r) {
  const int rc = gDiskFault.hit(DiskFault::CheckReservedLock);
  return rc != SQLITE_OK ? rc : real(f)->pMethods->xCheckReservedLock(real(f), r);
}
int faultyFileControl(sqlite3_file* f, int op, void* a) {
  return real(f)->pMethods->xFileControl(real(f), op, a);
}
int faultySectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int faultyDeviceCharacteristics(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// Version 1 methods: enough for a rollback journal, which is what the test databases use.
const sqlite3_io_methods kFaultyMethods = {1,
                                           faultyClose,
                                           faultyRead,
                                           faultyWrite,
                                           faultyTruncate,
                                           faultySync,
                                           faultyFileSize,
                                           faultyLock,
                                           faultyUnlock,
                                           faultyCheckReservedLock,
                                           faultyFileControl,
                                           faultySectorSize,
                                           faultyDeviceCharacteristics,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};

sqlite3_vfs gFaultyVfs;

// The inner file lives in the same buffer, right after the header. base.pMethods stays null unless
// the inner open set its own methods, so a failed open leaves nothing to close.
int faultyOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
               int* outFlags) {
  auto* root = static_cast<sqlite3_vfs*>(vfs->pAppData);
  auto* faulty = reinterpret_cast<FaultyFile*>(file);
  faulty->real = reinterpret_cast<sqlite3_file*>(faulty + 1);
  faulty->base.pMethods = nullptr;
  const int rc = root->xOpen(root, name, faulty->real, flags, outFlags);
  if (faulty->real->pMethods) faulty->base.pMethods = &kFaultyMethods;
  return rc;
}

// The system's own file system, the one the faulty file system wraps while it is the default:
// SQLite's default before then, whatever it is called on this system.
sqlite3_vfs* systemVfs() {
  // With no name, sqlite3_vfs_find returns the current default. If that default is the wrapper,
  // the system file system is the one kept in its pAppData.
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  return vfs == &gFaultyVfs ? static_cast<sqlite3_vfs*>(gFaultyVfs.pAppData) : vfs;
}

}  // namespace

const char* systemVfsName() { return systemVfs()->zName; }

// Copying the root's structure keeps every method except xOpen pointing at the system file system.
FaultyVfsAsDefault::FaultyVfsAsDefault() {
  sqlite3_vfs* root = systemVfs();
  gFaultyVfs = *root;
  gFaultyVfs.zName = "faulty";
  gFaultyVfs.pAppData = root;
  // For example, if the system file system needs 128 bytes, each file here takes
  // sizeof(FaultyFile) plus those 128 bytes.
  gFaultyVfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + root->szOsFile;
  gFaultyVfs.xOpen = faultyOpen;
  gFaultyVfs.pNext = nullptr;
  // A second argument of 1 makes the wrapper the default for every connection opened after this.
  sqlite3_vfs_register(&gFaultyVfs, 1);
}

// Disarming first keeps a leftover fault from reaching later tests. The root must be looked up
// before unregistering, while systemVfs can still find it through the wrapper.
FaultyVfsAsDefault::~FaultyVfsAsDefault() {
  gDiskFault.armed = false;
  sqlite3_vfs* root = systemVfs();
  sqlite3_vfs_unregister(&gFaultyVfs);
  sqlite3_vfs_register(root, 1);
}

}  // namespace testing_support
