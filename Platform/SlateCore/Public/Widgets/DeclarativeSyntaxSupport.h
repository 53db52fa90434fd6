// The declarative way to make widgets: SNew / SAssignNew, and the SLATE_BEGIN_ARGS argument lists
// with attributes, plain arguments, events, named slots and slot lists.
#pragma once

#include <tuple>
#include "CoreMinimal.h"
#include "Layout/Clipping.h"
#include "Layout/Visibility.h"
#include "Misc/Attribute.h"
#include "Types/ISlateMetaData.h"
#include "Widgets/SNullWidget.h"
#include "Widgets/SWidget.h"

/** A slot argument's widget: never null, the null widget until one is given. */
struct TAlwaysValidWidget
{
	// A TSharedRef cannot be empty, so it needs a widget from the start; code reading an unfilled
	// slot needs no null check.
	TAlwaysValidWidget() : Widget(SNullWidget::NullWidget) {}
	TSharedRef<SWidget> Widget;
};

/** `.Header()[ ... ]`: fills a named slot of an argument list. */
template <typename DeclarationType>
struct TNamedSlotProperty
{
	// Keeps references into the argument list, so this object is meant to be used within the same
	// expression and must not outlive the list.
	TNamedSlotProperty(DeclarationType& InOwnerDeclaration, TAlwaysValidWidget& InSlotContent)
		: OwnerDeclaration(InOwnerDeclaration), SlotContent(InSlotContent)
	{
	}
	DeclarationType& operator[](const TSharedRef<SWidget>& InChild)
	{
		// Replaces the content, so filling a slot twice keeps the last widget. Returning the
		// argument list lets the chain go on after the closing bracket.
		SlotContent.Widget = InChild;
		return OwnerDeclaration;
	}

	DeclarationType& OwnerDeclaration;
	TAlwaysValidWidget& SlotContent;
};

/** The arguments every widget takes, whatever its type. */
struct FSlateBaseNamedArgs
{
	TAttribute<FText> _ToolTipText;
	TAttribute<EVisibility> _Visibility = EVisibility::Visible;
	TAttribute<bool> _IsEnabled = true;
	EWidgetClipping _Clipping = EWidgetClipping::Inherit;
	float _RenderOpacity = 1.0f;
	FName _Tag;
	bool _ForceVolatile = false;
	TArray<TSharedRef<ISlateMetaData>> MetaData;
};

// Generates the ways to set one attribute: a value or ready attribute, an object with a method,
// and the _Lambda, _Raw and _UObject forms. The field _AttrName must already be declared. The cast
// is needed where the macro is used in a base class, because *this is then not yet ArgsType. With
// _Raw the caller must keep the object alive for as long as the attribute may be read.
#define TESKU_ATTRIBUTE_SETTERS(ArgsType, AttrType, AttrName) \
	ArgsType& AttrName(const TAttribute<AttrType>& InAttribute) \
	{ \
		_##AttrName = InAttribute; \
		return static_cast<ArgsType&>(*this); \
	} \
	template <typename TeskuUserClass, typename TeskuMethodType, std::enable_if_t<std::is_member_function_pointer_v<TeskuMethodType>, int> = 0> \
	ArgsType& AttrName(TeskuUserClass* InUserObject, TeskuMethodType InMethod) \
	{ \
		_##AttrName = TAttribute<AttrType>(InUserObject, InMethod); \
		return static_cast<ArgsType&>(*this); \
	} \
	template <typename TeskuUserClass, typename TeskuMethodType> \
	ArgsType& AttrName(const TSharedRef<TeskuUserClass>& InUserObject, TeskuMethodType InMethod) \
	{ \
		_##AttrName = TAttribute<AttrType>(InUserObject, InMethod); \
		return static_cast<ArgsType&>(*this); \
	} \
	template <typename TeskuFunctorType> \
	ArgsType& AttrName##_Lambda(TeskuFunctorType&& InFunctor) \
	{ \
		_##AttrName = TAttribute<AttrType>::CreateLambda(Forward<TeskuFunctorType>(InFunctor)); \
		return static_cast<ArgsType&>(*this); \
	} \
	template <typename TeskuUserClass, typename TeskuMethodType> \
	ArgsType& AttrName##_Raw(TeskuUserClass* InUserObject, TeskuMethodType InMethod) \
	{ \
		_##AttrName.BindRaw(InUserObject, InMethod); \
		return static_cast<ArgsType&>(*this); \
	} \
	template <typename TeskuUserClass, typename TeskuMethodType> \
	ArgsType& AttrName##_UObject(TeskuUserClass* InUserObject, TeskuMethodType InMethod) \
	{ \
		_##AttrName.BindUObject(InUserObject, InMethod); \
		return static_cast<ArgsType&>(*this); \
	}

/** The common arguments' setters, returning the widget's own argument list. */
template <typename ArgsType>
struct TSlateBaseNamedArgs : public FSlateBaseNamedArgs
{
	// Since these return ArgsType and not the base, common and widget-specific arguments can be
	// chained in any order.
	TESKU_ATTRIBUTE_SETTERS(ArgsType, FText, ToolTipText)
	TESKU_ATTRIBUTE_SETTERS(ArgsType, EVisibility, Visibility)
	TESKU_ATTRIBUTE_SETTERS(ArgsType, bool, IsEnabled)

	ArgsType& Clipping(EWidgetClipping InClipping) { _Clipping = InClipping; return Me(); }
	ArgsType& RenderOpacity(float InOpacity) { _RenderOpacity = InOpacity; return Me(); }
	ArgsType& Tag(FName InTag) { _Tag = InTag; return Me(); }
	ArgsType& ForceVolatile(bool bInForce) { _ForceVolatile = bInForce; return Me(); }
	/** Adds a metadata entry (kept in the order added). */
	template <typename MetaDataType, typename... ArgTypes>
	ArgsType& AddMetaData(ArgTypes&&... Args)
	{
		MetaData.Add(MakeShared<MetaDataType>(Forward<ArgTypes>(Args)...));
		return Me();
	}
	ArgsType& AddMetaData(const TSharedRef<ISlateMetaData>& InMetaData)
	{
		MetaData.Add(InMetaData);
		return Me();
	}

private:
	// Valid only because each argument list derives from this template with itself as ArgsType;
	// passing another type would make the cast wrong.
	ArgsType& Me() { return static_cast<ArgsType&>(*this); }
};

// Ends in an open constructor, so the widget writes an initialiser list and body, or just {},
// right after it. WidgetArgsType lets the later macros name the struct without being told its
// type. The access stays public after the struct closes, so members that follow need their own
// access label.
#define SLATE_BEGIN_ARGS(WidgetType) \
	public: \
	struct FArguments : public TSlateBaseNamedArgs<FArguments> \
	{ \
		typedef FArguments WidgetArgsType; \
		FArguments()

#define SLATE_USER_ARGS(WidgetType) SLATE_BEGIN_ARGS(WidgetType)

#define SLATE_END_ARGS() \
	};

#define SLATE_ATTRIBUTE(AttrType, AttrName) \
	TAttribute<AttrType> _##AttrName; \
	TESKU_ATTRIBUTE_SETTERS(WidgetArgsType, AttrType, AttrName)

// Stores a plain value fixed at declaration, with no binding form. Defaults belong in the
// FArguments initialiser list.
#define SLATE_ARGUMENT(ArgType, ArgName) \
	ArgType _##ArgName; \
	WidgetArgsType& ArgName(ArgType InArg) \
	{ \
		_##ArgName = InArg; \
		return *this; \
	}

// Stores only the pointer, so the style must live for as long as the widget uses it. The macro
// gives no initial value; the FArguments initialiser list has to.
#define SLATE_STYLE_ARGUMENT(ArgType, ArgName) \
	const ArgType* _##ArgName; \
	WidgetArgsType& ArgName(const ArgType* InArg) \
	{ \
		_##ArgName = InArg; \
		return *this; \
	}

// Generates the ways to bind one delegate. The unsuffixed object forms use CreateSP, so the object
// must be owned by a shared pointer; _Raw leaves its lifetime to the caller. Extra Vars are taken
// by value and stored in the delegate when it is bound. Each call replaces the delegate, so the
// last binding wins.
#define SLATE_EVENT(DelegateName, EventName) \
	DelegateName _##EventName; \
	WidgetArgsType& EventName(const DelegateName& InDelegate) \
	{ \
		_##EventName = InDelegate; \
		return *this; \
	} \
	template <typename TeskuUserClass, typename TeskuMethodType, typename... TeskuVarTypes> \
	WidgetArgsType& EventName(TeskuUserClass* InUserObject, TeskuMethodType InMethod, TeskuVarTypes... Vars) \
	{ \
		_##EventName = DelegateName::CreateSP(InUserObject, InMethod, Vars...); \
		return *this; \
	} \
	template <typename TeskuUserClass, typename TeskuMethodType, typename... TeskuVarTypes> \
	WidgetArgsType& EventName(const TSharedRef<TeskuUserClass>& InUserObject, TeskuMethodType InMethod, TeskuVarTypes... Vars) \
	{ \
		_##EventName = DelegateName::CreateSP(InUserObject, InMethod, Vars...); \
		return *this; \
	} \
	template <typename TeskuFunctorType, typename... TeskuVarTypes> \
	WidgetArgsType& EventName##_Lambda(TeskuFunctorType&& InFunctor, TeskuVarTypes... Vars) \
	{ \
		_##EventName = DelegateName::CreateLambda(Forward<TeskuFunctorType>(InFunctor), Vars...); \
		return *this; \
	} \
	template <typename TeskuUserClass, typename TeskuMethodType, typename... TeskuVarTypes> \
	WidgetArgsType& EventName##_Raw(TeskuUserClass* InUserObject, TeskuMethodType InMethod, TeskuVarTypes... Vars) \
	{ \
		_##EventName = DelegateName::CreateRaw(InUserObject, InMethod, Vars...); \
		return *this; \
	} \
	template <typename TeskuUserClass, typename TeskuMethodType, typename... TeskuVarTypes> \
	WidgetArgsType& EventName##_UObject(TeskuUserClass* InUserObject, TeskuMethodType InMethod, TeskuVarTypes... Vars) \
	{ \
		_##EventName = DelegateName::CreateUObject(InUserObject, InMethod, Vars...); \
		return *this; \
	} \
	template <typename TeskuFunctionType, typename... TeskuVarTypes> \
	WidgetArgsType& EventName##_Static(TeskuFunctionType InFunction, TeskuVarTypes... Vars) \
	{ \
		_##EventName = DelegateName::CreateStatic(InFunction, Vars...); \
		return *this; \
	}

#define SLATE_NAMED_SLOT(DeclarationType, SlotName) \
	TAlwaysValidWidget _##SlotName; \
	TNamedSlotProperty<DeclarationType> SlotName() { return TNamedSlotProperty<DeclarationType>(*this, _##SlotName); }

// Lets .Content()[ X ] and a bare [ X ] fill the same slot, if the slot is named Content. An
// argument list can have only one default slot, as a second would define the same operator[]
// again.
#define SLATE_DEFAULT_SLOT(DeclarationType, SlotName) \
	SLATE_NAMED_SLOT(DeclarationType, SlotName) \
	DeclarationType& operator[](const TSharedRef<SWidget>& InChild) \
	{ \
		_##SlotName.Widget = InChild; \
		return *this; \
	}

// Each + copies one slot to the end of the array, so slots keep the order written.
#define SLATE_SLOT_ARGUMENT(SlotType, SlotName) \
	TArray<SlotType> _##SlotName; \
	WidgetArgsType& operator+(const SlotType& InSlot) \
	{ \
		_##SlotName.Add(InSlot); \
		return *this; \
	}

namespace RequiredArgs
{
	/** The extra arguments of SNew(Type, Arg...), handed to Construct after the argument list. */
	template <typename... ArgTypes>
	struct TRequiredArgs
	{
		// Decayed copies, not references, so the values last until Construct is called; a string
		// literal is stored as a pointer.
		std::tuple<std::decay_t<ArgTypes>...> Args;

		template <typename WidgetType>
		void CallConstruct(WidgetType& Widget, const typename WidgetType::FArguments& InArgs) const
		{
			// Unpacks the tuple after the argument list: with the extra arguments 3 and Name this
			// calls Construct(InArgs, 3, Name), and with none Construct(InArgs). The values arrive
			// as const, so Construct cannot take them by non-const reference.
			std::apply([&](const auto&... Unpacked) { Widget.Construct(InArgs, Unpacked...); }, Args);
		}
	};

	template <typename... ArgTypes>
	TRequiredArgs<ArgTypes...> MakeRequiredArgs(ArgTypes&&... Args)
	{
		return TRequiredArgs<ArgTypes...>{std::tuple<std::decay_t<ArgTypes>...>(Forward<ArgTypes>(Args)...)};
	}
}

/** A widget being declared: made at once, constructed when its argument list is given. */
template <typename WidgetType, typename RequiredArgsType>
struct TDecl
{
	TDecl(const ANSICHAR* InType, const ANSICHAR* InFile, int32 OnLine, RequiredArgsType&& InRequiredArgs)
		: Widget(new WidgetType()), RequiredArgs(MoveTemp(InRequiredArgs))
	{
		// Recorded before construction, so the type and source position are already there while
		// Construct runs.
		Widget->SetWidgetTypeInfo(InType, InFile, OnLine);
	}

	template <typename ExposeAsWidgetType>
	TDecl&& Expose(TSharedPtr<ExposeAsWidgetType>& OutVariable) &&
	{
		// Runs before operator<<=, so the caller's variable already points to the widget when its
		// Construct is called.
		OutVariable = Widget;
		return MoveTemp(*this);
	}
	template <typename ExposeAsWidgetType>
	TDecl&& Expose(TSharedRef<ExposeAsWidgetType>& OutVariable) &&
	{
		OutVariable = Widget;
		return MoveTemp(*this);
	}

	// This operator binds more loosely than the dot, [] and +, so the whole argument chain to its
	// right is gathered before the widget is constructed.
	TSharedRef<WidgetType> operator<<=(const typename WidgetType::FArguments& InArgs) &&
	{
		// The SWidget part receives the arguments first, so the widget's own Construct runs on an
		// already set up base.
		Widget->SWidgetConstruct(InArgs);
		RequiredArgs.CallConstruct(Widget.Get(), InArgs);
		return Widget;
	}

	TSharedRef<WidgetType> Widget;
	RequiredArgsType RequiredArgs;
};

// Lets the macros name only WidgetType while the required arguments' type is deduced.
template <typename WidgetType, typename RequiredArgsType>
TDecl<WidgetType, RequiredArgsType> MakeTDecl(const ANSICHAR* InType, const ANSICHAR* InFile, int32 OnLine, RequiredArgsType&& InRequiredArgs)
{
	return TDecl<WidgetType, RequiredArgsType>(InType, InFile, OnLine, Forward<RequiredArgsType>(InRequiredArgs));
}

/** The argument list type of a widget type, usable where `typename` would be needed. */
template <typename WidgetType>
using TSlateArgumentsOf = typename WidgetType::FArguments;

// C++17 evaluates the right side of <<= first, so child widgets nested in the arguments are built
// before this one is made.
#define SNew(WidgetType, ...) \
	MakeTDecl<WidgetType>(#WidgetType, __FILE__, __LINE__, RequiredArgs::MakeRequiredArgs(__VA_ARGS__)) <<= TSlateArgumentsOf<WidgetType>()

// As the arguments are evaluated first, a nested child expression cannot yet read ExposeAs; read
// it once the statement is done.
#define SAssignNew(ExposeAs, WidgetType, ...) \
	MakeTDecl<WidgetType>(#WidgetType, __FILE__, __LINE__, RequiredArgs::MakeRequiredArgs(__VA_ARGS__)).Expose(ExposeAs) <<= TSlateArgumentsOf<WidgetType>()

// Takes a ready argument list by const reference, so one list can serve several widgets.
#define SArgumentNew(InArgs, WidgetType, ...) \
	MakeTDecl<WidgetType>(#WidgetType, __FILE__, __LINE__, RequiredArgs::MakeRequiredArgs(__VA_ARGS__)) <<= InArgs
