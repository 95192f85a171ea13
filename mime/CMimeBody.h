#pragma once

#include "mime/CMimeHeader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// One part of a message: its header, its content kept decoded in memory and, for a
/// multipart part, its child parts, which it owns. For a multipart part the content
/// holds the preamble.
///
/// Parsing splits multiparts only down to kMaxNestingDepth levels below the part
/// that Parse was called on; a multipart nested deeper keeps its whole body as
/// content, so hostile nesting cannot exhaust the stack.
class CMimeBody : public CMimeHeader
{
public:
    /// Deepest level (the parsed part being level 0) at which a multipart is still
    /// split into child parts.
    static constexpr int kMaxNestingDepth = 64;

    CMimeBody() = default;
    CMimeBody(const CMimeBody&) = delete;
    CMimeBody& operator=(const CMimeBody&) = delete;
    CMimeBody(CMimeBody&&) noexcept = default;
    CMimeBody& operator=(CMimeBody&&) noexcept = default;
    ~CMimeBody() override;

    /// Deletes all child parts, frees the content and removes all fields.
    void Clear() override;

    /// Upper bound of what Serialize writes; -1 when the text would not fit an int
    /// (or a coding cannot size it).
    int GetSerializedLength() const override;

    /// Writes the part as message text, never beyond buf + max, no terminating NUL.
    /// Returns the bytes written; 0 when the output does not fit into `max`; -1 when
    /// the part has children but no boundary.
    int Serialize(char* buf, int max) const override;

    /// Appends the header's fields, sets the content and appends child parts parsed
    /// from at most `len` bytes. Returns the bytes consumed (1..len), 0 when the
    /// header cannot be read, or -1 when a content buffer cannot be had.
    int Parse(const char* data, int len) override;

    /// New empty part (no fields), inserted before `before` when that is a child,
    /// else appended. The parent owns it; `mediaType` does not change its kind.
    CMimeBody* AddPart(const char* mediaType = nullptr, CMimeBody* before = nullptr);

    /// Removes and deletes `part` when it is a child of this part; any other pointer
    /// is left alone.
    void RemovePart(CMimeBody* part);

    /// Deletes all child parts.
    void RemoveAllParts();

    /// Appends the non-multipart parts of this subtree, depth first in document order
    /// (this part itself when it is not multipart). Returns the number appended. The
    /// pointers stay owned by the tree.
    int CollectLeafParts(std::vector<CMimeBody*>& out);

    /// The child parts in order, owned by this part.
    const std::vector<std::unique_ptr<CMimeBody>>& GetParts() const { return m_listParts; }

    /// Frees the content and allocates `size` bytes (uninitialised) as content of that
    /// size. False (content empty) when size is negative or memory is short.
    bool ReserveContent(int size);

    /// Content becomes a copy of `len` bytes of `data` plus a NUL byte; a `len` of 0
    /// takes the NUL-terminated length. Returns the length, or -1 (content empty) when
    /// the buffer cannot be had or `len` is negative.
    int SetContent(const char* data, int len = 0);

    /// Copies the content into `out` (left untouched when there is none). Returns the
    /// content size.
    int GetContent(std::string& out) const;

    /// The content bytes, owned by the part (null when there is none); valid until the
    /// content changes.
    const char* GetContentPtr() const { return m_pContent.get(); }

    int GetContentSize() const { return m_nContentSize; }

    /// Writes the content to `path` (created or truncated). True at once, without a
    /// file, for empty content; false when the file cannot be written completely.
    bool SaveContentToFile(const char* path) const;

    /// Replaces the content by the bytes of file `path` and names the content after
    /// the file (SetContentName with the text after the last "/"). The
    /// Content-Transfer-Encoding is left to the caller. False when it cannot be read.
    bool LoadContentFromFile(const char* path);

protected:
    int ParseAtDepth(const char* data, int len, int depth);
    /// 64-bit form of GetSerializedLength; -1 when a coding cannot size the content.
    std::int64_t GetBodyLength64() const;
    void FreeContent();

    std::unique_ptr<char[]> m_pContent; // followed by a NUL byte when filled
    int m_nContentSize = 0;
    std::vector<std::unique_ptr<CMimeBody>> m_listParts;
};
