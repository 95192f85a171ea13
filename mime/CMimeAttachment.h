#pragma once

#include "mime/CMimeHeader.h"
#include "mime/CMimeParameters.h"

/// Which leaf parts are attachments and the names they give themselves: one rule for the
/// attachment list, the paper clip of the message list and the removal.
class CMimeAttachment
{
public:
    /// True when the part names a file (Content-Type "name" or Content-Disposition "filename",
    /// non-empty, in any form CMimeParameters reads) or its disposition type is "attachment".
    static bool IsAttachment(const CMimeHeader& part);

    /// The part's own name: the Content-Type "name", or where that is empty the
    /// Content-Disposition "filename". False (and *pName empty) when both are empty.
    static bool GetName(const CMimeHeader& part, CMimeParameters::CValue* pName);

    /// True when the Content-Disposition type is "attachment" (any case).
    static bool IsDispositionAttachment(const CMimeHeader& part);
};
