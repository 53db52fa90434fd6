// FPaintArgs: what a paint pass hands down the tree: the widget painting its children and the time.
#pragma once

#include "CoreMinimal.h"

class SWidget;

class FPaintArgs
{
public:
	explicit FPaintArgs(const SWidget* InPaintParent = nullptr, double InCurrentTime = 0.0, float InDeltaTime = 0.0f)
		: PaintParent(InPaintParent), CurrentTime(InCurrentTime), DeltaTime(InDeltaTime)
	{
	}

	FPaintArgs WithNewParent(const SWidget* InPaintParent) const { return FPaintArgs(InPaintParent, CurrentTime, DeltaTime); }
	const SWidget* GetPaintParent() const { return PaintParent; }
	double GetCurrentTime() const { return CurrentTime; }
	float GetDeltaTime() const { return DeltaTime; }

private:
	const SWidget* PaintParent = nullptr;
	double CurrentTime = 0.0;
	float DeltaTime = 0.0f;
};
