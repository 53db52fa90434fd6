/*
 * Wraps a level viewport client in a widget and turns asset drags into actors. Construct stores
 * the client, and the sizing, redraw and drop code all reach the viewport through it. OnDragOver
 * accepts a drag by its assets alone, while OnDrop also needs a live viewport before it converts
 * the cursor position and passes the assets to the client.
 */
#include "SLevelViewport.h"

#include "DragAndDrop/AssetDragDropOp.h"
#include "GameFramework/Actor.h"
#include "LevelEditorViewport.h"
#include "Widgets/Layout/SBox.h"

void SLevelViewport::Construct(const FArguments& InArgs)
{
	ViewportClient = InArgs._ViewportClient;
	// The lambdas read the size whenever the box is measured, so it follows viewport resizes;
	// without a viewport it is 0 by 0.
	ChildSlot
	[
		SNew(SBox)
		.WidthOverride_Lambda([this]() { const FViewport* Viewport = GetActiveViewport(); return Viewport ? (float)Viewport->GetSizeXY().X : 0.0f; })
		.HeightOverride_Lambda([this]() { const FViewport* Viewport = GetActiveViewport(); return Viewport ? (float)Viewport->GetSizeXY().Y : 0.0f; })
	];
}

FViewport* SLevelViewport::GetActiveViewport() const
{
	return ViewportClient ? ViewportClient->Viewport : nullptr;
}

void SLevelViewport::MakeImmersive(bool bWantImmersive, bool)
{
	// Repeating the current state causes no redraw.
	if (bImmersive == bWantImmersive) { return; }
	bImmersive = bWantImmersive;
	if (ViewportClient) { ViewportClient->Invalidate(); }
}

FReply SLevelViewport::OnDragOver(const FGeometry&, const FDragDropEvent& DragDropEvent)
{
	const TSharedPtr<FAssetDragDropOp> Operation = DragDropEvent.GetOperationAs<FAssetDragDropOp>();
	return Operation.IsValid() && Operation->HasAssets() ? FReply::Handled() : FReply::Unhandled();
}

FReply SLevelViewport::OnDrop(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent)
{
	const TSharedPtr<FAssetDragDropOp> Operation = DragDropEvent.GetOperationAs<FAssetDragDropOp>();
	FViewport* Viewport = GetActiveViewport();
	if (!Operation.IsValid() || !Operation->HasAssets() || !Viewport || !ViewportClient) { return FReply::Unhandled(); }

	// The drop point in the viewport's pixels.
	const FVector2D Local = MyGeometry.AbsoluteToLocal(DragDropEvent.GetScreenSpacePosition());
	const FVector2D LocalSize = MyGeometry.GetLocalSize();
	const FIntPoint Size = Viewport->GetSizeXY();
	// Scales widget units to pixels, truncating: 200 across an 800-wide widget over 1600 pixels
	// gives 400. A zero-width widget uses the centre, avoiding division by zero.
	const int32 PixelX = LocalSize.X > 0.0 ? (int32)(Local.X / LocalSize.X * Size.X) : Size.X / 2;
	const int32 PixelY = LocalSize.Y > 0.0 ? (int32)(Local.Y / LocalSize.Y * Size.Y) : Size.Y / 2;

	TArray<AActor*> NewActors;
	const bool bPlaced = ViewportClient->DropObjectsAtCoordinates(PixelX, PixelY, Operation->LoadAssets(), NewActors);
	return bPlaced ? FReply::Handled() : FReply::Unhandled();
}
