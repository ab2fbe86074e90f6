#include "loadfile/delete_docs.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <vector>

#ifdef Q_OS_WIN
#include <QDirIterator>

#include <direct.h>
#include <stdio.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

enum class Kind { Missing, File, Link, Folder };

struct Listing {
  int error = 0;
  std::vector<QString> files;
  std::vector<QString> folders;
};

#ifdef Q_OS_WIN

Kind kindOf(const QString& path) {
  const QFileInfo info(path);
  // Symbolic links, junctions and shortcuts are removed themselves, never entered.
  if (info.isSymLink() || info.isJunction() || info.isShortcut()) return Kind::Link;
  if (!info.exists()) return Kind::Missing;
  return info.isDir() ? Kind::Folder : Kind::File;
}

Listing list(const QString& folder) {
  Listing listing;
  if (!QFileInfo(folder).isReadable()) {
    listing.error = EACCES;
    return listing;
  }
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    const QString path = it.next();
    const Kind kind = kindOf(path);
    if (kind == Kind::Folder) listing.folders.push_back(path);
    if (kind == Kind::File || kind == Kind::Link) listing.files.push_back(path);
  }
  return listing;
}

#else

Kind kindOf(const QString& path) {
  struct stat st;
  if (lstat(QFile::encodeName(path).constData(), &st) != 0) return Kind::Missing;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File;
}

Listing list(const QString& folder) {
  Listing listing;
  DIR* dir = opendir(QFile::encodeName(folder).constData());
  if (!dir) {
    listing.error = errno;
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      listing.error = errno;
      break;
    }
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    const QString path = folder + u'/' + QFile::decodeName(name);
    switch (kindOf(path)) {
      case Kind::Folder:
        listing.folders.push_back(path);
        break;
      case Kind::File:
      case Kind::Link:  // removed as itself, never entered
        listing.files.push_back(path);
        break;
      case Kind::Missing:
        break;
    }
  }
  closedir(dir);
  return listing;
}

#endif

qint64 deleteTree(const QString& folder, bool continueOnErrors, const RemoveEntry& remove) {
  const Listing listing = list(folder);
  if (listing.error != 0) return listing.error;

  qint64 first = 0;
  for (const QString& file : listing.files) {
    const int error = remove(file, false);
    if (error == 0) continue;
    if (!continueOnErrors) return error;
    if (first == 0) first = error;
  }
  for (const QString& sub : listing.folders) {
    const qint64 error = deleteTree(sub, continueOnErrors, remove);
    if (error == 0) continue;
    if (!continueOnErrors) return error;
    if (first == 0) first = error;
  }
  if (first != 0) return first;
  return remove(folder, true);
}

}  // namespace

int removeEntry(const QString& path, bool isFolder) {
#ifdef Q_OS_WIN
  const auto native = reinterpret_cast<const wchar_t*>(path.utf16());
  const QFileInfo info(path);
  // A link to a folder and a junction are removed like a folder, without touching the target.
  const bool asFolder = isFolder || ((info.isSymLink() || info.isJunction()) && info.isDir());
  const int rc = asFolder ? _wrmdir(native) : _wremove(native);
#else
  const QByteArray native = QFile::encodeName(path);
  const int rc = isFolder ? rmdir(native.constData()) : unlink(native.constData());
#endif
  return rc == 0 ? 0 : errno;
}

qint64 m_delete_docs(const QString& folder, bool continueOnErrors) {
  return m_delete_docs(folder, continueOnErrors, removeEntry);
}

qint64 m_delete_docs(const QString& folder, bool continueOnErrors, const RemoveEntry& remove) {
  if (folder.isEmpty()) return 0;
  switch (kindOf(folder)) {
    case Kind::Missing:
      return 0;
    case Kind::Link:
      // A link given as the folder goes as a link: what it points at lies outside.
      return remove(folder, false);
    case Kind::File:  // fails to list, and so is reported
    case Kind::Folder:
      break;
  }
  return deleteTree(folder, continueOnErrors, remove);
}
