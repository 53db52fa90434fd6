// SLevelViewport: the widget of one level viewport: it shows its client's view, can fill the
// editor window (immersive), and accepts dragged assets, placing them where they are dropped.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FLevelEditorViewportClient;
class FViewport;

class LEVELEDITOR_API SLevelViewport : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SLevelViewport) : _ViewportClient(nullptr) {}
		SLATE_ARGUMENT(FLevelEditorViewportClient*, ViewportClient)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	FLevelEditorViewportClient& GetLevelViewportClient() const { return *ViewportClient; }
	bool HasViewportClient(const FLevelEditorViewportClient* Client) const { return ViewportClient == Client; }
	FViewport* GetActiveViewport() const;

	bool IsImmersive() const { return bImmersive; }
	/** Fills the editor window with the viewport (hiding the panels), or puts it back. */
	void MakeImmersive(bool bWantImmersive, bool bAllowAnimation);

	FReply OnDragOver(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) override;
	FReply OnDrop(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) override;

private:
	FLevelEditorViewportClient* ViewportClient = nullptr;
	bool bImmersive = false;
};
