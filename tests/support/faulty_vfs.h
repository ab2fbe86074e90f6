#pragma once

// A file system for SQLite that fails on request what a real disk and operating system can fail,
// for tests that hold the load to its promise when they do: every section whole or absent, the
// database intact, and a clear message.
//
// Modelled, one kind at a time, at the n-th call of its kind (or from then on, for a fault that
// lasts):
// - Write: an I/O error (a bad sector, a pulled USB disk, a lost network share) or a full disk
//   (SQLITE_FULL), which stays full.
// - Sync: the flush to stable storage fails (SQLITE_IOERR_FSYNC), as on a dying disk or a network
//   file system that lost the server.
// - Read: an I/O error while reading (SQLITE_IOERR_READ), as from a bad sector.
// - ShortRead: a read that reaches the file's end comes back short, as when the last block was
//   never written or another program has just cut the file: what there is, the rest zero-filled,
//   and SQLITE_IOERR_SHORT_READ, exactly as SQLite requires of a file system. Only such reads:
//   an operating system returns a short read of a regular file nowhere else (the system's own
//   file system reads on after a partial read), and SQLite takes the zeros for the file's end. A
//   cut from the middle of a file while it is written would spoil the database whatever the load
//   did, so it is not modelled.
// - Lock: taking or raising a file lock fails (SQLITE_IOERR_LOCK), as when a network file system's
//   lock service is gone, or is refused (SQLITE_BUSY) as when another process holds it.
// - CheckReservedLock: asking whether another connection holds the reserved lock fails
//   (SQLITE_IOERR_CHECKRESERVEDLOCK).
// Everything else passes through to the system's own file system ("unix" on POSIX, "win32" on
// Windows). Like SQLite's own test shims it wraps each open file and forwards; it registers itself
// as the default file system so that the connections the code under test opens use it.

#include <sqlite3.h>

#include <atomic>

namespace testing_support {

struct DiskFault {
  enum Op { Write, Sync, Read, ShortRead, Lock, CheckReservedLock };
  std::atomic<bool> armed{false};
  std::atomic<int> countdown{0};  // the call that fails: 1 = the next one
  std::atomic<Op> op{Write};
  std::atomic<int> code{SQLITE_IOERR_WRITE};
  std::atomic<bool> persistent{false};  // a full disk stays full
  std::atomic<int> calls{0};            // of `op` while armed
  std::atomic<int> injected{0};

  // Arms `what` to fail at its n-th call from now with `rc`.
  void arm(Op what, int rc, int n, bool lasting = false);
  // Whether this call of `what` fails, and how; SQLITE_OK to pass it through.
  int hit(Op what);
};

// The one fault the file system injects (SQLite's file systems are process-wide).
extern DiskFault gDiskFault;

// The name of the system's own file system, whether the faulty one is the default or not: for a
// connection of a test's own that no injected fault may reach.
const char* systemVfsName();

// While it lives, the faulty file system is SQLite's default.
class FaultyVfsAsDefault {
 public:
  FaultyVfsAsDefault();
  ~FaultyVfsAsDefault();
  FaultyVfsAsDefault(const FaultyVfsAsDefault&) = delete;
  FaultyVfsAsDefault& operator=(const FaultyVfsAsDefault&) = delete;
};

}  // namespace testing_support
