// The generate service's own test door, as the editor suites use it: the state read again from
// generate.json, as at editor start.
#pragma once

#include "Services/TeskuGenerateService.h"

struct FTeskuGenerateServiceTestAccess
{
	static void Unload()
	{
		FTeskuGenerateService::Get().State = FTeskuGenerateState();
		FTeskuGenerateService::Get().bStateLoaded = false;
	}
};
