/*
 * Works out which API key, endpoint and folders are in force, and changes them on request.
 * Effective() settles each value separately, trying the runtime override, then the stored value,
 * then an environment variable; the endpoint and folders end in a default. Describe() and
 * OpenSession() both start from that result, one to report it and the other to refuse work whose
 * needs are not met. Configure() checks its input, then sets overrides only or also saves to the
 * settings object and the key store. The override map is shared state behind one lock, and stored
 * values other than the key are read through FTeskuSettingsSnapshot, which must be refreshed after
 * a save.
 */
#include "Settings/TeskuConfig.h"

#include "HAL/CriticalSection.h"
#include "HAL/PlatformMisc.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuEndpoints.h"
#include "Settings/TeskuSettings.h"
#include "Settings/TeskuSettingsSnapshot.h"
#include "Storage/TeskuSecretStore.h"
#include "TeskuLog.h"

namespace
{
	const TCHAR* const ApiKeyName = TEXT("api_key");
	const TCHAR* const ApiEndpointName = TEXT("api_endpoint");
	const TCHAR* const CacheDirName = TEXT("cache_dir");
	const TCHAR* const DownloadsDirName = TEXT("downloads_dir");

	const TCHAR* const KeyRule = TEXT("the API key goes only to https:// addresses (or plain http:// on this computer)");
	const TCHAR* const NoKeyMessage = TEXT("Set your Tesku API key in Editor Preferences > Plugins > Tesku.");

	// A function-local static is built on first use, so the lock is ready even for a caller that
	// runs during static initialisation.
	FCriticalSection& OverridesLock()
	{
		static FCriticalSection Lock;
		return Lock;
	}

	// Hold OverridesLock() for as long as the returned reference is in use.
	TMap<FString, FString>& Overrides()
	{
		static TMap<FString, FString> Map;
		return Map;
	}

	// Returns a copy made under the lock, so the text stays valid after another thread changes the
	// map. Empty means no override: SetRuntimeOverrides() removes a name rather than storing an
	// empty value for it.
	FString LookupOverride(const TCHAR* Name)
	{
		FScopeLock Lock(&OverridesLock());
		const FString* Value = Overrides().Find(Name);
		return Value ? *Value : FString();
	}

	// Trimmed so that a variable holding only blanks counts as unset.
	FString Environment(const TCHAR* Variable)
	{
		return FPlatformMisc::GetEnvironmentVariable(Variable).TrimStartAndEnd();
	}

	/** Effective() runs often; a refused endpoint is reported once per value, not on every call. */
	void WarnOnce(const FString& Message)
	{
		static FCriticalSection Lock;
		static TSet<FString> Warned;
		{
			// The lock covers the test and the insertion together, so two threads with the same
			// message cannot both log it. It is released before the logging call.
			FScopeLock ScopeLock(&Lock);
			if (Warned.Contains(Message)) { return; }
			Warned.Add(Message);
		}
		UE_LOG(LogTesku, Warning, TEXT("%s"), *Message);
	}

	FString WithoutTrailingSlashes(FString Value)
	{
		while (Value.EndsWith(TEXT("/"))) { Value.LeftChopInline(1); }
		return Value;
	}

	/** An endpoint the key may not be sent to; one of slashes only is no endpoint at all. */
	bool IsRefusedEndpoint(const FString& Endpoint)
	{
		const FString Stripped = WithoutTrailingSlashes(Endpoint);
		return !Stripped.IsEmpty() && !FTeskuEndpoints::CarriesKeySafely(Stripped);
	}

	/** The first non-empty of override, stored and environment. */
	FString ResolveFolder(const TCHAR* Name, const FString& StoredValue, bool bHasStored, const TCHAR* Variable)
	{
		FString Value = LookupOverride(Name);
		// Trimming comes before the next emptiness test, so a stored folder of blanks still lets
		// the environment variable apply. Without a settings snapshot the stored step is skipped.
		if (Value.IsEmpty() && bHasStored) { Value = StoredValue.TrimStartAndEnd(); }
		if (Value.IsEmpty()) { Value = Environment(Variable); }
		return Value;
	}
}

const TArray<FString>& FTeskuConfig::SettingNames()
{
	static const TArray<FString> Names = {ApiKeyName, ApiEndpointName, CacheDirName, DownloadsDirName};
	return Names;
}

// FString equality ignores case, so "API_KEY" is accepted as well as "api_key".
bool FTeskuConfig::IsSettingName(const FString& SettingName)
{
	return SettingNames().Contains(SettingName);
}

// Builds a fresh result on each call, so a caller keeps a consistent copy while later changes show
// up only in the next call.
FTeskuEffectiveSettings FTeskuConfig::Effective()
{
	FTeskuEffectiveSettings Out;
	// Read once, so the endpoint and both folders come from the same snapshot even if a refresh
	// happens meanwhile.
	const FTeskuSettingsSnapshot Stored = FTeskuSettingsSnapshot::Read();

	// The overrides lock is let go before the key store takes its own.
	Out.ApiKey = LookupOverride(ApiKeyName);
	// Each condition assigns ApiKey as it tests it, so the first non-empty source wins and names
	// itself in KeySource. If all three are empty, KeySource keeps its initial value.
	if (!Out.ApiKey.IsEmpty()) { Out.KeySource = TEXT("override"); }
	else if (!(Out.ApiKey = FTeskuSecretStore::Get()).IsEmpty()) { Out.KeySource = TEXT("stored"); }
	else if (!(Out.ApiKey = Environment(TEXT("TESKU_API_KEY"))).IsEmpty()) { Out.KeySource = TEXT("env"); }

	// An endpoint that would carry the key in clear to another computer is never used.
	FString Endpoint = LookupOverride(ApiEndpointName);
	if (IsRefusedEndpoint(Endpoint))
	{
		WarnOnce(FString::Printf(TEXT("Ignoring the api_endpoint override for %s: %s."), *FTeskuEndpoints::HostOf(Endpoint), KeyRule));
		Endpoint.Empty();
	}
	// Emptying a refused override above is what lets the stored endpoint be tried here; a refused
	// stored one falls through to the environment in the same way.
	if (Endpoint.IsEmpty() && Stored.bHasSettings)
	{
		Endpoint = Stored.ApiEndpoint.TrimStartAndEnd();
		// UTeskuSettings starts with the default address in this field, so that value has to count
		// as "not chosen". Otherwise the stored default would win each time and TESKU_API_ENDPOINT
		// would never be reached.
		if (Endpoint == FTeskuEndpoints::DefaultApi()) { Endpoint.Empty(); }
		if (IsRefusedEndpoint(Endpoint))
		{
			WarnOnce(FString::Printf(TEXT("Ignoring the stored API endpoint for %s: %s."), *FTeskuEndpoints::HostOf(Endpoint), KeyRule));
			Endpoint.Empty();
		}
	}
	if (Endpoint.IsEmpty())
	{
		Endpoint = Environment(TEXT("TESKU_API_ENDPOINT"));
		if (IsRefusedEndpoint(Endpoint))
		{
			// Only a refusal at this last source is recorded in the result. The address still
			// becomes the default below, but OpenSession() uses this text to stop calls that need
			// the key.
			Out.EndpointProblem = FString::Printf(TEXT("TESKU_API_ENDPOINT is refused: %s."), KeyRule);
			WarnOnce(FString::Printf(TEXT("%s (%s)"), *Out.EndpointProblem, *FTeskuEndpoints::HostOf(Endpoint)));
			Endpoint.Empty();
		}
	}
	// An endpoint made only of slashes passes the refusal test, becomes empty here and so ends as
	// the default.
	Out.ApiEndpoint = WithoutTrailingSlashes(Endpoint);
	if (Out.ApiEndpoint.IsEmpty()) { Out.ApiEndpoint = FTeskuEndpoints::DefaultApi(); }

	Out.CacheDir = ResolveFolder(CacheDirName, Stored.CacheDir, Stored.bHasSettings, TEXT("TESKU_CACHE_DIR"));
	if (Out.CacheDir.IsEmpty()) { Out.CacheDir = FTeskuStorage::DefaultCacheDir(); }
	Out.DownloadsDir = ResolveFolder(DownloadsDirName, Stored.DownloadsDir, Stored.bHasSettings, TEXT("TESKU_DOWNLOADS_DIR"));
	if (Out.DownloadsDir.IsEmpty()) { Out.DownloadsDir = FTeskuStorage::DefaultDownloadsDir(); }

	{
		FScopeLock Lock(&OverridesLock());
		Overrides().GetKeys(Out.Overridden);
	}
	// Map keys come in no promised order; sorting gives Describe() a steady list.
	Out.Overridden.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
	return Out;
}

// Applies a set of named values, for this process only or also on disk. A missing or null field
// leaves its setting alone, while an empty string clears it: {"cache_dir": ""} drops the override
// and, with persist, empties the stored folder too. Null Params is a successful call that does
// nothing.
TValueOrError<void, FTeskuError> FTeskuConfig::Configure(const TSharedPtr<FJsonObject>& Params)
{
	if (!Params.IsValid()) { return MakeValue(); }

	// Every check comes before any change, so a refused call changes nothing.
	TMap<FString, FString> Given;
	for (const FString& Name : SettingNames())
	{
		const TSharedPtr<FJsonValue> Value = Params->TryGetField(Name);
		if (!Value.IsValid() || Value->Type == EJson::Null) { continue; }
		FString Text;
		if (!Value->TryGetString(Text)) { return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s must be a string."), *Name))); }
		// Values are trimmed here, so the checks below and the stored text see the same string and
		// a value of blanks means "clear".
		Given.Add(Name, Text.TrimStartAndEnd());
	}

	bool bPersist = false;
	const TSharedPtr<FJsonValue> PersistValue = Params->TryGetField(TEXT("persist"));
	if (PersistValue.IsValid() && PersistValue->Type != EJson::Null)
	{
		// Only a JSON boolean is accepted; the string "true" is an error, not a yes.
		if (PersistValue->Type != EJson::Boolean) { return MakeError(FTeskuError::InvalidParams(TEXT("persist must be a boolean."))); }
		bPersist = PersistValue->AsBool();
	}

	// An empty endpoint skips the check because it asks for the default back.
	if (const FString* Endpoint = Given.Find(ApiEndpointName); Endpoint && !Endpoint->IsEmpty())
	{
		TValueOrError<void, FTeskuError> Checked = FTeskuEndpoints::Check(*Endpoint, ApiEndpointName);
		if (Checked.HasError()) { return MakeError(Checked.StealError()); }
	}
	for (const TCHAR* Name : {CacheDirName, DownloadsDirName})
	{
		const FString* Folder = Given.Find(Name);
		if (Folder && !Folder->IsEmpty() && FPaths::IsRelative(*Folder))
		{
			return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s must be an absolute path."), Name)));
		}
	}

	// Without persist the values live only in the override map, and go when they are cleared or
	// the process ends.
	if (!bPersist)
	{
		SetRuntimeOverrides(Given);
		return MakeValue();
	}

	UTeskuSettings* Settings = UTeskuSettings::Get();
	if (!Settings) { return MakeError(FTeskuError::Service(TEXT("The editor settings are not available to persist into."), TEXT("settings"))); }
	// Kept so that a failed save can put all three fields back, including those this call did not
	// touch.
	const FString OldEndpoint = Settings->ApiEndpoint;
	const FDirectoryPath OldCacheDir = Settings->CacheDir;
	const FDirectoryPath OldDownloadsDir = Settings->DownloadsDir;
	bool bSettingsChanged = false;
	if (const FString* Endpoint = Given.Find(ApiEndpointName))
	{
		const FString Stripped = WithoutTrailingSlashes(*Endpoint);
		// Clearing stores the default address, which Effective() reads as "not chosen", so the
		// environment variable can apply again.
		Settings->ApiEndpoint = Endpoint->IsEmpty() ? FString(FTeskuEndpoints::DefaultApi()) : Stripped;
		bSettingsChanged = true;
	}
	if (const FString* Folder = Given.Find(CacheDirName))
	{
		Settings->CacheDir.Path = *Folder;
		bSettingsChanged = true;
	}
	if (const FString* Folder = Given.Find(DownloadsDirName))
	{
		Settings->DownloadsDir.Path = *Folder;
		bSettingsChanged = true;
	}
	// Saving comes before the overrides and the key store are touched, so a failure here has only
	// these three fields to undo.
	if (bSettingsChanged && !Settings->TrySaveConfig())
	{
		// Not kept on disk means not applied: a restart would bring the old values back.
		Settings->ApiEndpoint = OldEndpoint;
		Settings->CacheDir = OldCacheDir;
		Settings->DownloadsDir = OldDownloadsDir;
		Settings->SaveConfig();
		const FString File = GConfig ? GConfig->GetConfigFilename(*Settings->GetClass()->GetConfigName()) : FString();
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("The settings could not be saved: %s cannot be written. Nothing was changed."), *File),
			TEXT("settings_not_saved")));
	}
	// Persisted values become overrides as well. An older override would otherwise go on hiding
	// the newly saved value, since overrides are looked up first; an empty value removes the old
	// one.
	SetRuntimeOverrides(Given);
	// Effective() reads the snapshot and not the settings object, so without this the saved values
	// would stay unseen there.
	if (bSettingsChanged) { FTeskuSettingsSnapshot::Refresh(Settings); }
	if (const FString* Key = Given.Find(ApiKeyName))
	{
		if (!FTeskuSecretStore::Set(*Key)) { return MakeError(FTeskuError::Service(TEXT("Could not store the API key on this machine."), TEXT("secret_store"))); }
	}
	return MakeValue();
}

// Reports the settings in force as JSON. The key itself is left out: only whether one is set and
// which source it came from are given.
TSharedPtr<FJsonObject> FTeskuConfig::Describe(const FString& Version, const FString& UnrealVersion, bool bBackground)
{
	const FTeskuEffectiveSettings Settings = Effective();
	FString Problem;
	const bool bConfigured = Settings.Storage().IsConfigured(&Problem);

	TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("version"), Version);
	Object->SetBoolField(TEXT("background"), bBackground);
	Object->SetStringField(TEXT("unreal_version"), UnrealVersion);
	Object->SetBoolField(TEXT("api_key_set"), Settings.HasKey());
	Object->SetStringField(TEXT("api_key_source"), Settings.KeySource);
	Object->SetStringField(TEXT("api_endpoint"), Settings.ApiEndpoint);
	Object->SetBoolField(TEXT("storage_configured"), bConfigured);
	// The setting is named rather than the folder, so the text carries no path of this computer.
	if (!Settings.CacheDir.IsEmpty()) { Problem.ReplaceInline(*Settings.CacheDir, TEXT("the cache_dir folder"), ESearchCase::CaseSensitive); }
	if (!Settings.DownloadsDir.IsEmpty()) { Problem.ReplaceInline(*Settings.DownloadsDir, TEXT("the downloads_dir folder"), ESearchCase::CaseSensitive); }
	Object->SetStringField(TEXT("storage_problem"), bConfigured ? FString() : Problem);
	Object->SetStringField(TEXT("cache_dir"), Settings.CacheDir);
	Object->SetStringField(TEXT("downloads_dir"), Settings.DownloadsDir);
	TArray<TSharedPtr<FJsonValue>> Names;
	for (const FString& Name : Settings.Overridden) { Names.Add(MakeShared<FJsonValueString>(Name)); }
	Object->SetArrayField(TEXT("overridden"), Names);
	// Present only when the environment's endpoint was refused, so readers must allow for the
	// field being absent.
	if (!Settings.EndpointProblem.IsEmpty()) { Object->SetStringField(TEXT("api_endpoint_problem"), Settings.EndpointProblem); }
	return Object;
}

// Gate for work that needs the key, the storage folders or both. The tests run in a fixed order
// and the first failure is returned: missing key, refused endpoint, then storage. On success the
// caller gets the very settings that were tested.
TValueOrError<FTeskuEffectiveSettings, FTeskuError> FTeskuConfig::OpenSession(bool bNeedKey, bool bNeedStorage)
{
	FTeskuEffectiveSettings Settings = Effective();
	if (bNeedKey && !Settings.HasKey()) { return MakeError(FTeskuError::Auth(NoKeyMessage, 401)); }
	// By now Effective() has put the default address in place of the refused one, yet a call that
	// needs the key stops here instead of sending it there.
	if (bNeedKey && !Settings.EndpointProblem.IsEmpty()) { return MakeError(FTeskuError::Service(Settings.EndpointProblem, TEXT("insecure_endpoint"))); }
	if (bNeedStorage)
	{
		FString Problem;
		if (!Settings.Storage().IsConfigured(&Problem)) { return MakeError(FTeskuError::Service(Problem, TEXT("storage"))); }
	}
	return MakeValue(MoveTemp(Settings));
}

TMap<FString, FString> FTeskuConfig::RuntimeOverrides()
{
	FScopeLock Lock(&OverridesLock());
	return Overrides();
}

// Merges into the current overrides: names not passed in keep their value, and an empty value
// removes its name.
void FTeskuConfig::SetRuntimeOverrides(const TMap<FString, FString>& InOverrides)
{
	// Held over the whole loop, so RuntimeOverrides() cannot copy a half-applied batch.
	FScopeLock Lock(&OverridesLock());
	for (const auto& Entry : InOverrides)
	{
		// This test also guards the dereference of FindByKey() below: both search the same list
		// with the same comparison, so a name that passes here is found there.
		if (!IsSettingName(Entry.Key))
		{
			UE_LOG(LogTesku, Warning, TEXT("Ignoring unknown setting override '%s'."), *Entry.Key);
			continue;
		}
		// Stored under the canonical name, so the override map's keys read the same everywhere.
		const FString& Name = *SettingNames().FindByKey(Entry.Key);
		const FString Value = Entry.Value.TrimStartAndEnd();
		if (Value.IsEmpty())
		{
			Overrides().Remove(Name);
			continue;
		}
		// A refused address leaves any earlier endpoint override in place, because the loop moves
		// on before Add().
		if (Name == ApiEndpointName && IsRefusedEndpoint(Value))
		{
			UE_LOG(LogTesku, Warning, TEXT("Ignoring the api_endpoint override for %s: %s."), *FTeskuEndpoints::HostOf(Value), KeyRule);
			continue;
		}
		Overrides().Add(Name, Value);
	}
}

// Stored values, environment variables and defaults show through again from the next Effective()
// call.
void FTeskuConfig::ClearRuntimeOverrides()
{
	FScopeLock Lock(&OverridesLock());
	Overrides().Empty();
}
