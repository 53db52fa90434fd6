// The texture command suites' fixture: the texture fixture's project and headless editor, a test
// API key, a save-to project, the core and texture commands registered in an emptied registry,
// and doubles in place of every texture job's work that record what their job was handed.
#pragma once

#include <string>
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuEnvelope.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "TextureFixture.h"
#include "Texture/TeskuTextureJobInputs.h"

struct FTeskuRetextureRequest;

class FTextureCommandTest : public FTextureFixture
{
protected:
	void SetUp() override;
	void TearDown() override;

	/** What the job doubles were handed, newest last. */
	struct FSeen
	{
		TArray<TSharedPtr<FTeskuRetextureRequest>> Retextures;
		TArray<FTeskuPbrRunInput> PbrRuns;
		TArray<FTeskuImageMaterialInput> ImageMaterials;
		TArray<FTeskuLibraryMaterialInput> LibraryMaterials;
		TArray<FTeskuCaptureInput> Captures;
		int32 Prepares = 0;
	};
	/** Filled on the jobs' threads; read after the job has ended. */
	static FSeen& Seen();
	/** While set, every job double waits until it is cancelled. */
	static std::atomic<bool>& HoldJobs();

	static FTeskuEnvelope Run(const TCHAR* Name, const std::string& Params = "{}", ETeskuScope Scope = ETeskuScope::Local);
	static TSharedPtr<FJsonObject> Ok(const TCHAR* Name, const std::string& Params = "{}");
	/** "code: message", or "<ok>". */
	static std::string Failure(const FTeskuEnvelope& Envelope);
	static TSharedPtr<FJsonObject> Json(const std::string& Text);
	static std::string JsonText(const TSharedPtr<FJsonObject>& Object);
	static std::string JsonText(const TSharedPtr<FJsonValue>& Value);
	/** A job under the key that runs until it is cancelled. */
	static TSharedRef<FTeskuJob> HoldKey(FName Key);
	/** Pumps the engine loop until the job has ended and been finalized. */
	static bool WaitForJob(const FString& JobId);
	/** Cancels what still runs and waits until every job has been finalized. */
	static void DrainJobs();
	/** The job a job reply names. */
	static TSharedPtr<FTeskuJob> JobOf(const TSharedPtr<FJsonObject>& Reply);

	/** A file of that many bytes under the project's Files folder; its full path. */
	FString WriteFile(const TCHAR* Name, int64 Bytes) const;
	/** A box whose six faces each have their own part of the UV square, as an upload needs. */
	static FLooksShape UnwrappedBox();
	/** A textured box mesh with one placed actor of that label. */
	AStaticMeshActor* PlaceBox(const TCHAR* PackageName, const TCHAR* Label);
};
