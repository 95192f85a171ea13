#pragma once
// Shared set-up of the main dialog tests: a clean settings and identities state, a fixture
// store as the default identity's, and message boxes that are recorded instead of shown.

#include "app/CParclipDlg.h"
#include "app/CStoreSession.h"
#include "store/CIdentities.h"
#include "support/CSettings.h"
#include "tests/app/CTestUserInterface.h"
#include "tests/app/TestMessages.h"
#include "tests/support/CScratchMaildir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

// Failed comparisons of texts print the text, not its bytes.
inline void PrintTo(const QString& str, std::ostream* pOut)
{
    *pOut << '"' << str.toStdString() << '"';
}

namespace vt::test
{

/// Processes events until `pred` holds or `nMs` passed; returns whether it holds.
inline bool WaitFor(const std::function<bool()>& pred, int nMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred())
    {
        if (timer.elapsed() > nMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

/// Base fixture of the dialog tests.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CSettings::RemoveAll();
        std::remove(CIdentities::DefaultPath().c_str());
        setenv("MAILDIR", m_store.Root().c_str(), 1);
        CStoreSession::SetNamespaceFactory({});
    }
    void TearDown() override { CStoreSession::SetNamespaceFactory({}); }

    /// The warning boxes shown so far.
    std::vector<QString> Boxes() const { return m_ui.Warnings(); }

    /// Starts the dialog and waits until the start-up chain has run (or the dialog ended).
    bool StartAndWait(CParclipDlg& dlg)
    {
        if (!dlg.Create())
            return false;
        return WaitFor([&] { return dlg.IsEnded() || !Boxes().empty() || dlg.InboxItem(); }) &&
               WaitFor([&] { return dlg.IsEnded() || !Boxes().empty() || !dlg.isHidden(); });
    }

    CScratchMaildir m_store;
    CTestUserInterface m_ui;
};

} // namespace vt::test
