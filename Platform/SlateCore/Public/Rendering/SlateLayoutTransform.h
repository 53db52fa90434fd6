// FSlateLayoutTransform: a uniform scale then a translation, the way layout places a widget inside
// its parent (and, accumulated, in desktop pixels).
#pragma once

#include "CoreMinimal.h"

// Maps a point by scaling it and then adding the translation; a vector is only scaled. Inverting
// and chaining return new transforms and work on the stored double scale, while GetScale narrows
// it to float.
class FSlateLayoutTransform
{
public:
	explicit FSlateLayoutTransform(double InScale = 1.0, const FVector2D& InTranslation = FVector2D(0.0, 0.0))
		: Scale(InScale), Translation(InTranslation)
	{
	}
	explicit FSlateLayoutTransform(const FVector2D& InTranslation) : Translation(InTranslation) {}

	float GetScale() const { return (float)Scale; }
	const FVector2D& GetTranslation() const { return Translation; }

	FVector2D TransformPoint(const FVector2D& Point) const { return Point * Scale + Translation; }
	FVector2D TransformVector(const FVector2D& Vector) const { return Vector * Scale; }
	FSlateLayoutTransform Inverse() const
	{
		// The scale must not be zero, as nothing here checks for it.
		const double InverseScale = 1.0 / Scale;
		// Undoing p * s + t gives q / s - t / s: scale 2 with translation 10 inverts to scale 0.5
		// with translation -5, which takes 30 back to 10.
		return FSlateLayoutTransform(InverseScale, -Translation * InverseScale);
	}
	/** This transform first, then Other. */
	FSlateLayoutTransform Concatenate(const FSlateLayoutTransform& Other) const
	{
		// Order matters: translation 5 followed by scale 2 and translation 100 gives 5 * 2 + 100 =
		// 110.
		return FSlateLayoutTransform(Scale * Other.Scale, Other.TransformPoint(Translation));
	}

	bool operator==(const FSlateLayoutTransform& Other) const { return Scale == Other.Scale && Translation == Other.Translation; }

private:
	double Scale = 1.0;
	FVector2D Translation = FVector2D(0.0, 0.0);
};

inline FVector2D TransformPoint(const FSlateLayoutTransform& Transform, const FVector2D& Point) { return Transform.TransformPoint(Point); }
inline FSlateLayoutTransform Inverse(const FSlateLayoutTransform& Transform) { return Transform.Inverse(); }
inline FSlateLayoutTransform Concatenate(const FSlateLayoutTransform& First, const FSlateLayoutTransform& Second) { return First.Concatenate(Second); }
