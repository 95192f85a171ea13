/*
 * Builds the libetpan attribute list of one IMAP FETCH, one item per call. Each builder makes its
 * libetpan objects and hands the finished attribute to Add. Add either links it into the list or
 * frees it. After the first failure m_bOk stays false and later builders make nothing, so callers
 * can chain the calls and test Ok once.
 */
#include "store/imap/CFetchItems.h"

#include <libetpan/libetpan.h>

#include <cstdlib>
#include <cstring>

void CFetchItems::CTypeDeleter::operator()(mailimap_fetch_type* p) const
{
    mailimap_fetch_type_free(p);
}

CFetchItems::CFetchItems() : m_pType(mailimap_fetch_type_new_fetch_att_list_empty()) {}

CFetchItems::~CFetchItems() = default;

CFetchItems& CFetchItems::Add(mailimap_fetch_att* pAtt)
{
    // A null attribute means making it failed. Nothing needs freeing; only the failure is
    // recorded.
    if (!pAtt)
        m_bOk = false;
    else if (!Ok() ||
             mailimap_fetch_type_new_fetch_att_list_add(m_pType.get(), pAtt) != MAILIMAP_NO_ERROR)
    {
        // The list did not take the attribute, so it is still owned here and is freed.
        m_bOk = false;
        mailimap_fetch_att_free(pAtt);
    }
    return *this;
}

CFetchItems& CFetchItems::Uid()
{
    return Ok() ? Add(mailimap_fetch_att_new_uid()) : *this;
}

CFetchItems& CFetchItems::Flags()
{
    return Ok() ? Add(mailimap_fetch_att_new_flags()) : *this;
}

CFetchItems& CFetchItems::InternalDate()
{
    return Ok() ? Add(mailimap_fetch_att_new_internaldate()) : *this;
}

CFetchItems& CFetchItems::Size()
{
    return Ok() ? Add(mailimap_fetch_att_new_rfc822_size()) : *this;
}

CFetchItems& CFetchItems::BodyStructure()
{
    return Ok() ? Add(mailimap_fetch_att_new_bodystructure()) : *this;
}

CFetchItems& CFetchItems::GmailLabels()
{
    return Ok() ? Add(mailimap_fetch_att_new_xgmlabels()) : *this;
}

CFetchItems& CFetchItems::WholeText()
{
    if (!Ok())
        return *this;
    mailimap_section* pSection = mailimap_section_new(nullptr);
    mailimap_fetch_att* pBody =
        pSection ? mailimap_fetch_att_new_body_peek_section(pSection) : nullptr;
    // When the attribute cannot be made, the section was not taken over and is freed here.
    if (!pBody && pSection)
        mailimap_section_free(pSection);
    return Add(pBody);
}

CFetchItems& CFetchItems::HeaderFields(const std::vector<const char*>& vecFields)
{
    if (!Ok())
        return *this;
    // Each piece is owned here until the next takes it over.
    clist* pFields = clist_new();
    // An empty vecFields still yields a header list with no names.
    bool bOk = pFields != nullptr;
    for (size_t i = 0; bOk && i < vecFields.size(); ++i)
    {
        // Each name is copied so that the list owns its own strings, which the cleanup below
        // releases with free.
        char* pszName = strdup(vecFields[i]);
        bOk = pszName && clist_append(pFields, pszName) == 0;
        if (!bOk)
            free(pszName);
    }
    mailimap_header_list* pHeaderList = bOk ? mailimap_header_list_new(pFields) : nullptr;
    if (!pHeaderList && pFields)
    {
        // No header list took the clist, so its copied names and the clist itself are freed here.
        for (clistiter* it = clist_begin(pFields); it; it = clist_next(it))
            free(clist_content(it));
        clist_free(pFields);
    }
    // libetpan leaves the header list to the caller when it cannot make the section.
    mailimap_section* pSection =
        pHeaderList ? mailimap_section_new_header_fields(pHeaderList) : nullptr;
    if (!pSection && pHeaderList)
        mailimap_header_list_free(pHeaderList);
    mailimap_fetch_att* pBody =
        pSection ? mailimap_fetch_att_new_body_peek_section(pSection) : nullptr;
    // When the attribute cannot be made, the section (which holds the header list) is freed as a
    // whole.
    if (!pBody && pSection)
        mailimap_section_free(pSection);
    return Add(pBody);
}
