// FAssetDragDropOp: a drag of assets (from the content browser or a panel of the plug-in). The
// level viewport accepts it and places one actor per asset; its decorator shows the first
// asset's name and how many more there are.
#pragma once

#include "CoreMinimal.h"
#include "AssetRegistry/AssetData.h"
#include "DragAndDrop/DecoratedDragDropOp.h"

class UActorFactory;

class UNREALED_API FAssetDragDropOp : public FDecoratedDragDropOp
{
public:
	DRAG_DROP_OPERATOR_TYPE(FAssetDragDropOp, FDecoratedDragDropOp)

	static TSharedRef<FAssetDragDropOp> New(const FAssetData& InAssetData, UActorFactory* ActorFactory = nullptr);
	static TSharedRef<FAssetDragDropOp> New(TArray<FAssetData> InAssetData, UActorFactory* ActorFactory = nullptr);
	static TSharedRef<FAssetDragDropOp> New(FString InAssetPath);
	static TSharedRef<FAssetDragDropOp> New(TArray<FString> InAssetPaths);
	static TSharedRef<FAssetDragDropOp> New(TArray<FAssetData> InAssetData, TArray<FString> InAssetPaths, UActorFactory* ActorFactory = nullptr);

	~FAssetDragDropOp() override;

	const TArray<FAssetData>& GetAssets() const { return AssetData; }
	/** Folders dragged along with the assets. */
	const TArray<FString>& GetAssetPaths() const { return AssetPaths; }
	bool HasAssets() const { return !AssetData.IsEmpty(); }
	bool HasAssetPaths() const { return !AssetPaths.IsEmpty(); }
	UActorFactory* GetActorFactory() const { return ActorFactory; }
	/** The loaded objects of the dragged assets (loading them when needed), in drag order. */
	TArray<UObject*> LoadAssets() const;

	TSharedPtr<SWidget> GetDefaultDecorator() const override;
	/** "Name" for one asset, "Name and 2 other(s)" for more, the folder for folders. */
	FText GetDecoratorText() const;

protected:
	FAssetDragDropOp() = default;
	/** Fills the operation and sets its hover text; derived operations call it, then Construct. */
	void Init(TArray<FAssetData> InAssetData, TArray<FString> InAssetPaths, UActorFactory* InActorFactory);

private:
	TArray<FAssetData> AssetData;
	TArray<FString> AssetPaths;
	UActorFactory* ActorFactory = nullptr;
};
