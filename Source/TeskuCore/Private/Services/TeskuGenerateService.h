// FTeskuGenerateService: the Create flow's state and options. For now the least the settings
// table needs, kept in memory with the defaults; the generate service replaces this file.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGen3dCatalogue.h"
#include "Api/TeskuStudioProject.h"
#include "Services/TeskuGenerateState.h"

class FTeskuGenerateService
{
public:
	/** Game thread. */
	static FTeskuGenerateService& Get();

	const FTeskuGenerateState& GetState();
	/** An empty model, a count of 0 or less, or an empty texture stand for the stored ones. */
	FTeskuGen3dSelection Selection(const FString& Model, int32 PolygonCount, const FString& Texture);
	/** Nothing happens when the prompt is the current one, ignoring case. */
	void SetPrompt(const FString& Prompt, bool bNotify);
	/** Stored as given, not checked against the catalogue. */
	void SetModelOptions(const FString& Model, int32 PolygonCount, const FString& Texture);
	void SetWaitForMint(bool bWait);

	const FTeskuGen3dCatalogue& GetCatalogue() const { return Catalogue; }
	const TArray<FTeskuStudioProject>& GetProjects() const { return Projects; }
	bool AreProjectsLoaded() const { return false; }
	bool IsCreateFailed() const { return false; }
	bool IsCreateWaitingForImage() const { return false; }
	FString ForgetMissingProjectForJobs() { return FString(); }

	/** Raised when the Create state changes. */
	FSimpleMulticastDelegate OnChanged;

	static FName BusyKey() { return FName(TEXT("generate")); }
	static FName ImageBusyKey() { return FName(TEXT("generate_image")); }
	static FName ProjectsBusyKey() { return FName(TEXT("studio_projects")); }
	static const TCHAR* BusyMessage() { return TEXT("A Create run is already in progress."); }
	static const TCHAR* ImageBusyMessage() { return TEXT("Images are already being made."); }
	static const TCHAR* ProjectsBusyMessage() { return TEXT("Your projects are still loading."); }
	static const TCHAR* NoProjectMessage() { return TEXT("Choose a project under Save to, in the Create section of the Tesku tab."); }
	static const TCHAR* ReplaceMessage() { return TEXT("This replaces the image you already have."); }
	static const TCHAR* NotMintedMessage() { return TEXT("Early copy: no real-world scale, description or physics yet."); }
	static const TCHAR* NotMintedDetail()
	{
		return TEXT("Imported before Tesku finished the asset, so it has no real-world scale, description or physics yet. Tesku for Unreal "
					"re-imports it in place once Tesku mints it; tick 'Wait for the finished asset' to import the finished one instead.");
	}
	static const TCHAR* DefaultAssetName() { return TEXT("Tesku Asset"); }
	static const TCHAR* DefaultProjectChoice() { return TEXT("default"); }
	static FString DefaultProjectName(int32 EngineMajor) { return FString::Printf(TEXT("Unreal %d"), FMath::Max(EngineMajor, 1)); }

private:
	FTeskuGenerateService();

	FTeskuGenerateState State;
	FTeskuGen3dCatalogue Catalogue;
	TArray<FTeskuStudioProject> Projects;
};
