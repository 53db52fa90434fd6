// The small enums widgets and their arguments use.
#pragma once

#include "CoreMinimal.h"

// Gives widgets a shared vocabulary for layout, input causes and control states. The unscoped
// enums here put their values straight into the surrounding scope, hence the prefixes; others are
// wrapped in a namespace or are enum classes.
enum EHorizontalAlignment : uint8 { HAlign_Fill, HAlign_Left, HAlign_Center, HAlign_Right };
enum EVerticalAlignment : uint8 { VAlign_Fill, VAlign_Top, VAlign_Center, VAlign_Bottom };
enum EOrientation : uint8 { Orient_Horizontal, Orient_Vertical };

namespace ETextCommit
{
	// The namespace qualifies the values, so the type is written ETextCommit::Type and a value
	// ETextCommit::OnEnter.
	enum Type : uint8 { Default, OnEnter, OnUserMovedFocus, OnCleared };
}

namespace ESelectInfo
{
	enum Type : uint8 { OnKeyPress, OnNavigation, OnMouseClick, Direct };
}

namespace ESelectionMode
{
	// None also exists as a common word elsewhere; the namespace keeps it from clashing.
	enum Type : uint8 { None, Single, SingleToggle, Multi };
}

namespace ETextJustify
{
	enum Type : uint8 { Left, Center, Right };
}

namespace EFocusCause
{
	enum Type : uint8 { Mouse, Navigation, SetDirectly, Cleared, OtherWidgetLostFocus, WindowActivate };
}

// Three states, so this does not convert to or from a bool without a choice about Undetermined.
enum class ECheckBoxState : uint8 { Unchecked, Checked, Undetermined };

namespace ESlateCheckBoxType
{
	enum Type : uint8 { CheckBox, ToggleButton };
}

enum class EActiveTimerReturnType : uint8 { Stop, Continue };

enum class ESizeRule : uint8 { Auto, Stretch };

namespace EButtonClickMethod
{
	enum Type : uint8 { DownAndUp, MouseDown, MouseUp, PreciseClick };
}

enum class EMenuPlacement : uint8 { BelowAnchor, ComboBox, RightLeftCenter, BelowRightAnchor, MenuRight, AboveAnchor, Center };
