// SSpacer: empty space of a given size.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SLeafWidget.h"

// Draws nothing of its own and reports its size attribute as its desired size, so a parent's
// layout leaves room for it.
class SLATE_API SSpacer : public SLeafWidget
{
public:
	SLATE_BEGIN_ARGS(SSpacer) : _Size(FVector2D(0.0, 0.0)) {}
		SLATE_ATTRIBUTE(FVector2D, Size)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) { SpacerSize = InArgs._Size; }
	// Accepts a binding as well as a constant; ComputeDesiredSize evaluates it on each call.
	void SetSize(const TAttribute<FVector2D>& InSize) { SpacerSize = InSize; }

protected:
	virtual FVector2D ComputeDesiredSize(float) const override { return SpacerSize.Get(); }

	TAttribute<FVector2D> SpacerSize;
};
