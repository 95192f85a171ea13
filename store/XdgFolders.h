// The user's folders that the XDG base directory rules name.
#pragma once

#include <string>

/// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; "" without either.
std::string XdgDataHome();
