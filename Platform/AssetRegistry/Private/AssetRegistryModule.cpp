/*
 * Keeps the one registry of the process in a function-local static, so the interface getter, the
 * module and the test seams all reach the same instance, whichever asks first. StartupModule
 * merely forces that first use, so the scan need not wait for a query.
 */
#include "AssetRegistry/AssetRegistryModule.h"

#include "AssetRegistryImpl.h"
#include "Modules/ModuleManager.h"
#include "Testing/AssetRegistryTesting.h"

namespace
{
	FAssetRegistryImpl& Registry()
	{
		// Made on first use, with its start-up scan; it lives as long as the process.
		static FAssetRegistryImpl* Instance = new FAssetRegistryImpl();
		return *Instance;
	}
}

IAssetRegistry* IAssetRegistry::Get()
{
	return &Registry();
}

void FAssetRegistryModule::StartupModule()
{
	(void)Registry();
}

IMPLEMENT_MODULE(FAssetRegistryModule, AssetRegistry)

namespace UE::Testing
{
	int32 GetAssetRegistryQueryCount() { return Registry().GetQueryCount(); }
	void ResetAssetRegistryQueryCount() { Registry().ResetQueryCount(); }
	void BeginAssetRegistryLoading() { Registry().BeginLoading(); }
	void FinishAssetRegistryLoading() { Registry().FinishLoading(); }
	void ResetAssetRegistry() { Registry().Reset(); }
}
