// trimlet-cli show: the raw text of one message.
#pragma once

#include "cli/CCliCommand.h"

/// The show command: the message's text as stored, or a JSON document holding it.
class CShowCommand : public CCliCommand
{
public:
    const char* Name() const override { return "show"; }
    const char* Synopsis() const override { return "show FOLDER ID"; }
    const char* Description() const override;
    bool DashIsWord() const override { return true; }
    void AddOptions(CLI::App*) override {}
    int Run(CCliContext& context) override;
};
