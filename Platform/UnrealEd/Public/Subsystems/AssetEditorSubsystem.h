// UAssetEditorSubsystem: which assets have an editor open. Nothing is shown here: opening and
// closing are recorded, with the events other parts of the editor listen to.
#pragma once

#include "CoreMinimal.h"
#include "Subsystems/EditorSubsystem.h"
#include "UObject/WeakObjectPtrTemplates.h"

UCLASS()
class UNREALED_API UAssetEditorSubsystem : public UEditorSubsystem
{
	GENERATED_BODY()
	DECLARE_CLASS(UAssetEditorSubsystem, UEditorSubsystem, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	UAssetEditorSubsystem() = default;
	explicit UAssetEditorSubsystem(const FObjectInitializer& ObjectInitializer) : UEditorSubsystem(ObjectInitializer) {}

	/** Opens (or brings forward) the asset's editor; false for no asset. */
	bool OpenEditorForAsset(UObject* Asset);
	bool OpenEditorForAssets(const TArray<UObject*>& Assets);
	/** Closes the asset's editor; answers how many were closed. */
	int32 CloseAllEditorsForAsset(UObject* Asset);
	void CloseAllAssetEditors();
	bool IsAssetEditorOpen(const UObject* Asset) const;
	/** The assets with an open editor, in the order they were opened. */
	TArray<UObject*> GetAllEditedAssets() const;
	/** Every open request in order, closed or not (for tests and the editor's history). */
	const TArray<FString>& GetOpenRequests() const { return OpenRequests; }

	/** After an asset's editor opened. */
	TMulticastDelegate<void(UObject*)>& OnAssetEditorOpened() { return AssetEditorOpened; }
	/** Before an asset's editor opens. */
	TMulticastDelegate<void(UObject*)>& OnAssetEditorRequestedOpen() { return AssetEditorRequestedOpen; }
	/** After an asset's editor closed. */
	TMulticastDelegate<void(UObject*)>& OnAssetClosedInEditor() { return AssetClosedInEditor; }

	void Deinitialize() override { CloseAllAssetEditors(); }

private:
	TArray<TWeakObjectPtr<UObject>> EditedAssets;
	TArray<FString> OpenRequests;
	TMulticastDelegate<void(UObject*)> AssetEditorOpened;
	TMulticastDelegate<void(UObject*)> AssetEditorRequestedOpen;
	TMulticastDelegate<void(UObject*)> AssetClosedInEditor;
};
