#pragma once
// The about box (template 100): name, version, copyright and the maker's mail and web links.

#include "support/CHyperLink.h"

#include <QDialog>

namespace vt
{

/// Dialog 100, run modally by the main window's "&Info".
class CAboutDlg : public QDialog
{
public:
    /// The maker's contact address behind the mail link.
    static constexpr const char* kContactMail = "support@brannick.example";

    explicit CAboutDlg(QWidget* pParent = nullptr);

    /// Links over statics 1047 (mail) and 1048 (web); owned by the dialog.
    CHyperLink* m_linkMail = nullptr;
    CHyperLink* m_linkWeb = nullptr;

protected:
    /// Binds the links (their text is their address until the real one is set) and sets the
    /// mail and web addresses.
    void OnInitDialog();
};

} // namespace vt
