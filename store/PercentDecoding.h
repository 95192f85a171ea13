// "%XX" escapes, as the identities file writes its keys and addresses write user names.
#pragma once

#include <string>
#include <string_view>

/// str with every "%XX" (two hex digits) replaced by that byte; a '%' without them stays.
std::string PercentDecoded(std::string_view str);
