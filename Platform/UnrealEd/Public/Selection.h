// USelection: an ordered set of selected objects (the editor keeps one for actors, one for
// components and one for other objects). Changes are recorded by the open transaction, so undo
// restores a selection exactly; the events tell the rest of the editor what changed.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS()
class UNREALED_API USelection : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(USelection, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), UNREALED_API)

public:
	USelection() = default;
	explicit USelection(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** A selection of objects of the class (and its subclasses) only; others are refused. */
	static USelection* CreateSelection(UObject* Outer, UClass* AllowedClass, FName Name = NAME_None);

	void Select(UObject* InObject);
	void Select(UObject* InObject, bool bSelect);
	void Deselect(UObject* InObject);
	void ToggleSelect(UObject* InObject);
	/** Deselects every object (of the class, when given). */
	void DeselectAll(UClass* InClass = nullptr);

	/** Live selected objects. */
	int32 Num() const;
	/** The live selected object at the place, in selection order. */
	UObject* GetSelectedObject(const int32 InIndex) const;
	bool IsSelected(const UObject* InObject) const;
	bool IsClassSelected(UClass* Class) const;
	UClass* GetAllowedClass() const { return AllowedClass; }

	template <class T>
	int32 GetSelectedObjects(TArray<T*>& OutSelectedObjects) const
	{
		OutSelectedObjects.Reset();
		for (int32 Index = 0; Index < Num(); ++Index)
		{
			UObject* Object = GetSelectedObject(Index);
			if (Object->IsA(T::StaticClass())) { OutSelectedObjects.Add(static_cast<T*>(Object)); }
		}
		return OutSelectedObjects.Num();
	}
	TArray<UObject*> GetSelectedObjects() const;
	/** The first selected object of the class, or null. */
	template <class T>
	T* GetTop() const
	{
		for (int32 Index = 0; Index < Num(); ++Index)
		{
			if (UObject* Object = GetSelectedObject(Index); Object->IsA(T::StaticClass())) { return static_cast<T*>(Object); }
		}
		return nullptr;
	}
	/** The last selected object of the class, or null. */
	template <class T>
	T* GetBottom() const
	{
		for (int32 Index = Num() - 1; Index >= 0; --Index)
		{
			if (UObject* Object = GetSelectedObject(Index); Object->IsA(T::StaticClass())) { return static_cast<T*>(Object); }
		}
		return nullptr;
	}

	/** Holds the change events back until the batch ends; then one change event, when anything changed. */
	void BeginBatchSelectOperation();
	void EndBatchSelectOperation(bool bNotify = true);
	bool IsBatchSelecting() const { return BatchDepth > 0; }

	void PostEditUndo() override;

	/** Something in the selection (given) changed: raised by the editor's NoteSelectionChange, at a batch's end and after undo. */
	static TMulticastDelegate<void(UObject*)> SelectionChangedEvent;
	/** One object was selected or deselected. */
	static TMulticastDelegate<void(UObject*)> SelectObjectEvent;
	/** Everything was deselected. */
	static TMulticastDelegate<void()> SelectNoneEvent;

private:
	friend struct FSelectionTable;
	bool Accepts(const UObject* InObject) const;
	void Changed(UObject* InObject);

	TArray<UObject*> SelectedObjects;
	UClass* AllowedClass = nullptr;
	int32 BatchDepth = 0;
	bool bChangedInBatch = false;
};
