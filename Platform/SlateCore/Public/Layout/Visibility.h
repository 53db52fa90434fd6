// EVisibility: whether a widget is drawn, takes space and can be hit.
#pragma once

#include "CoreMinimal.h"

struct SLATECORE_API EVisibility
{
	static const EVisibility Visible;
	/** Takes no space and is not drawn. */
	static const EVisibility Collapsed;
	/** Takes space but is not drawn. */
	static const EVisibility Hidden;
	/** Drawn; neither it nor its children can be hit. */
	static const EVisibility HitTestInvisible;
	/** Drawn; it cannot be hit, its children can. */
	static const EVisibility SelfHitTestInvisible;
	static const EVisibility All;

	EVisibility() : Value(VIS_Visible) {}

	bool IsVisible() const { return Value != VIS_Collapsed && Value != VIS_Hidden; }
	bool IsHitTestVisible() const { return Value == VIS_Visible || Value == VIS_SelfHitTestInvisible; }
	bool AreChildrenHitTestVisible() const { return Value != VIS_HitTestInvisible && IsVisible(); }
	bool IsCollapsed() const { return Value == VIS_Collapsed; }
	FString ToString() const;

	bool operator==(const EVisibility& Other) const { return Value == Other.Value; }
	bool operator!=(const EVisibility& Other) const { return Value != Other.Value; }

private:
	enum EValue : uint8 { VIS_Visible, VIS_Collapsed, VIS_Hidden, VIS_HitTestInvisible, VIS_SelfHitTestInvisible, VIS_All };
	explicit EVisibility(EValue InValue) : Value(InValue) {}
	EValue Value;
};
