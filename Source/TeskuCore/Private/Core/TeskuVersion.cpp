/*
 * Reports the plugin's and the engine's versions as text and joins both into the User-Agent that
 * is sent with each HTTP attempt.
 */
#include "TeskuVersion.h"

#include "Interfaces/IPluginManager.h"
#include "Misc/EngineVersion.h"
#include "Settings/TeskuEndpoints.h"

FString FTeskuVersion::Get()
{
	// When the plugin is not found, "0.0.0" keeps the User-Agent well formed.
	const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(TEXT("Tesku"));
	return Plugin.IsValid() ? Plugin->GetDescriptor().VersionName : FString(TEXT("0.0.0"));
}

FString FTeskuVersion::Engine()
{
	return FEngineVersion::Current().ToString(EVersionComponent::Patch);
}

FString FTeskuVersion::EngineMinor()
{
	const FEngineVersion& Version = FEngineVersion::Current();
	return FString::Printf(TEXT("%d.%d"), (int32)Version.GetMajor(), (int32)Version.GetMinor());
}

FString FTeskuVersion::UserAgent()
{
	return FString::Printf(TEXT("tesku-unreal/%s UE/%s"), *Get(), *Engine());
}

const TCHAR* FTeskuVersion::AddonName()
{
	return TEXT("unreal");
}

const TCHAR* FTeskuVersion::DownloadUrl()
{
	// Static, because the returned pointer aims into this string and must outlive the call.
	static const FString Url = FString(FTeskuEndpoints::WebSite()) + TEXT("/dashboard/plugins");
	return *Url;
}
