/*
 * Builds the window's menu bar from literal items and two tables, and finds its items again by id.
 * Items of the program's own go through addItem, which stores the id as the object name and passes
 * it to the chosen callback; what the choice does is decided there. Editing items instead trigger
 * actions on the web page, and a few act on the window directly. The bar is assembled completely
 * before the window receives it.
 */
#include "menu.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

namespace quillbox {

namespace {

// The strings are UTF-8 literals. Rows in braces depend on the field order, both in the tables and
// in the temporary items that buildMenu passes to addItem.
struct Item {
    const char *id;  // nullptr: separator
    const char *label;
    const char *accelerator;
};

// Row order is menu order, and a row of three nulls becomes a separator.
const Item kParagraphItems[] = {
    {"fmt:h1", "一级标题", "CmdOrCtrl+1"},
    {"fmt:h2", "二级标题", "CmdOrCtrl+2"},
    {"fmt:h3", "三级标题", "CmdOrCtrl+3"},
    {"fmt:h4", "四级标题", "CmdOrCtrl+4"},
    {"fmt:h5", "五级标题", "CmdOrCtrl+5"},
    {"fmt:h6", "六级标题", "CmdOrCtrl+6"},
    {"fmt:paragraph", "段落", "CmdOrCtrl+0"},
    {nullptr, nullptr, nullptr},
    {"fmt:promote-heading", "提升标题级别", "CmdOrCtrl+="},
    {"fmt:demote-heading", "降低标题级别", "CmdOrCtrl+-"},
    {nullptr, nullptr, nullptr},
    {"fmt:blockquote", "引用", "Alt+CmdOrCtrl+Q"},
    {"fmt:ordered-list", "有序列表", "Alt+CmdOrCtrl+O"},
    {"fmt:bullet-list", "无序列表", "Alt+CmdOrCtrl+U"},
    {"fmt:task-list", "任务列表", "Alt+CmdOrCtrl+X"},
    {nullptr, nullptr, nullptr},
    {"fmt:code-block", "代码块", "Alt+CmdOrCtrl+C"},
    {"fmt:table", "插入表格", "Alt+CmdOrCtrl+T"},
    {"fmt:hr", "水平分割线", "Alt+CmdOrCtrl+-"},
};

// The loop over this table has no separator check, so every row needs an id and a label. A plain
// "Ctrl" here stays the Control key on macOS, unlike "CmdOrCtrl".
const Item kInlineItems[] = {
    {"fmt:bold", "加粗", "CmdOrCtrl+B"},
    {"fmt:italic", "斜体", "CmdOrCtrl+I"},
    {"fmt:inline-code", "内联代码", "Ctrl+Shift+`"},
    {"fmt:strike", "删除线", "Ctrl+Shift+X"},
};

// The callback and the id are copied into the connection, so neither the item nor the caller's
// function object has to outlive this call. Using the menu as context ends the connection when the
// menu is destroyed.
QAction *addItem(QMenu *menu, const Item &item, const std::function<void(const QString &)> &chosen)
{
    const QString id = QString::fromUtf8(item.id);
    auto *action = menu->addAction(QString::fromUtf8(item.label));
    action->setObjectName(id);
    action->setShortcut(acceleratorToKeySequence(QString::fromUtf8(item.accelerator)));
    // The key works whichever window of the application is active, and is taken before the web
    // page would handle it.
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->setEnabled(true);
    action->setCheckable(false);
    QObject::connect(action, &QAction::triggered, menu, [chosen, id]() { chosen(id); });
    return action;
}

/// A platform item acting natively: on macOS the system's own; elsewhere a
/// plain action, its key shown in the menu but left to the focused control.
QAction *addPredefined(QMenu *menu, const QString &label, QKeySequence::StandardKey key,
                       const std::function<void()> &act)
{
    auto *action = menu->addAction(label);
    action->setShortcut(QKeySequence(key));
    // This context limits the key to when the menu itself has focus, so Ctrl+C typed in the page
    // reaches the page instead of firing this action.
    action->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(action, &QAction::triggered, menu, act);
    return action;
}

}  // namespace

// Translates part by part: "Alt+CmdOrCtrl+Q" splits into Alt, CmdOrCtrl and Q, and is joined again
// as "Alt+Ctrl+Q". Parts that are not recognised pass through unchanged.
QKeySequence acceleratorToKeySequence(const QString &accelerator)
{
    QStringList parts;
    for (const QString &part : accelerator.split('+')) {
        if (part == QLatin1String("CmdOrCtrl"))
            parts << QStringLiteral("Ctrl");  // Qt's Ctrl is ⌘ on macOS
#ifdef Q_OS_MACOS
        else if (part == QLatin1String("Ctrl"))
            parts << QStringLiteral("Meta");  // the Control key itself
#endif
        else
            parts << part;
    }
    // Portable text keeps the modifier names independent of the user's language, and on macOS Qt
    // reads its "Ctrl" as ⌘ and "Meta" as Control.
    return QKeySequence(parts.join('+'), QKeySequence::PortableText);
}

std::optional<QString> buildMenu(QMainWindow *window, QWebEngineView *view,
                                 const std::function<void(const QString &)> &chosen)
{
    // Checked before anything is created, so a failure leaves the window's present menu bar as it
    // was.
    if (!window || !view)
        return QStringLiteral("no window to hold the menu");
    // The unique_ptr owns the bar until the window takes it. Each menu is created as a child of
    // the bar and is freed along with it.
    auto bar = std::make_unique<QMenuBar>();
    const QString product = QApplication::applicationDisplayName();

    // 1. The application menu.
    auto *app = new QMenu(product, bar.get());
    auto *about = app->addAction(QStringLiteral("关于 %1").arg(product));
    // On macOS Qt uses the role to move the item into the system's application menu; the settings
    // and quit items get theirs for the same reason.
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, window, [window, product]() {
        QMessageBox::about(window, product, QStringLiteral("%1 %2").arg(product, QApplication::applicationVersion()));
    });
    app->addSeparator();
    // The object name set by addItem lets findMenuItem return this action for kSettingsItemId
    // after the menu is installed.
    QAction *settings = addItem(app, {kSettingsItemId, "设置…", "CmdOrCtrl+,"}, chosen);
    settings->setMenuRole(QAction::PreferencesRole);
    app->addSeparator();
#ifdef Q_OS_MACOS
    // Hide and hide-others come with the system's application menu.
#else
    auto *hide = app->addAction(QStringLiteral("隐藏 %1").arg(product));
    QObject::connect(hide, &QAction::triggered, window, &QWidget::showMinimized);
#endif
    app->addSeparator();
    QAction *quit = addItem(app, {"menu-quit", "退出 墨笺Quillbox", "CmdOrCtrl+Q"}, chosen);
    quit->setMenuRole(QAction::QuitRole);

    // 2. File: export of the open document, or of a book from the tree.
    auto *file = new QMenu(QStringLiteral("文件"), bar.get());
    addItem(file, {"menu-export", "导出…", "Shift+CmdOrCtrl+E"}, chosen);

    // 3. Edit: acts on the focused control of the web view.
    auto *edit = new QMenu(QStringLiteral("Edit"), bar.get());
    // The page is looked up when the item is triggered, not when the menu is built, so a page set
    // on the view later is the one acted on. The view must outlive these actions.
    auto webAction = [view](QWebEnginePage::WebAction a) { return [view, a]() { view->page()->triggerAction(a); }; };
    addPredefined(edit, QStringLiteral("撤销"), QKeySequence::Undo, webAction(QWebEnginePage::Undo));
    addPredefined(edit, QStringLiteral("重做"), QKeySequence::Redo, webAction(QWebEnginePage::Redo));
    edit->addSeparator();
    addPredefined(edit, QStringLiteral("剪切"), QKeySequence::Cut, webAction(QWebEnginePage::Cut));
    addPredefined(edit, QStringLiteral("复制"), QKeySequence::Copy, webAction(QWebEnginePage::Copy));
    addPredefined(edit, QStringLiteral("粘贴"), QKeySequence::Paste, webAction(QWebEnginePage::Paste));
    addPredefined(edit, QStringLiteral("全选"), QKeySequence::SelectAll, webAction(QWebEnginePage::SelectAll));
    edit->addSeparator();
    addItem(edit, {"menu-find", "查找…", "CmdOrCtrl+F"}, chosen);
#ifdef Q_OS_MACOS
    addItem(edit, {"menu-replace", "替换…", "Alt+CmdOrCtrl+F"}, chosen);  // ⌘H hides the application
#else
    addItem(edit, {"menu-replace", "替换…", "CmdOrCtrl+H"}, chosen);
#endif

    // 4. Window.
    auto *windowMenu = new QMenu(QStringLiteral("Window"), bar.get());
    auto *minimize = windowMenu->addAction(QStringLiteral("最小化"));
    QObject::connect(minimize, &QAction::triggered, window, &QWidget::showMinimized);
    // Does not close the window itself. The id handed to the callback is the same text as
    // MainWindow::kCloseWindowEvent, which closeEvent broadcasts to the page.
    addItem(windowMenu, {"menu-close-window", "关闭窗口", "CmdOrCtrl+W"}, chosen);

    // 5. and 6. Paragraph and inline formats.
    auto *paragraph = new QMenu(QStringLiteral("段落"), bar.get());
    for (const Item &item : kParagraphItems) {
        if (item.id)
            addItem(paragraph, item, chosen);
        else
            paragraph->addSeparator();
    }
    auto *inlineFormats = new QMenu(QStringLiteral("格式"), bar.get());
    for (const Item &item : kInlineItems)
        addItem(inlineFormats, item, chosen);

    // 7. The bar, in order, installed whole.
    for (QMenu *menu : {app, file, edit, paragraph, inlineFormats, windowMenu})
        bar->addMenu(menu);
    // The window takes ownership here and deletes the bar it had before, so the unique_ptr has to
    // let go.
    window->setMenuBar(bar.release());
    return std::nullopt;
}

QAction *findMenuItem(QMainWindow *window, const QString &id)
{
    if (!window || !window->menuBar())
        return nullptr;
    // The search is recursive, which it must be because the actions belong to the menus and not to
    // the bar. QMainWindow::menuBar() creates an empty bar if there is none, so a call before
    // buildMenu finds nothing and returns null.
    return window->menuBar()->findChild<QAction *>(id);
}

}  // namespace quillbox
