#pragma once
// What a FETCH command asks for, built one item at a time. Each item is owned by the list as
// soon as it is made, so a failure at any step leaves nothing behind; the first failure sticks
// and the later items are not made.

#include <memory>
#include <vector>

struct mailimap_fetch_type;
struct mailimap_fetch_att;

/// The item list of one FETCH (or UID FETCH).
class CFetchItems
{
public:
    CFetchItems();
    ~CFetchItems();
    CFetchItems(const CFetchItems&) = delete;
    CFetchItems& operator=(const CFetchItems&) = delete;

    CFetchItems& Uid();
    CFetchItems& Flags();
    CFetchItems& InternalDate();
    CFetchItems& Size();
    CFetchItems& BodyStructure();
    /// BODY.PEEK[HEADER.FIELDS (...)] with these field names.
    CFetchItems& HeaderFields(const std::vector<const char*>& vecFields);
    /// BODY.PEEK[]: the whole text, without setting \Seen.
    CFetchItems& WholeText();
    CFetchItems& GmailLabels();

    /// False when some item could not be made (out of memory).
    bool Ok() const { return m_pType && m_bOk; }
    /// The list for the command; still owned here.
    mailimap_fetch_type* Get() const { return m_pType.get(); }

private:
    CFetchItems& Add(mailimap_fetch_att* pAtt);

    struct CTypeDeleter
    {
        void operator()(mailimap_fetch_type* p) const;
    };
    std::unique_ptr<mailimap_fetch_type, CTypeDeleter> m_pType;
    bool m_bOk = true;
};
