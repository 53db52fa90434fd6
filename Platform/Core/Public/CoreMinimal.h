// The engine's minimal set of core headers, included by nearly every file.
#pragma once

#include "CoreTypes.h"
#include "Templates/UnrealTemplate.h"
#include "Templates/TypeHash.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include "Templates/UniquePtr.h"
#include "Templates/Tuple.h"
#include "Templates/ValueOrError.h"
#include "Misc/Optional.h"
#include "Misc/CString.h"
#include "Misc/Char.h"
#include "Containers/Array.h"
#include "Containers/Set.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Containers/StringConv.h"
