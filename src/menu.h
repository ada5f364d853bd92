#ifndef QUILLBOX_MENU_H
#define QUILLBOX_MENU_H

#include <QKeySequence>
#include <QString>
#include <functional>
#include <optional>

class QMainWindow;
class QAction;
class QWebEngineView;

namespace quillbox {

inline constexpr char kSettingsItemId[] = "menu-settings";
inline const QString kSettingsLabel = QStringLiteral("设置…");
inline const QString kSettingsLabelUpdate = QStringLiteral("设置…（发现新版本）");

/// Turns an accelerator such as "Alt+CmdOrCtrl+Q" into a key sequence:
/// "CmdOrCtrl" is ⌘ on macOS and Ctrl elsewhere; "Ctrl" is the Control key.
QKeySequence acceleratorToKeySequence(const QString &accelerator);

/// Builds the five submenus and installs them as the window's menu bar.
/// `chosen` receives the id of every item of the program's own that the
/// author chooses. Returns the error when building fails; nothing is
/// installed then.
std::optional<QString> buildMenu(QMainWindow *window, QWebEngineView *view,
                                 const std::function<void(const QString &)> &chosen);

/// The installed menu's item with this id, if any.
QAction *findMenuItem(QMainWindow *window, const QString &id);

}  // namespace quillbox

#endif
