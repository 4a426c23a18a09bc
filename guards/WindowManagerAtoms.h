#pragma once

namespace tarnwick::guards
{
/** Makes the window-manager atoms exist on the X server the plug-in's
    window will show on.

    The framework's window code asks the server for these atoms only where
    they exist, and then uses what it gets in its requests: on a server that
    no window manager has run on, None, which the server answers with an
    error (BadAtom) that ends the host. Made once, before the framework
    first connects its windows to the server, on a connection kept open for
    the process's life, they exist for it. Does nothing where there is no
    X server. */
void makeWindowManagerAtoms();
} // namespace tarnwick::guards
