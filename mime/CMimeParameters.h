#pragma once

#include "mime/CMimeHeaderField.h"

#include <string>
#include <string_view>
#include <vector>

/// The parameters of a structured field value ("type/sub; a=1; b=\"x y\""), read the way
/// current mail readers read them: quoted strings with backslash escapes, unquoted values up to
/// the next ";" (spaces included), folds removed, and RFC 2231 extended values
/// (`attr*=charset'lang'%XX`) with continuations (`attr*0*=`, `attr*1=`, ...).
/// The design's FindParameter/GetParameter keep their own, narrower reading; this class serves
/// attachment names, which mail clients write in all these forms.
class CMimeParameters
{
public:
    /// A parameter value as bytes and the charset they are in (empty: not declared).
    struct CValue
    {
        std::string strBytes;
        std::string strCharset;
    };

    /// Reads the parameters of `field`, from its raw value when it held encoded words (so that
    /// a quote or ";" inside an encoded word stays inside its parameter) and then decodes each
    /// plain value's encoded words on their own. Plain values take the charset of their
    /// encoded words, extended ones their own.
    explicit CMimeParameters(const CMimeHeaderField& field);

    /// The value of `attr` (ASCII case-insensitive); the RFC 2231 form wins over the plain one
    /// when both are given. False when the parameter is absent.
    bool Get(std::string_view attr, CValue* pValue) const;

    /// The first token of the value (the media type or disposition type), lower-cased.
    const std::string& GetToken() const { return m_strToken; }

private:
    struct CRaw
    {
        std::string strAttr;    ///< lower-cased, without "*N" and "*"
        int nSection = -1;      ///< continuation number, -1 for none
        bool bExtended = false; ///< ended in "*": percent-encoded (with charset'lang' first)
        std::string strValue;   ///< unquoted, unfolded (plain ones: encoded words decoded)
        std::string strCharset; ///< of a plain value's encoded words
    };

    std::string m_strToken;
    std::string m_strFieldCharset;
    std::vector<CRaw> m_vecRaw;
};
