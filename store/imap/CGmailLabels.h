#pragma once
// Gmail writes system labels as flags (\Inbox, \Important) where libetpan's own reader of
// X-GM-LABELS wants strings and fails the whole reply. This reader, tried after libetpan's, takes
// both; it reads only the line at hand and refuses a label sent as a literal (Gmail sends
// none: its labels are modified UTF-7), so a hostile reply ends as a malformed one.

#include <cstddef>
#include <string>

struct clist_s;
struct mailimap_extension_data;

/// The X-GM-LABELS reader the IMAP sessions use.
class CGmailLabels
{
public:
    /// Adds the reader to libetpan's (once for the process).
    static void Register();
    /// The labels a FETCH item carries, read by libetpan's reader or by ours; null when the
    /// item holds none.
    static const clist_s* LabelsOf(const mailimap_extension_data* pData);
    /// Reads one label at *pi of p[0, n): a quoted string or an atom, which may start with a
    /// backslash. False when there is none there; *pi moves past it.
    static bool ReadLabel(const char* p, size_t n, size_t* pi, std::string* pstrLabel);
};
