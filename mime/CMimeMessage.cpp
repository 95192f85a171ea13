#include "mime/CMimeMessage.h"

// The body's destructor already frees the tree; the message type exists so that the
// root of a tree is recognisable in signatures.
CMimeMessage::~CMimeMessage() = default;
