#include "mainwindow.h"

#import <AppKit/AppKit.h>

namespace quillbox {

// The overlay title bar: transparent, its title hidden, the page's content
// running up under it with the window buttons floating over its corner.
void applyWindowStyle(QMainWindow *window, const WindowConfig &config)
{
    if (!config.overlayTitleBar)
        return;
    window->winId();  // make sure the native window exists
    NSView *view = reinterpret_cast<NSView *>(window->winId());
    NSWindow *ns = view.window;
    if (!ns)
        return;
    ns.titlebarAppearsTransparent = YES;
    ns.styleMask |= NSWindowStyleMaskFullSizeContentView;
    if (config.hiddenTitle)
        ns.titleVisibility = NSWindowTitleHidden;
}

}  // namespace quillbox
