#pragma once

// Qt's own texts (standard buttons, file dialogs, the command-line parser's --help lines) in
// Russian, like every text of ours. Call once the application object exists and before anything
// shows or builds such a text; the translation stays installed for the process's life.
void useRussianQtTexts();
