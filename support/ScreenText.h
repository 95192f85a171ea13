#pragma once
// Where message bytes meet the screen: charset-aware conversion to display text.

#include <QString>
#include <string_view>

namespace vt
{

/// `bytes` as characters: by `strCharset` when Qt knows it, else UTF-8 when valid, else
/// Windows-1252 (the bytes 0x80-0x9F included; its five unassigned ones as U+FFFD).
QString DecodeForScreen(std::string_view bytes, std::string_view strCharset = {});

/// A store text (UTF-8 by contract, but never trusted) for a widget.
QString StoreText(std::string_view bytes);

/// A size in bytes as the window's language writes it: bytes below 1000, else units of 1000 as
/// the message list writes them, one decimal ("5,1 MB" in Dutch, "5.1 MB" in English); negative
/// sizes count as 0.
QString SizeText(long long cb);

} // namespace vt
