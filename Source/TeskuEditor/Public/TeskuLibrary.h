// UTeskuLibrary: the in-process door to the command registry for Python, Editor Utility Blueprints
// and other plug-ins: the same commands and the same JSON envelope as the local servers, as text.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "TeskuLibrary.generated.h"

class FJsonObject;

/** Runs Tesku commands from Python, Editor Utility Blueprints and other plug-ins: the same registry and envelope as the servers. */
UCLASS()
class TESKUEDITOR_API UTeskuLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuLibrary, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuEditor"), TESKUEDITOR_API)

public:
	/** How long one command may wait for the game thread, in seconds. */
	static constexpr double CallTimeoutSeconds = 120.0;

	/** Every command name, sorted. */
	UFUNCTION(BlueprintPure, Category = "Tesku", meta = (DisplayName = "Tesku Commands"))
	static TArray<FString> AllCommands();

	/** The full /capabilities document as JSON. */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static FString Capabilities();

	/** A command's description and JSON Schema, as JSON. Empty when unknown. */
	UFUNCTION(BlueprintPure, Category = "Tesku", meta = (DisplayName = "Tesku Describe"))
	static FString Describe(const FString& Command);

	/**
	 * Run a command. Returns the JSON envelope: {"ok": true, "result": {...}} or {"ok": false, "error": {"code", "message"}}.
	 * With bWait the editor is pumped until the job the command started finishes (prefer polling get_job).
	 */
	UFUNCTION(BlueprintCallable, Category = "Tesku", meta = (DisplayName = "Tesku Execute"))
	static FString Execute(const FString& Command, const FString& ParamsJson = TEXT("{}"), bool bWait = false, float Timeout = 600.0f);

	/** True when a bearer-token server is listening; Port and McpUrl describe it. */
	UFUNCTION(BlueprintPure, Category = "Tesku")
	static bool GetServerInfo(int32& Port, FString& McpUrl);

private:
	/** Pretty JSON text (tabs, CR LF); a null object is written as {}. */
	static FString JsonToString(const TSharedPtr<FJsonObject>& Object);
};
