// Umbrella header of the store library.
#pragma once

#include "CFolderWalker.h"
#include "CIdentities.h"
#include "CMessageEnumerator.h"
#include "CStoreLocation.h"
#include "CStorePtr.h"
#include "IMimeMessage.h"
#include "IStoreFolder.h"
#include "IStoreNamespace.h"
#include "IStream.h"
#include "StoreNamespace.h"
#include "StoreTypes.h"
#include "StreamText.h"
#include "StringFormat.h"
