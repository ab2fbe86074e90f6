#include "loadfile/temp_folder.h"

#include "loadfile/delete_docs.h"
#include "loadfile/file_name.h"
#include "loadfile/folder_walk.h"
#include "loadfile/temp_folder_platform.h"

#include <QDir>

QString tempFolderPath(const QString& mvFolder) {
  if (mvFolder.isEmpty()) return {};
  return QDir(mvFolder).filePath(QString::fromLatin1(kTempFolderName));
}

namespace {

// Removes what stands under DwnTemp's name: a folder with m_delete_docs, which never follows a
// link; a link, a junction or a file as itself. True when nothing is there now.
bool removeWhatIsThere(int parent, const QString& mvFolder) {
  const QByteArray name = fileNameBytes(QString::fromLatin1(kTempFolderName));
  switch (folder_walk::kindAt(parent, name)) {
    case folder_walk::Kind::Missing:
      return true;
    case folder_walk::Kind::Folder:
      return m_delete_docs(tempFolderPath(mvFolder), false) == 0;
    case folder_walk::Kind::File:
    case folder_walk::Kind::Link:
      break;
  }
  return removeEntry({parent, name, false}) == 0;
}

}  // namespace

TempFolder openTempFolder(const QString& mvFolder) {
  TempFolder result;
  if (mvFolder.isEmpty()) return result;
  const UniqueFd parent = temp_folder::openMarvoltFolder(mvFolder);
  if (!parent.valid()) return result;
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueFd folder;
    if (!temp_folder::makeOrOpen(parent.get(), folder)) return result;
    if (folder.valid() &&
        (isOwnPrivateFolder(folder.get()) || temp_folder::madePrivate(folder.get()))) {
      result.outcome = TempFolder::Outcome::Ready;
      result.fd = std::move(folder);
      return result;
    }
    folder.reset();
    // Not ours, or not a folder at all: it goes, and is made anew.
    if (!removeWhatIsThere(parent.get(), mvFolder)) break;
  }
  result.outcome = TempFolder::Outcome::Foreign;
  return result;
}

UniqueFd openOwnTempFolder(const QString& mvFolder) {
  if (mvFolder.isEmpty()) return {};
  const UniqueFd parent = temp_folder::openMarvoltFolder(mvFolder);
  if (!parent.valid()) return {};
  UniqueFd folder = temp_folder::openExisting(parent.get());
  if (folder.valid() && !isOwnPrivateFolder(folder.get())) folder.reset();
  return folder;
}
