// UTeskuProjectUserState: per-user, per-project state that is no preference (open projects, local
// server token and ports, last tab, panel fields), saved in the project's
// Saved/Config/<Platform>/EditorPerProjectUserSettings.ini and never shown in a settings view.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "TeskuProjectUserState.generated.h"

UCLASS(config = EditorPerProjectUserSettings)
class TESKUCORE_API UTeskuProjectUserState : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuProjectUserState, UObject, CLASS_Config, CASTCLASS_None, TEXT("/Script/TeskuCore"), TESKUCORE_API)

public:
	static const TCHAR* StaticConfigName() { return TEXT("EditorPerProjectUserSettings"); }

	UTeskuProjectUserState();
	~UTeskuProjectUserState() override;

	/** The class default object, mutable; null when it cannot be made. */
	static UTeskuProjectUserState* Get();
	/** Writes the config properties to the state's config file, except in a test run. */
	void Save();
	/** True while automation tests run, or when the command line holds "Automation RunTests" (looked at once). */
	static bool IsTestRun();

	/** The library project shown in the panel. */
	UPROPERTY(config)
	FString OpenProjectId;
	/** The studio project that generated assets save into. */
	UPROPERTY(config)
	FString SaveToProjectId;
	/** Save to no specific project: runs go to the numbered default project of this editor. */
	UPROPERTY(config)
	bool bSaveToDefault = false;
	/** The number of the default project in use. */
	UPROPERTY(config)
	int32 DefaultProjectNumber = 1;
	/** Whether the Create tab's image-reference section is open. */
	UPROPERTY(config)
	bool bCreateImageOpen = false;
	/** Whether the Create tab's mint-settings section is open. */
	UPROPERTY(config)
	bool bCreateMintOpen = false;
	/** The bearer token the local MCP server expects. */
	UPROPERTY(config)
	FString McpToken;
	/** Port the control routes last listened on; 0 = never started. */
	UPROPERTY(config)
	int32 LastControlPort = 0;
	/** Port the MCP server last listened on; 0 = never started. */
	UPROPERTY(config)
	int32 LastMcpPort = 0;
	/** The main tab's last page: 0 Library, 1 Create, 2 Retexture, 3 Jobs. */
	UPROPERTY(config)
	int32 LastTab = 0;
	/** Thumbnail size of the library grids, 0.6 to 2. */
	UPROPERTY(config)
	float LibraryTileScale = 1.0f;
	/** The Retexture tab's fields as last run. */
	UPROPERTY(config)
	FString RetexturePrompt;
	UPROPERTY(config)
	FString RetextureEnhance;
	UPROPERTY(config)
	FString RetextureReferencePath;
	UPROPERTY(config)
	FString RetextureReferenceLabel;
	/** The Retexture choices the last run went with, so that the same request after a restart
	 *  is the same run (and finds it when it was left half done). */
	UPROPERTY(config)
	FString RetextureMode;
	UPROPERTY(config)
	FString RetextureWorkflow;
	UPROPERTY(config)
	FString RetextureResult;
	UPROPERTY(config)
	FString RetextureScope;
	UPROPERTY(config)
	FString RetextureApplyTo;
	UPROPERTY(config)
	bool bRetextureAutoUv = true;
};
