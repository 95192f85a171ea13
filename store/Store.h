// Umbrella header of the store library.
#pragma once

#include "store/CFolderWalker.h"
#include "store/CIdentities.h"
#include "store/CMessageEnumerator.h"
#include "store/CStoreLocation.h"
#include "store/CStorePtr.h"
#include "store/IMimeMessage.h"
#include "store/IStoreFolder.h"
#include "store/IStoreNamespace.h"
#include "store/IStream.h"
#include "store/StoreNamespace.h"
#include "store/StoreTypes.h"
#include "store/StreamText.h"
#include "store/StringFormat.h"
