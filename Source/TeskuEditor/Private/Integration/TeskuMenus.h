// TeskuMenus: the plug-in's entries in the Content Browser's Static Mesh menu and the level's actor
// menu. Each section is built anew from the selection on every opening; every entry either opens
// the main tab on a view or runs one command, as an agent would.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;
class ATeskuPlaceholder;
class AStaticMeshActor;
class UStaticMesh;
class UToolMenu;
struct FTeskuEnvelope;
struct FToolMenuSection;
class FJsonObject;

namespace TeskuMenus
{
	/** Extends the two menus; MainTabId is the tab the entries open. Called inside the module's owner scope. */
	void Register(FName MainTabId);

	void FillStaticMeshSection(UToolMenu* Menu, FName MainTabId);
	void FillMeshActorSection(UToolMenu* Menu, FName MainTabId);
	void FillBlockoutSection(UToolMenu* Menu);
	void FillPlaceholderSection(UToolMenu* Menu);

	/** "Switch default look" (no actors) or "Switch look"; nothing for a mesh without looks. */
	void AddSwitchLookSubMenu(FToolMenuSection& Section, UStaticMesh* Mesh, const TArray<TWeakObjectPtr<AActor>>& Actors);
	void FillLooksSubMenu(UToolMenu* Menu, const TWeakObjectPtr<UStaticMesh>& Mesh, const TArray<TWeakObjectPtr<AActor>>& Actors);
	bool IsLookShown(const TWeakObjectPtr<UStaticMesh>& Mesh, const TArray<TWeakObjectPtr<AActor>>& Actors, const FString& Look);
	void ApplyLook(const TWeakObjectPtr<UStaticMesh>& Mesh, const TArray<TWeakObjectPtr<AActor>>& Actors, const FString& Look);

	/** The context's selected assets that are the service's imports (they carry TeskuAssetId). */
	TArray<FAssetData> SelectedTeskuAssets(const TArray<FAssetData>& Selected);
	/** The selected Static Mesh actors whose mesh carries the service's record, in selection order. */
	TArray<AStaticMeshActor*> SelectedTeskuMeshActors();
	/** The TeskuName tag, else the asset name without "SM_" and with spaces for "_". */
	FString SearchTextOf(const FAssetData& Asset);

	void SelectAllWithMesh(const TWeakObjectPtr<UStaticMesh>& Mesh);
	void FindLikeActor(const FString& Label);
	void UpdateSearchData(const TArray<FAssetData>& Assets);
	void RetryDownloads(const TArray<TWeakObjectPtr<ATeskuPlaceholder>>& Placeholders);
	void OpenRetexture(FName MainTabId);
	void ShowInTab(FName MainTabId, const FString& SearchText);
	void OpenTabOn(FName MainTabId, const FString& TabName);
	FTeskuEnvelope RunLocal(const TCHAR* Command, const TSharedRef<FJsonObject>& Params);
}
