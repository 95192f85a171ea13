/*
 * Each entry pairs a literal name with a maker that builds a fresh dialog on every call, owned by
 * the caller through unique_ptr, so a test can make, inspect and drop each dialog in turn without
 * leaking into the next. The makers give each constructor fixed sample arguments: an empty
 * identity and no taken names, sample account and certificate texts, or a store session that holds
 * no store.
 */
#pragma once
// Every dialog the program builds from a template, made without a store, for the tests that
// look at all of them (their texts' fit, their language).

#include "app/CActivityDialog.h"
#include "app/CArchiveDlg.h"
#include "app/CCleanupDlg.h"
#include "resources/StringTable.h"
#include "store/CIdentities.h"
#include "support/CAboutDlg.h"
#include "support/CAccountDlg.h"
#include "support/CCertificateDlg.h"
#include "support/CPasswordDlg.h"
#include "support/CPreferencesDlg.h"
#include "support/CUpdateDlg.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vt::test
{

// pszName is a string literal, so an entry can be copied freely and the name stays valid for the
// whole run.
struct CDialogMaker
{
    const char* pszName;
    std::function<std::unique_ptr<QDialog>()> fnMake;
};

// Builds the vector on each call, so any lambda state beyond the function-local statics below
// starts fresh for every caller.
inline std::vector<CDialogMaker> AllDialogs()
{
    return {
        {"Preferences", [] { return std::make_unique<CPreferencesDlg>(); }},
        {"About", [] { return std::make_unique<CAboutDlg>(); }},
        {"Account",
         [] { return std::make_unique<CAccountDlg>(CIdentity(), std::vector<std::string>()); }},
        {"Password",
         []
         {
             return std::make_unique<CPasswordDlg>(QStringLiteral("anna.de.vries@example.org"),
                                                   QStringLiteral("imap.example.org"), QString());
         }},
        {"Certificate",
         []
         {
             CPeerCertificate certificate;
             certificate.problem = ECertificateProblem::UnknownIssuer;
             certificate.strHost = "imap.example.org";
             certificate.strSubject = "CN=imap.example.org,O=Voorbeeld BV,C=NL";
             certificate.strIssuer = "CN=Voorbeeld CA,O=Voorbeeld BV,C=NL";
             certificate.strNotBefore = "2026-01-01 00:00:00 UTC";
             certificate.strNotAfter = "2027-01-01 00:00:00 UTC";
             // Sixty-four characters, as long as a SHA-256 digest written in hex (32 bytes), so
             // the fingerprint line has its full width.
             certificate.strSha256 = std::string(64, 'a');
             return std::make_unique<CCertificateDlg>(certificate);
         }},
        {"Update", [] { return std::make_unique<CUpdateDlg>(); }},
        {"Cleanup",
         []
         {
             // Without a store: only the texts and places matter here.
             static CStoreSession session;
             // The function-local static lives until the program ends, outliving every dialog made
             // from it, and one session is shared by all Cleanup dialogs this maker returns.
             return std::make_unique<CCleanupDlg>(session, 0, nullptr, nullptr);
         }},
        {"Archive",
         []
         {
             static CStoreSession session;
             // This static is a separate session from the Cleanup maker's, shared only among
             // Archive dialogs.
             return std::make_unique<CArchiveDlg>(session, nullptr, nullptr);
         }},
        {"Activity",
         []
         {
             // The dialog is given a string-table text before it is returned, so it is inspected
             // with a line shown instead of an empty label.
             auto pActivity = std::make_unique<CActivityDialog>(nullptr);
             pActivity->ShowText(QString::fromStdString(LoadResString(IDS_LOADING_STORE)));
             return pActivity;
         }},
    };
}

} // namespace vt::test
