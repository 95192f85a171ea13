// Umbrella header of the store library.
#pragma once

#include "CIdentities.h"
#include "CStorePtr.h"
#include "IMimeMessage.h"
#include "IStoreFolder.h"
#include "IStoreNamespace.h"
#include "IStream.h"
#include "StoreNamespace.h"
#include "StoreTypes.h"
