// FChildren and slots: the children a widget holds, each in a slot with its own layout settings.
#pragma once

#include "CoreMinimal.h"
#include "Layout/Margin.h"
#include "Misc/Attribute.h"
#include "Types/SlateEnums.h"

class SWidget;

class SLATECORE_API FChildren
{
public:
	virtual ~FChildren() = default;
	virtual int32 Num() const = 0;
	virtual TSharedRef<SWidget> GetChildAt(int32 Index) = 0;
	virtual TSharedRef<const SWidget> GetChildAt(int32 Index) const = 0;
};

/** A widget without children. */
class SLATECORE_API FNoChildren : public FChildren
{
public:
	static FNoChildren NoChildrenInstance;
	virtual int32 Num() const override { return 0; }
	virtual TSharedRef<SWidget> GetChildAt(int32 Index) override;
	virtual TSharedRef<const SWidget> GetChildAt(int32 Index) const override;
};

/** One child and the widget that holds it. */
class SLATECORE_API FSlotBase
{
public:
	FSlotBase();
	FSlotBase(const FSlotBase& Other) = default;
	FSlotBase& operator=(const FSlotBase& Other) = default;
	virtual ~FSlotBase() = default;

	/** Puts the widget in the slot; the holder becomes its parent. */
	void AttachWidget(const TSharedRef<SWidget>& InWidget);
	const TSharedRef<SWidget>& GetWidget() const { return Widget; }
	/** Empties the slot (it holds the null widget again). */
	void DetachWidget();
	/** The widget that holds the slot; its content takes it as parent. */
	void SetOwner(SWidget* InOwner);
	SWidget* GetOwnerWidget() const { return Owner; }

private:
	void AssignParent();

	SWidget* Owner = nullptr;
	TSharedRef<SWidget> Widget;
};

/** A slot with padding and alignment, the common layout settings. */
template <typename SlotType>
class TBasicLayoutWidgetSlot : public FSlotBase
{
public:
	SlotType& operator[](const TSharedRef<SWidget>& InWidget)
	{
		AttachWidget(InWidget);
		return Me();
	}
	SlotType& Padding(const TAttribute<FMargin>& InPadding)
	{
		SlotPadding = InPadding;
		return Me();
	}
	SlotType& Padding(float Uniform) { return Padding(FMargin(Uniform)); }
	SlotType& Padding(float Horizontal, float Vertical) { return Padding(FMargin(Horizontal, Vertical)); }
	SlotType& Padding(float Left, float Top, float Right, float Bottom) { return Padding(FMargin(Left, Top, Right, Bottom)); }
	SlotType& HAlign(EHorizontalAlignment InAlignment)
	{
		HAlignment = InAlignment;
		return Me();
	}
	SlotType& VAlign(EVerticalAlignment InAlignment)
	{
		VAlignment = InAlignment;
		return Me();
	}

	void SetPadding(const TAttribute<FMargin>& InPadding) { SlotPadding = InPadding; }
	FMargin GetPadding() const { return SlotPadding.Get(); }
	void SetHorizontalAlignment(EHorizontalAlignment InAlignment) { HAlignment = InAlignment; }
	void SetVerticalAlignment(EVerticalAlignment InAlignment) { VAlignment = InAlignment; }
	EHorizontalAlignment GetHorizontalAlignment() const { return HAlignment; }
	EVerticalAlignment GetVerticalAlignment() const { return VAlignment; }

	TAttribute<FMargin> SlotPadding = FMargin(0.0f);
	EHorizontalAlignment HAlignment = HAlign_Fill;
	EVerticalAlignment VAlignment = VAlign_Fill;

protected:
	SlotType& Me() { return static_cast<SlotType&>(*this); }
};

/** The one slot of a widget with a single child. */
class FSimpleSlot : public TBasicLayoutWidgetSlot<FSimpleSlot>
{
};

/** A single slot as a child list. */
class SLATECORE_API FSingleWidgetChildren : public FChildren
{
public:
	explicit FSingleWidgetChildren(FSimpleSlot& InSlot) : Slot(InSlot) {}
	virtual int32 Num() const override { return 1; }
	virtual TSharedRef<SWidget> GetChildAt(int32 Index) override { return Slot.GetWidget(); }
	virtual TSharedRef<const SWidget> GetChildAt(int32 Index) const override { return Slot.GetWidget(); }

private:
	FSimpleSlot& Slot;
};

/** The slots of a panel, each kept at a fixed address. */
template <typename SlotType>
class TPanelChildren : public FChildren
{
public:
	explicit TPanelChildren(SWidget* InOwner) : Owner(InOwner) {}

	SlotType& Add(const SlotType& InSlot)
	{
		Slots.Add(MakeUnique<SlotType>(InSlot));
		SlotType& Added = *Slots.Last();
		Added.SetOwner(Owner);
		return Added;
	}
	SlotType& Insert(const SlotType& InSlot, int32 Index)
	{
		Slots.Insert(MakeUnique<SlotType>(InSlot), Index);
		SlotType& Added = *Slots[Index];
		Added.SetOwner(Owner);
		return Added;
	}
	void RemoveAt(int32 Index) { Slots.RemoveAt(Index); }
	/** Removes the slot holding the widget; the index it had, or INDEX_NONE. */
	int32 Remove(const TSharedRef<SWidget>& InWidget)
	{
		for (int32 Index = 0; Index < Slots.Num(); ++Index)
		{
			if (Slots[Index]->GetWidget() == InWidget)
			{
				Slots.RemoveAt(Index);
				return Index;
			}
		}
		return INDEX_NONE;
	}
	void Empty() { Slots.Empty(); }
	SlotType& operator[](int32 Index) { return *Slots[Index]; }
	const SlotType& operator[](int32 Index) const { return *Slots[Index]; }

	virtual int32 Num() const override { return Slots.Num(); }
	virtual TSharedRef<SWidget> GetChildAt(int32 Index) override { return Slots[Index]->GetWidget(); }
	virtual TSharedRef<const SWidget> GetChildAt(int32 Index) const override { return Slots[Index]->GetWidget(); }

private:
	SWidget* Owner;
	TArray<TUniquePtr<SlotType>> Slots;
};
