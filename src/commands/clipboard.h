#ifndef QUILLBOX_COMMANDS_CLIPBOARD_H
#define QUILLBOX_COMMANDS_CLIPBOARD_H

#include "commands/commands.h"

namespace quillbox::commands {

/// The tidying every platform applies to the path it read: trim white space;
/// a text shorter than two bytes stays as it is ("" or "/"); otherwise every
/// trailing "/" goes.
QString clipboardPathFromText(const QString &text);

/// The macOS reading: asks the script engine (`osascript`) for the POSIX path
/// of the file reference on the clipboard.
Outcome readClipboardWithOsascript();

/// The Linux reading: the file addresses a file manager puts on the clipboard
/// (`x-special/gnome-copied-files`, then `text/uri-list`), read with
/// `wl-paste` under Wayland and `xclip` under X11; the first local file wins.
Outcome readClipboardWithFileManagerTargets();

}  // namespace quillbox::commands

#endif
