// FStringOutputDevice: an output device that collects what it is given into a string (one line
// per message), for capturing what a console command prints.
#pragma once

#include "Containers/UnrealString.h"
#include "Misc/OutputDevice.h"

class FStringOutputDevice : public FOutputDevice, public FString
{
public:
	FStringOutputDevice() = default;
	using FOutputDevice::Serialize;
	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
	{
		if (!IsEmpty() && bAutoEmitLineTerminator) { Append(TEXT("\n")); }
		Append(V);
	}
};
