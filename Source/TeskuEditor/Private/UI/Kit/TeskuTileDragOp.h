// FTeskuTileDragOp: library tiles dragged out of the library panel. It is an engine asset drag, so
// a level viewport places one actor per asset entry (a placeholder for each asset still to
// download); it shows small thumbnails and a label, and at the end of the drop it empties the
// staged place drops so that a drag which spawned nothing leaves none behind.
#pragma once

#include "CoreMinimal.h"
#include "DragAndDrop/AssetDragDropOp.h"

class TESKUEDITOR_API FTeskuTileDragOp : public FAssetDragDropOp
{
public:
	static const FString& GetTypeId() { static const FString Type(TEXT("FTeskuTileDragOp")); return Type; }

	/** The most thumbnails the decorator shows; the rest are counted. */
	static constexpr int32 MaxShownThumbnails = 3;
	static constexpr float ThumbnailSize = 56.0f;
	static constexpr float LabelWrap = 260.0f;

	/** The drag of those entries; AssetIds and Label are set before the decorator is built. */
	static TSharedRef<FTeskuTileDragOp> New(TArray<FAssetData> Assets, TArray<FString> AssetIds, FText Label);

	~FTeskuTileDragOp() override;
	/** The base's drop ending, then the staged place drops emptied, handled or not. */
	void OnDrop(bool bDropWasHandled, const FPointerEvent& MouseEvent) override;
	TSharedPtr<SWidget> GetDefaultDecorator() const override;
	/** True for this type, an asset drag and a decorated drag, in any letter case. */
	bool IsOfTypeImpl(const FString& Type) const override;

	const TArray<FString>& GetAssetIds() const { return AssetIds; }
	const FText& GetLabel() const { return Label; }

private:
	FTeskuTileDragOp() = default;

	/** Library ids of the dragged assets, in selection order; only the decorator reads them. */
	TArray<FString> AssetIds;
	FText Label;
};
