// The texts of a listed message, put into its MESSAGEPROPS the one way every store does.
#pragma once

#include "store/StoreTypes.h"

#include <string_view>

class CDisplayText;

/// Scans strHead (the head of the message as stored, LF or CR LF) and fills the texts of
/// *pProps: the key and keywords (always set), the decoded Subject, its normal form, the display
/// From and To (null when the field is missing), the attachment count the head tells and the LF
/// flag. The strings share one allocation that starts at pszKey, which FreeMessageProps frees.
/// An empty strHead (an unreadable message) gives no texts. E_OUTOFMEMORY or S_OK.
HRESULT FillMessageTexts(std::string_view strHead, std::string_view strKey,
                         std::string_view strKeywords, CDisplayText& displayText,
                         MESSAGEPROPS* pProps);

/// Frees the texts FillMessageTexts put into *pProps and sets every string to null.
void FreeMessageTexts(MESSAGEPROPS* pProps);
