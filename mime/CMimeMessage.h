#pragma once

#include "mime/CMimeBody.h"

/// The root part of a message tree. Kept by value or on the heap; owns the tree.
class CMimeMessage : public CMimeBody
{
public:
    CMimeMessage() = default;
    CMimeMessage(CMimeMessage&&) noexcept = default;
    CMimeMessage& operator=(CMimeMessage&&) noexcept = default;
    ~CMimeMessage() override;
};
