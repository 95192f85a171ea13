// trimlet-cli folders: every folder of the store, depth first in store order.
#pragma once

#include "cli/CCliCommand.h"

/// The folders command: ID <tab> TYPE <tab> PATH per folder, or one JSON document.
class CFoldersCommand : public CCliCommand
{
public:
    const char* Name() const override { return "folders"; }
    const char* Synopsis() const override { return "folders"; }
    const char* Description() const override;
    bool DashIsWord() const override { return true; }
    void AddOptions(CLI::App*) override {}
    int Run(CCliContext& context) override;
};
