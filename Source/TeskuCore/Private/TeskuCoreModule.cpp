#include "Jobs/TeskuJobManager.h"
#include "Modules/ModuleManager.h"
#include "Server/TeskuRelayClient.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"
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
		// A run stopped while writing a state file leaves its temporary beside it.
		const int32 Removed = FTeskuStorage::RemoveLeftoversOfEarlierRuns(FTeskuConfig::Effective().CacheDir);
		if (Removed > 0) { UE_LOG(LogTesku, Log, TEXT("Removed %d temporary file(s) left by an earlier run"), Removed); }
	}

	void ShutdownModule() override
	{
		// The relay first: it could otherwise start new work while the jobs are being let go.
		FTeskuRelayClient::Get().Stop();
		FTeskuJobManager::Get().DetachAll();
	}
};

IMPLEMENT_MODULE(FTeskuCoreModule, TeskuCore)
