#pragma once
// Where message bytes meet the screen: charset-aware conversion to display text.

#include <QString>
#include <string_view>

namespace vt
{

/// True when `bytes` is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

/// `bytes` as characters: by `strCharset` when Qt knows it, else UTF-8 when valid, else
/// Windows-1252 (the bytes 0x80-0x9F included).
QString DecodeForScreen(std::string_view bytes, std::string_view strCharset = {});

/// A store text (UTF-8 by contract, but never trusted) for a widget.
QString StoreText(std::string_view bytes);

} // namespace vt
