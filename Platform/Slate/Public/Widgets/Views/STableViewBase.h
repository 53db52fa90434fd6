// STableViewBase: what list and tile views share: generated rows placed in a scrolled, clipped
// viewport, only the rows in view made, again on a refresh or when the view changes.
#pragma once

#include "CoreMinimal.h"
#include "Types/SlateEnums.h"
#include "Widgets/SPanel.h"
#include "Widgets/Views/ITableRow.h"

class SLATE_API STableViewBase : public SPanel
{
public:
	STableViewBase();

	virtual FChildren* GetChildren() override { return &GeneratedChildren; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;
	virtual void Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime) override;
	virtual FReply OnMouseWheel(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	/** A list takes keyboard focus, so its keys reach the panel that holds it. */
	virtual bool SupportsKeyboardFocus() const override { return true; }

	/** Makes the rows again at the next tick (the items changed). */
	void RequestListRefresh() { bRefreshPending = true; Invalidate(); }
	void RebuildList() { bRebuildPending = true; RequestListRefresh(); }
	float GetScrollOffset() const { return ScrollOffset; }
	void SetScrollOffset(float InOffset) { ScrollOffset = FMath::Max(0.0f, InOffset); RequestListRefresh(); }
	void ScrollToTop() { SetScrollOffset(0.0f); }
	void ScrollToBottom() { SetScrollOffset(1e9f); }
	int32 GetNumGeneratedChildren() const { return GeneratedChildren.Num(); }
	/** How many times the rows were made. */
	int32 GetGenerationCount() const { return GenerationCount; }

	// Called by the rows.
	virtual void Private_OnRowClicked(int32 IndexInList, const FPointerEvent& MouseEvent) = 0;
	virtual void Private_OnRowDoubleClicked(int32 IndexInList) = 0;
	virtual bool Private_IsIndexSelected(int32 IndexInList) const = 0;
	virtual TSharedPtr<SWidget> Private_OnContextMenuOpening(int32 IndexInList) = 0;

protected:
	class FGeneratedChildren : public FChildren
	{
	public:
		virtual int32 Num() const override { return Rows.Num(); }
		virtual TSharedRef<SWidget> GetChildAt(int32 Index) override { return Rows[Index]; }
		virtual TSharedRef<const SWidget> GetChildAt(int32 Index) const override { return Rows[Index]; }
		TArray<TSharedRef<SWidget>> Rows;
	};

	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;
	virtual int32 GetNumItems() const = 0;
	/** Makes (or reuses) the row for an item and returns it. */
	virtual TSharedRef<ITableRow> GenerateRow(int32 ItemIndex) = 0;
	/** Drops rows no longer in view (their items are forgotten by the typed view). */
	virtual void ForgetRowsExcept(const TSet<int32>& KeptIndices) = 0;
	/** Items per line: 1 for a list, as many tiles as fit for a tile view. */
	virtual int32 GetItemsPerLine(float ViewWidth) const { return 1; }
	virtual FVector2D GetItemSize(float ViewWidth) const;
	void RegenerateRows(float ViewWidth, float ViewHeight);

	FGeneratedChildren GeneratedChildren;
	TArray<int32> GeneratedIndices;
	TAttribute<float> ItemHeight;
	TAttribute<float> ItemWidth;
	float ScrollOffset = 0.0f;
	float MeasuredRowHeight = 0.0f;
	FVector2D LastViewSize = FVector2D(-1.0, -1.0);
	float LastScrollOffset = -1.0f;
	int32 LastNumItems = -1;
	int32 GenerationCount = 0;
	bool bRefreshPending = true;
	bool bRebuildPending = false;
};
