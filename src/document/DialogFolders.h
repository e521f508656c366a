#pragma once

#include <QString>

namespace tavrello {

// The kinds of file the file dialogs choose, each remembering its own folder.
enum class DialogFileKind { movie, imageSequence, sound, image, project };

// Where a file dialog for the kind opens: the folder last chosen for that kind while it still
// exists, else the preferred folder (when given and it exists), else the matching user folder
// (Videos for movies, Pictures for image sequences and images, Music for sound, the projects
// folder for projects), else the home folder. Never the folder the program was started from.
QString dialogStartFolder(DialogFileKind kind, const QString& preferred = QString());
// Remembers where a dialog for the kind was answered: the folder of a chosen file, or a chosen
// folder itself.
void rememberDialogFolder(DialogFileKind kind, const QString& chosenPath, bool isFolder = false);

// Documents/Tavrello Projects, where projects are kept (it may not exist yet).
QString projectsFolderPath();

} // namespace tavrello
