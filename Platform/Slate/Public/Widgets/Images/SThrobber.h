// SThrobber: the running dots that say work is going on.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SLeafWidget.h"

// Takes up room for a row of pieces, each 16 by 16 units.
class SLATE_API SThrobber : public SLeafWidget
{
public:
	SLATE_BEGIN_ARGS(SThrobber) : _NumPieces(3) {}
		SLATE_ARGUMENT(int32, NumPieces)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs) { NumPieces = FMath::Max(1, InArgs._NumPieces); }
	int32 GetNumPieces() const { return NumPieces; }

protected:
	// The default 3 pieces give 48 by 16; the layout scale is ignored.
	virtual FVector2D ComputeDesiredSize(float) const override { return FVector2D(16.0 * NumPieces, 16.0); }

	// Construct raises it to at least 1.
	int32 NumPieces = 3;
};
