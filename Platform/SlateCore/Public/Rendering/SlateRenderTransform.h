// FSlateRenderTransform: how a widget's local points reach desktop pixels when drawn. Widgets here
// carry no render transforms of their own, so it is the layout's scale and translation.
#pragma once

#include "CoreMinimal.h"
#include "Rendering/SlateLayoutTransform.h"

// Applies the same scale-then-translate arithmetic as the layout transform, but as a separate
// type, so the two cannot be mixed without an explicit conversion. Inverse and Concatenate leave
// their operands unchanged and return a new transform.
class FSlateRenderTransform
{
public:
	FSlateRenderTransform() = default;
	explicit FSlateRenderTransform(double InScale, const FVector2D& InTranslation = FVector2D(0.0, 0.0)) : Scale(InScale), Translation(InTranslation) {}
	explicit FSlateRenderTransform(const FVector2D& InTranslation) : Translation(InTranslation) {}
	// GetScale returns a float, so a double scale such as 0.1 is rounded here and the result can
	// differ slightly from a transform built directly from the double.
	explicit FSlateRenderTransform(const FSlateLayoutTransform& Layout) : Scale(Layout.GetScale()), Translation(Layout.GetTranslation()) {}

	float GetScale() const { return (float)Scale; }
	const FVector2D& GetTranslation() const { return Translation; }
	FVector2D TransformPoint(const FVector2D& Point) const { return Point * Scale + Translation; }
	FVector2D TransformVector(const FVector2D& Vector) const { return Vector * Scale; }
	FSlateRenderTransform Inverse() const
	{
		const double InverseScale = 1.0 / Scale;
		// The translation is divided by the scale as well: scale 4 with translation 8 becomes
		// scale 0.25 with translation -2. A zero scale has no inverse.
		return FSlateRenderTransform(InverseScale, -Translation * InverseScale);
	}
	/** This transform first, then Other. */
	FSlateRenderTransform Concatenate(const FSlateRenderTransform& Other) const
	{
		return FSlateRenderTransform(Scale * Other.Scale, Other.TransformPoint(Translation));
	}

	// Exact comparison, so transforms that reach the same place through different arithmetic may
	// compare unequal.
	bool operator==(const FSlateRenderTransform& Other) const { return Scale == Other.Scale && Translation == Other.Translation; }

private:
	double Scale = 1.0;
	FVector2D Translation = FVector2D(0.0, 0.0);
};

// These overloads match the layout transform's free functions, so generic code can take either
// type.
inline FVector2D TransformPoint(const FSlateRenderTransform& Transform, const FVector2D& Point) { return Transform.TransformPoint(Point); }
inline FSlateRenderTransform Inverse(const FSlateRenderTransform& Transform) { return Transform.Inverse(); }
inline FSlateRenderTransform Concatenate(const FSlateRenderTransform& First, const FSlateRenderTransform& Second) { return First.Concatenate(Second); }
