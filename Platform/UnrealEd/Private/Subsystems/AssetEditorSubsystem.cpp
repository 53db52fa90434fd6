/*
 * Records which assets count as open in an editor and broadcasts as they open and close. The
 * entries are weak pointers, so an asset can vanish while listed, and the queries skip such
 * entries.
 */
#include "Subsystems/AssetEditorSubsystem.h"

IMPLEMENT_CLASS(UAssetEditorSubsystem)

bool UAssetEditorSubsystem::OpenEditorForAsset(UObject* Asset)
{
	if (!IsValid(Asset)) { return false; }
	AssetEditorRequestedOpen.Broadcast(Asset);
	OpenRequests.Add(Asset->GetPathName());
	// Opening an asset again adds no second entry, but the request is still recorded and both
	// events fire.
	if (!IsAssetEditorOpen(Asset)) { EditedAssets.Add(Asset); }
	AssetEditorOpened.Broadcast(Asset);
	return true;
}

bool UAssetEditorSubsystem::OpenEditorForAssets(const TArray<UObject*>& Assets)
{
	// An empty list gives false.
	bool bAll = Assets.Num() > 0;
	for (UObject* Asset : Assets) { bAll &= OpenEditorForAsset(Asset); }
	return bAll;
}

int32 UAssetEditorSubsystem::CloseAllEditorsForAsset(UObject* Asset)
{
	// Get(true) also matches an asset already marked as garbage.
	const int32 Closed = EditedAssets.RemoveAll([Asset](const TWeakObjectPtr<UObject>& Open) { return Open.Get(true) == Asset; });
	if (Closed > 0) { AssetClosedInEditor.Broadcast(Asset); }
	return Closed;
}

void UAssetEditorSubsystem::CloseAllAssetEditors()
{
	// Closing shrinks EditedAssets, so the loop needs this copy; the Reset afterwards drops
	// entries whose asset is gone.
	const TArray<UObject*> Open = GetAllEditedAssets();
	for (UObject* Asset : Open) { CloseAllEditorsForAsset(Asset); }
	EditedAssets.Reset();
}

bool UAssetEditorSubsystem::IsAssetEditorOpen(const UObject* Asset) const
{
	for (const TWeakObjectPtr<UObject>& Open : EditedAssets)
	{
		if (Asset && Open.Get() == Asset) { return true; }
	}
	return false;
}

TArray<UObject*> UAssetEditorSubsystem::GetAllEditedAssets() const
{
	TArray<UObject*> Assets;
	for (const TWeakObjectPtr<UObject>& Open : EditedAssets)
	{
		if (UObject* Asset = Open.Get()) { Assets.Add(Asset); }
	}
	return Assets;
}
