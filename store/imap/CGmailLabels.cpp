/*
 * Parses the X-GM-LABELS item of a FETCH reply as a libetpan extension that accepts both quoted
 * labels and atoms that begin with a backslash. Register adds g_labelsApi to libetpan's extension
 * list once. libetpan then calls ParseLabels with the reply buffer and index; it walks the
 * parenthesised list through ReadLabel and hands back the labels wrapped in extension data.
 * FreeLabelsData releases that data, and LabelsOf reads the label list from data made either by
 * this reader or by libetpan's own.
 */
#include "store/imap/CGmailLabels.h"

#include "store/imap/CImapSession.h"

#include <libetpan/libetpan.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

namespace
{
// Lets unique_ptr free a half-built label list with libetpan's release function whenever
// ParseLabels returns early.
struct CLabelsDeleter
{
    void operator()(mailimap_msg_att_xgmlabels* p) const { mailimap_msg_att_xgmlabels_free(p); }
};

bool IsLabelAtomChar(char c)
{
    // Accepts printable ASCII except space and the characters that open a list, quoted string or
    // literal, or start an escape, so a ')' or ' ' ends an atom, as does any control or high byte.
    return c > ' ' && c < 0x7F && c != '(' && c != ')' && c != '{' && c != '"' && c != '\\';
}

void FreeLabelsData(mailimap_extension_data* pData);

int ParseLabels(int nCaller, mailstream*, MMAPString* pBuffer, mailimap_parser_context*,
                size_t* pnIndex, mailimap_extension_data** ppResult, size_t, progress_function*);

// Its address tags the data ParseLabels makes, which is how LabelsOf and FreeLabelsData recognise
// it.
mailimap_extension_api g_labelsApi = {const_cast<char*>("X-GM-LABELS with flags"), -1, ParseLabels,
                                      FreeLabelsData};

} // namespace

// Reads one label at *pi: a quoted string or an atom, which may start with a backslash.
bool CGmailLabels::ReadLabel(const char* p, size_t n, size_t* pi, std::string* pstrLabel)
{
    size_t i = *pi;
    if (i >= n)
        return false;
    if (p[i] == '"')
    {
        // Inside quotes a backslash skips to the next byte, which is copied as it is, so the
        // quoted text a\"b yields a"b.
        for (++i; i < n && p[i] != '"'; ++i)
        {
            if (p[i] == '\\')
                ++i;
            // A line end or NUL inside the quotes, or a buffer that ends right after a backslash,
            // rejects the label instead of reading on.
            if (i >= n || p[i] == '\r' || p[i] == '\n' || p[i] == '\0')
                return false;
            *pstrLabel += p[i];
        }
        // Reached only when no closing quote came before n.
        if (i >= n)
            return false;
        *pi = i + 1;
        return true;
    }
    const size_t nStart = i;
    // A leading backslash, as in \Inbox, is kept as part of the label.
    if (p[i] == '\\')
        ++i;
    while (i < n && IsLabelAtomChar(p[i]))
        ++i;
    // An empty atom or a lone backslash is no label, and *pi stays where it was.
    if (i == nStart || (i == nStart + 1 && p[nStart] == '\\'))
        return false;
    pstrLabel->assign(p + nStart, i - nStart);
    *pi = i;
    return true;
}

namespace
{
void FreeLabelsData(mailimap_extension_data* pData)
{
    if (!pData)
        return;
    mailimap_msg_att_xgmlabels_free(static_cast<mailimap_msg_att_xgmlabels*>(pData->ext_data));
    free(pData);
}

int ParseLabels(int nCaller, mailstream*, MMAPString* pBuffer, mailimap_parser_context*,
                size_t* pnIndex, mailimap_extension_data** ppResult, size_t, progress_function*)
{
    static constexpr char ITEM[] = "X-GM-LABELS (";
    constexpr size_t cbItem = sizeof(ITEM) - 1;
    // Only FETCH data is read; for any other caller this reader declines with a parse error.
    if (nCaller != MAILIMAP_EXTENDED_PARSER_FETCH_DATA || !pBuffer || !pBuffer->str)
        return MAILIMAP_ERROR_PARSE;
    const char* p = pBuffer->str;
    const size_t n = pBuffer->len;
    size_t i = *pnIndex;
    // The item name and its opening parenthesis match case-insensitively as one run, so exactly
    // one space must stand between them.
    if (i > n || n - i < cbItem || strncasecmp(p + i, ITEM, cbItem) != 0)
        return MAILIMAP_ERROR_PARSE;
    i += cbItem;
    std::unique_ptr<mailimap_msg_att_xgmlabels, CLabelsDeleter> pLabels(
        mailimap_msg_att_xgmlabels_new_empty());
    if (!pLabels)
        return MAILIMAP_ERROR_MEMORY;
    size_t nLabels = 0;
    while (i < n && p[i] != ')')
    {
        // Every label after the first must follow exactly one space, which p[i++] consumes.
        if (nLabels > 0 && p[i++] != ' ')
            return MAILIMAP_ERROR_PARSE;
        std::string strLabel;
        // One over the bound is kept, so that the caller can say there were too many.
        if (!CGmailLabels::ReadLabel(p, n, &i, &strLabel) ||
            ++nLabels > CImapSession::MAX_LABELS + 1)
            return MAILIMAP_ERROR_PARSE;
        // The list takes a malloc'd C string; when adding fails, this code frees the copy itself.
        char* psz = strdup(strLabel.c_str());
        if (!psz)
            return MAILIMAP_ERROR_MEMORY;
        if (mailimap_msg_att_xgmlabels_add(pLabels.get(), psz) != MAILIMAP_NO_ERROR)
        {
            free(psz);
            return MAILIMAP_ERROR_MEMORY;
        }
    }
    // i reached n with no ')', so the reply ended inside the list.
    if (i >= n)
        return MAILIMAP_ERROR_PARSE;
    // Tagged with g_labelsApi, so that LabelsOf accepts the data and FreeLabelsData releases it.
    mailimap_extension_data* pData = mailimap_extension_data_new(&g_labelsApi, 0, pLabels.get());
    if (!pData)
        return MAILIMAP_ERROR_MEMORY;
    pLabels.release(); // the extension data owns them now
    *ppResult = pData;
    *pnIndex = i + 1;
    return MAILIMAP_NO_ERROR;
}

} // namespace

// The labels a FETCH item carries, read by libetpan's reader or by ours; null when it is none.
const clist* CGmailLabels::LabelsOf(const mailimap_extension_data* pData)
{
    // Data of any other extension, or with no payload, gives null. Both readers store the same
    // label structure, so one cast serves both.
    if (!pData || !pData->ext_data ||
        (pData->ext_extension != &mailimap_extension_xgmlabels &&
         pData->ext_extension != &g_labelsApi))
        return nullptr;
    return static_cast<const mailimap_msg_att_xgmlabels*>(pData->ext_data)->att_labels;
}

void CGmailLabels::Register()
{
    // libetpan keeps its readers in one list for the process; ours joins it before any session
    // reads a reply.
    static std::once_flag s_labelsOnce;
    std::call_once(s_labelsOnce, [] { mailimap_extension_register(&g_labelsApi); });
}
