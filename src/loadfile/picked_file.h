#pragma once

#include "loadfile/unique_fd.h"

#include <QByteArray>
#include <QString>

// The load file the user picked, held by an open descriptor of its folder and its name there, so
// that the end of a run removes the very file that was deciphered and nothing else: not a file put
// under its name meanwhile, and nothing reached through a link swapped into its path.
class PickedFile {
 public:
  // How a removal went.
  enum class Removal {
    Removed,
    NotThere,  // the name names nothing any more
    Replaced,  // the name names another file (or nothing was ever opened): left alone
    Failed,    // the deciphered file is there and could not be removed
  };

  // Opens the folder that holds `path`, as it is now. False when there is none or it cannot be
  // opened; the file is then treated as unreadable.
  bool pick(const QString& path);
  // Opens the picked file for reading and remembers which file that is; invalid when it cannot be
  // opened (errno tells why).
  UniqueFd openForReading();
  // Removes the name while it still names the file that openForReading() opened. `error` is the
  // removal's error number with Failed.
  Removal remove(int& error) const;
  void reset();

 private:
  UniqueFd mFolder;
  QByteArray mName;
  bool mOpened = false;
  quint64 mDevice = 0;
  quint64 mInode = 0;
};
