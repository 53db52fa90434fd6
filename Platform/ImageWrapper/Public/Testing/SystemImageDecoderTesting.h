// Test access to the system image decoder: how often it was tried since the last reset.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	IMAGEWRAPPER_API int32 SystemImageDecodeAttempts();
	IMAGEWRAPPER_API void ResetSystemImageDecodeAttempts();
}
