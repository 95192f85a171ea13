/*
 * Decides from a part's Content-Type and Content-Disposition fields whether it is an attachment
 * and what name it gives itself. IsAttachment combines GetName with IsDispositionAttachment, and
 * both name lookups go through GetNonEmpty.
 */
#include "mime/CMimeAttachment.h"

namespace
{
bool GetNonEmpty(const CMimeHeader& part, const char* pszField, const char* pszAttr,
                 CMimeParameters::CValue* pValue)
{
    const CMimeHeaderField* pField = part.FindField(pszField);
    if (!pField)
        return false;
    // An attribute that is present but empty counts as absent, so GetName falls through to the
    // filename.
    return CMimeParameters(*pField).Get(pszAttr, pValue) && !pValue->strBytes.empty();
}
} // namespace

bool CMimeAttachment::GetName(const CMimeHeader& part, CMimeParameters::CValue* pName)
{
    if (GetNonEmpty(part, "Content-Type", "name", pName) ||
        GetNonEmpty(part, "Content-Disposition", "filename", pName))
        return true;
    *pName = {};
    return false;
}

bool CMimeAttachment::IsDispositionAttachment(const CMimeHeader& part)
{
    const CMimeHeaderField* pField = part.FindField("Content-Disposition");
    return pField && CMimeParameters(*pField).GetToken() == "attachment";
}

bool CMimeAttachment::IsAttachment(const CMimeHeader& part)
{
    CMimeParameters::CValue name;
    return GetName(part, &name) || IsDispositionAttachment(part);
}
