/*
 * Defines the settings that belong to one user on one computer and keeps the rest of the plugin in
 * step with them. Values live on the class default object, and each load or edit of it is copied
 * to FTeskuSettingsSnapshot, which FTeskuConfig reads. The API key takes another path: the edit
 * field only passes it to the secret store and is then wiped. Changes to the relay settings are
 * also passed on to the relay client.
 */
#include "Settings/TeskuSettings.h"

#include "Misc/ConfigCacheIni.h"
#include "Server/TeskuRelayClient.h"
#include "Settings/TeskuEndpoints.h"
#include "Settings/TeskuSettingsSnapshot.h"
#include "Storage/TeskuSecretStore.h"

#define LOCTEXT_NAMESPACE "TeskuSettings"

namespace
{
	constexpr EPropertyFlags Saved = CPF_Config | CPF_Edit;
}

// ApiKeyEntry is CPF_Transient and lacks CPF_Config, so a typed key is not written to the config
// file with the other fields. Keep it that way if flags are changed. The port and rate limits bind
// only what is typed in the editor; a config file can still hold other numbers.
IMPLEMENT_CLASS(UTeskuSettings,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku"));
	Class.Property(TEXT("ApiKeyEntry"), &ThisClass::ApiKeyEntry, CPF_Transient | CPF_Edit)
		.Meta(TEXT("Category"), TEXT("Account")).Meta(TEXT("DisplayName"), TEXT("API key")).Meta(TEXT("PasswordField"), TEXT("true"));
	Class.Property(TEXT("CacheDir"), &ThisClass::CacheDir, Saved).Meta(TEXT("Category"), TEXT("Storage")).Meta(TEXT("DisplayName"), TEXT("Cache folder"));
	Class.Property(TEXT("DownloadsDir"), &ThisClass::DownloadsDir, Saved).Meta(TEXT("Category"), TEXT("Storage")).Meta(TEXT("DisplayName"), TEXT("Downloads folder"));
	Class.Property(TEXT("bShowCreditsInHeader"), &ThisClass::bShowCreditsInHeader, Saved)
		.Meta(TEXT("Category"), TEXT("Interface")).Meta(TEXT("DisplayName"), TEXT("Show credits in the Tesku tab"));
	Class.Property(TEXT("bMcpEnabled"), &ThisClass::bMcpEnabled, Saved).Meta(TEXT("Category"), TEXT("Agents")).Meta(TEXT("DisplayName"), TEXT("Enable MCP server"));
	Class.Property(TEXT("McpPort"), &ThisClass::McpPort, Saved)
		.Meta(TEXT("Category"), TEXT("Agents")).Meta(TEXT("DisplayName"), TEXT("MCP port"))
		.Meta(TEXT("ClampMin"), TEXT("1024")).Meta(TEXT("ClampMax"), TEXT("65535")).Meta(TEXT("EditCondition"), TEXT("bMcpEnabled"));
	Class.Property(TEXT("bControlServerEnabled"), &ThisClass::bControlServerEnabled, Saved)
		.Meta(TEXT("Category"), TEXT("Agents")).Meta(TEXT("DisplayName"), TEXT("Enable control server"));
	Class.Property(TEXT("ControlPort"), &ThisClass::ControlPort, Saved)
		.Meta(TEXT("Category"), TEXT("Agents")).Meta(TEXT("DisplayName"), TEXT("Control server port"))
		.Meta(TEXT("ClampMin"), TEXT("1024")).Meta(TEXT("ClampMax"), TEXT("65535")).Meta(TEXT("EditCondition"), TEXT("bControlServerEnabled"));
	Class.Property(TEXT("bAutostartServers"), &ThisClass::bAutostartServers, Saved)
		.Meta(TEXT("Category"), TEXT("Agents")).Meta(TEXT("DisplayName"), TEXT("Start servers with the editor"));
	Class.Property(TEXT("ApiEndpoint"), &ThisClass::ApiEndpoint, Saved).Meta(TEXT("Category"), TEXT("Network")).Meta(TEXT("DisplayName"), TEXT("API endpoint"));
	Class.Property(TEXT("RequestsPerMinute"), &ThisClass::RequestsPerMinute, Saved)
		.Meta(TEXT("Category"), TEXT("Network")).Meta(TEXT("DisplayName"), TEXT("Requests per minute"))
		.Meta(TEXT("ClampMin"), TEXT("1")).Meta(TEXT("ClampMax"), TEXT("6000"));
	Class.Property(TEXT("bRelayEnabled"), &ThisClass::bRelayEnabled, Saved | CPF_AdvancedDisplay)
		.Meta(TEXT("Category"), TEXT("Advanced")).Meta(TEXT("DisplayName"), TEXT("Connect to Tesku agents"));
	Class.Property(TEXT("RelayEndpoint"), &ThisClass::RelayEndpoint, Saved | CPF_AdvancedDisplay)
		.Meta(TEXT("Category"), TEXT("Advanced")).Meta(TEXT("DisplayName"), TEXT("Agent server")).Meta(TEXT("EditCondition"), TEXT("bRelayEnabled"));
)

UTeskuSettings::UTeskuSettings()
	: ApiEndpoint(FTeskuEndpoints::DefaultApi()), RelayEndpoint(FTeskuEndpoints::DefaultRelay())
{
}

UTeskuSettings::~UTeskuSettings() = default;

// Gives the mutable default object. Code that changes it directly must save it and refresh the
// snapshot itself, as FTeskuConfig::Configure() does.
UTeskuSettings* UTeskuSettings::Get()
{
	return GetMutableDefault<UTeskuSettings>();
}

// For callers that cannot go on without settings: a null object stops at the check instead of
// being returned.
const UTeskuSettings& UTeskuSettings::GetChecked()
{
	const UTeskuSettings* Settings = Get();
	check(Settings);
	return *Settings;
}

// Saves and reports whether the file reached the disk, which SaveConfig() alone does not tell.
// Having no config system or no matching file also counts as failure.
bool UTeskuSettings::TrySaveConfig()
{
	SaveConfig();
	// A file still marked changed is one that could not be written.
	const FConfigFile* File = GConfig ? GConfig->FindConfigFile(GetClass()->GetConfigName()) : nullptr;
	return File && !File->bDirty;
}

void UTeskuSettings::PostInitProperties()
{
	Super::PostInitProperties();
	// The snapshot mirrors the default object only; without this test any other instance being
	// created would overwrite it with its own values.
	if (HasAnyFlags(RF_ClassDefaultObject)) { FTeskuSettingsSnapshot::Refresh(this); }
}

// The key is stored and wiped before the base class handles the event, so code reacting to that
// event finds the entry field already empty.
void UTeskuSettings::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	const FName PropertyName = PropertyChangedEvent.GetPropertyName();
	if (PropertyName == GET_MEMBER_NAME_CHECKED(UTeskuSettings, ApiKeyEntry))
	{
		// A blank entry leaves the stored key as it is, so clearing the field does not remove the
		// key.
		if (!ApiKeyEntry.TrimStartAndEnd().IsEmpty()) { FTeskuSecretStore::Set(ApiKeyEntry); }
		// The typed key does not stay in memory longer than it must.
		for (TCHAR& Char : ApiKeyEntry) { Char = 0; }
		// Empty() alone gives up the buffer without clearing it, which is why the characters are
		// zeroed first.
		ApiKeyEntry.Empty();
	}

	Super::PostEditChangeProperty(PropertyChangedEvent);
	// Comes before the relay call, so anything reading the snapshot from there sees the new
	// values.
	if (HasAnyFlags(RF_ClassDefaultObject)) { FTeskuSettingsSnapshot::Refresh(this); }

	// Limited to the two relay fields, so other edits do not disturb the relay client.
	if (PropertyName == GET_MEMBER_NAME_CHECKED(UTeskuSettings, bRelayEnabled) || PropertyName == GET_MEMBER_NAME_CHECKED(UTeskuSettings, RelayEndpoint))
	{
		(void)FTeskuRelayClient::Get().ApplySettings();
	}
}

// "Editor" puts this page among the user's preferences, where NoKeyMessage in the config code
// sends people to enter a key. The names here and in that message have to match.
FName UTeskuSettings::GetContainerName() const
{
	return FName(TEXT("Editor"));
}

FName UTeskuSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}

FName UTeskuSettings::GetSectionName() const
{
	return FName(TEXT("Tesku"));
}

FText UTeskuSettings::GetSectionDescription() const
{
	return LOCTEXT("SectionDescription", "Your Tesku account, folders and connection. Saved for you on this computer, never in the project.");
}

#undef LOCTEXT_NAMESPACE
