// trimlet-cli list: the messages of one folder in store order.
#pragma once

#include "cli/CCliCommand.h"

/// The list command: a line per message (its id, time, size, attachment flag, sender,
/// addressees, subject and stable key), or one JSON document.
class CListCommand : public CCliCommand
{
public:
    const char* Name() const override { return "list"; }
    const char* Synopsis() const override { return "list FOLDER"; }
    const char* Description() const override;
    bool DashIsWord() const override { return true; }
    void AddOptions(CLI::App*) override {}
    int Run(CCliContext& context) override;
};
