/*
 * Creates the drag operation for library tiles and draws what follows the cursor. New fills the
 * operation and then constructs it, the type check lets it pass as an engine asset drag, and
 * OnDrop clears the staged drops once the base has finished.
 */
#include "UI/Kit/TeskuTileDragOp.h"

#include "Place/TeskuPlaceDropList.h"
#include "Styling/AppStyle.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

TSharedRef<FTeskuTileDragOp> FTeskuTileDragOp::New(TArray<FAssetData> Assets, TArray<FString> AssetIds, FText Label)
{
	TSharedRef<FTeskuTileDragOp> Operation = MakeShareable(new FTeskuTileDragOp());
	Operation->AssetIds = MoveTemp(AssetIds);
	Operation->Label = MoveTemp(Label);
	// No actor factory: the drop target chooses how each entry is spawned.
	Operation->Init(MoveTemp(Assets), TArray<FString>(), nullptr);
	// Construct asks GetDefaultDecorator for its content, so the ids and the label must be in
	// place by now.
	Operation->Construct();
	return Operation;
}

FTeskuTileDragOp::~FTeskuTileDragOp() = default;

void FTeskuTileDragOp::OnDrop(bool bDropWasHandled, const FPointerEvent& MouseEvent)
{
	FDragDropOperation::OnDrop(bDropWasHandled, MouseEvent);
	// Records no placeholder took must not be taken by a later one.
	PendingPlaceDrops().SetDraggedAssets(TArray<FTeskuDropAsset>());
}

// Answering to the base types as well lets drop targets that look for an asset drag accept this
// one.
bool FTeskuTileDragOp::IsOfTypeImpl(const FString& Type) const
{
	return Type.Equals(GetTypeId(), ESearchCase::IgnoreCase) || Type.Equals(FAssetDragDropOp::GetTypeId(), ESearchCase::IgnoreCase)
		|| Type.Equals(FDecoratedDragDropOp::GetTypeId(), ESearchCase::IgnoreCase);
}

TSharedPtr<SWidget> FTeskuTileDragOp::GetDefaultDecorator() const
{
	const TSharedRef<SHorizontalBox> Thumbnails = SNew(SHorizontalBox);
	// Five ids give three thumbnails and "+2"; three or fewer give no count.
	const int32 Shown = FMath::Min(AssetIds.Num(), MaxShownThumbnails);
	for (int32 Index = 0; Index < Shown; ++Index)
	{
		Thumbnails->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(STeskuThumbnail).AssetId(AssetIds[Index]).Size(ThumbnailSize)
		];
	}
	if (AssetIds.Num() > MaxShownThumbnails)
	{
		Thumbnails->AddSlot().AutoWidth().VAlign(VAlign_Center)
		[
			SNew(STextBlock).Text(FText::FromString(FString::Printf(TEXT("+%d"), AssetIds.Num() - MaxShownThumbnails)))
		];
	}
	return SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Menu.Background")))
		.Padding(6.0f)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				Thumbnails
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
			[
				SNew(STextBlock).Text(Label).WrapTextAt(LabelWrap)
			]
		];
}
