// Shell actions that do nothing and report no error, for tests of the
// command service that don't look at the window.

#pragma once

#include "services/commandservice.h"

inline quillbox::ShellActions idleActions()
{
    quillbox::ShellActions actions;
    actions.setUpdateBadge = [](bool) { return std::optional<QString>(); };
    actions.closeMainWindow = []() { return std::optional<QString>(); };
    actions.forceQuit = []() {};
    return actions;
}
