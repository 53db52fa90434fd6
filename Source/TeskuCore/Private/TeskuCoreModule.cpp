#include "Jobs/TeskuJobManager.h"
#include "Modules/ModuleManager.h"
#include "Server/TeskuRelayClient.h"
#include "TeskuLog.h"
#include "TeskuVersion.h"

/** The core module: announces itself at start-up and lets go of what still runs at shut-down;
 *  commands, servers and the relay are started by the editor module and the serve commandlet. */
class FTeskuCoreModule : public IModuleInterface
{
public:
	void StartupModule() override
	{
		UE_LOG(LogTesku, Log, TEXT("Tesku %s loaded (%s)"), *FTeskuVersion::Get(), *FTeskuVersion::UserAgent());
	}

	void ShutdownModule() override
	{
		// The relay first: it could otherwise start new work while the jobs are being let go.
		FTeskuRelayClient::Get().Stop();
		FTeskuJobManager::Get().DetachAll();
	}
};

IMPLEMENT_MODULE(FTeskuCoreModule, TeskuCore)
