#include "mainwindow.h"

namespace quillbox {

// Linux keeps the window manager's ordinary decorations; the page's own
// title bar sits under them.
void applyWindowStyle(QMainWindow *, const WindowConfig &) {}

}  // namespace quillbox
