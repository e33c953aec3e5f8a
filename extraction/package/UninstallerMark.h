#pragma once
// How the package writer knows our uninstaller when it meets one: the
// product name of its version information (UTF-16 in the file). Shared by
// the uninstaller's resource script (Uninstall/Uninstall.rc) and setup-pack's
// inspect.
#define TOLQ_UNINSTALLER_PRODUCT "TOLQ Uninstall"
#define TOLQ_UNINSTALLER_VERSION "1.0"
