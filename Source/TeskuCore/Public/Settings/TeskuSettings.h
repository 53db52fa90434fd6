// UTeskuSettings: the user's own Tesku settings (account key entry, folders, credit display, local
// servers, service endpoint, relay), under Editor Preferences > Plugins > Tesku and saved per user,
// outside every project.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"
#include "Engine/EngineTypes.h"
#include "TeskuSettings.generated.h"

UCLASS(config = EditorSettings, meta = (DisplayName = "Tesku"))
class TESKUCORE_API UTeskuSettings : public UDeveloperSettings
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuSettings, UDeveloperSettings, CLASS_Config, CASTCLASS_None, TEXT("/Script/TeskuCore"), TESKUCORE_API)

public:
	static const TCHAR* StaticConfigName() { return TEXT("EditorSettings"); }

	UTeskuSettings();
	~UTeskuSettings() override;

	/** The class default object, mutable; null when it cannot be made. */
	static UTeskuSettings* Get();
	/** The same object, read-only; asserts that it exists. */
	static const UTeskuSettings& GetChecked();
	/** SaveConfig, and whether the file was really written (SaveConfig itself reports nothing). */
	bool TrySaveConfig();

	/** A key typed or pasted by the user: handed to the key store and emptied at once. Never saved. */
	UPROPERTY(Transient, EditAnywhere, Category = "Account", meta = (DisplayName = "API key", PasswordField = true))
	FString ApiKeyEntry;

	/** Thumbnails and the cached project listing; empty means the default cache folder. */
	UPROPERTY(config, EditAnywhere, Category = "Storage", meta = (DisplayName = "Cache folder"))
	FDirectoryPath CacheDir;

	/** Downloaded assets and generated textures; empty means the default downloads folder. */
	UPROPERTY(config, EditAnywhere, Category = "Storage", meta = (DisplayName = "Downloads folder"))
	FDirectoryPath DownloadsDir;

	/** Show the credit balance in the Tesku tab's header (off when recording or streaming the editor). */
	UPROPERTY(config, EditAnywhere, Category = "Interface", meta = (DisplayName = "Show credits in the Tesku tab"))
	bool bShowCreditsInHeader = true;

	/** Run the local MCP server on 127.0.0.1. */
	UPROPERTY(config, EditAnywhere, Category = "Agents", meta = (DisplayName = "Enable MCP server"))
	bool bMcpEnabled = true;

	/** Port of the local HTTP host (MCP and the control routes); TESKU_MCP_PORT goes before it. */
	UPROPERTY(config, EditAnywhere, Category = "Agents", meta = (DisplayName = "MCP port", ClampMin = 1024, ClampMax = 65535, EditCondition = "bMcpEnabled"))
	int32 McpPort = 9887;

	/** Let an external program drive the system over the control routes; the project must allow it too. */
	UPROPERTY(config, EditAnywhere, Category = "Agents", meta = (DisplayName = "Enable control server"))
	bool bControlServerEnabled = false;

	/** Stored and shown only: the control routes are served on the local host's port. */
	UPROPERTY(config, EditAnywhere, Category = "Agents", meta = (DisplayName = "Control server port", ClampMin = 1024, ClampMax = 65535, EditCondition = "bControlServerEnabled"))
	int32 ControlPort = 9887;

	/** Start the enabled servers when the editor starts. */
	UPROPERTY(config, EditAnywhere, Category = "Agents", meta = (DisplayName = "Start servers with the editor"))
	bool bAutostartServers = true;

	/** Base address of every service request; edited to target another deployment of the service. */
	UPROPERTY(config, EditAnywhere, Category = "Network", meta = (DisplayName = "API endpoint"))
	FString ApiEndpoint;

	/** The client-side cap on service calls per minute; stored and shown only. */
	UPROPERTY(config, EditAnywhere, Category = "Network", meta = (DisplayName = "Requests per minute", ClampMin = 1, ClampMax = 6000))
	int32 RequestsPerMinute = 240;

	/** Let chat agents signed in to the account use this editor through the service's hosted agent endpoint. */
	UPROPERTY(config, EditAnywhere, AdvancedDisplay, Category = "Advanced", meta = (DisplayName = "Connect to Tesku agents"))
	bool bRelayEnabled = false;

	/** Where the relay connects. */
	UPROPERTY(config, EditAnywhere, AdvancedDisplay, Category = "Advanced", meta = (DisplayName = "Agent server", EditCondition = "bRelayEnabled"))
	FString RelayEndpoint;

	void PostInitProperties() override;
	void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent) override;
	FName GetContainerName() const override;
	FName GetCategoryName() const override;
	FName GetSectionName() const override;
	FText GetSectionDescription() const override;
};
