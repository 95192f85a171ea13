#pragma once
// Pictures that an HTML body shows from its own message ("cid:" references): finding the
// references, and showing the pictures in the preview without letting the page load anything.

#include "attachments/CPreviewState.h"

#include <string>
#include <string_view>

namespace vt
{

/// The "cid:" references of HTML text.
class CInlineImages
{
public:
    /// Where "cid:<id>" stands in strHtml from nFrom on as a whole reference (letters in any
    /// case; not the start of a longer id); npos when nowhere.
    static size_t FindReference(std::string_view strHtml, std::string_view strId, size_t nFrom);

    /// strHtml with every image source "cid:<id>" that names a picture part of the loaded
    /// message (PNG, JPEG, GIF, WebP or BMP, up to kMaxImage bytes, kMaxTotal in all) replaced
    /// by a data: URL of that picture, which the preview shows without any request leaving it.
    /// Other references stay as they are.
    static std::string Embed(CPreviewState& state, std::string_view strHtml);

    static constexpr size_t kMaxImage = 5u << 20;
    static constexpr size_t kMaxTotal = 20u << 20;
};

} // namespace vt
