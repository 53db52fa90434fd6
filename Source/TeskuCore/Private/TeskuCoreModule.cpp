#include "Modules/ModuleManager.h"
#include "TeskuLog.h"
#include "TeskuVersion.h"

/** The core module: announces itself at start-up; registers nothing and starts nothing. */
class FTeskuCoreModule : public IModuleInterface
{
public:
	void StartupModule() override
	{
		UE_LOG(LogTesku, Log, TEXT("Tesku %s loaded (%s)"), *FTeskuVersion::Get(), *FTeskuVersion::UserAgent());
	}

	void ShutdownModule() override
	{
	}
};

IMPLEMENT_MODULE(FTeskuCoreModule, TeskuCore)
