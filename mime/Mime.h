#pragma once

// Everything of the MIME library in one include. Call
// CMimeRegistry::RegisterStandardCodings() once before handling any message.

#include "mime/BoundaryGenerator.h"
#include "mime/CFieldCodeBase.h"
#include "mime/CMimeAttachment.h"
#include "mime/CMimeBody.h"
#include "mime/CMimeCodeBase.h"
#include "mime/CMimeCodeBase64.h"
#include "mime/CMimeCodeQP.h"
#include "mime/CMimeEncodedWord.h"
#include "mime/CMimeHeader.h"
#include "mime/CMimeHeaderField.h"
#include "mime/CMimeMessage.h"
#include "mime/CMimeParameters.h"
#include "mime/CMimeRegistry.h"
#include "mime/CharClassTable.h"
#include "mime/MimeTables.h"
#include "mime/TextScan.h"
