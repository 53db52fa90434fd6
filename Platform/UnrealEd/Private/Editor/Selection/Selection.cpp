/*
 * Keeps a list of selected objects, optionally limited to one class, and tells listeners when it
 * changes. Each edit calls Modify before touching the list, so an open transaction can record the
 * old one. Outside a batch a change is announced at once; within one it just sets a flag, and the
 * outermost end can send a single SelectionChangedEvent. Objects that turn garbage may stay in the
 * list, so the readers skip them.
 */
#include "Selection.h"

#include "UObject/Package.h"
#include "UObject/PropertyTable.h"

TMulticastDelegate<void(UObject*)> USelection::SelectionChangedEvent;
TMulticastDelegate<void(UObject*)> USelection::SelectObjectEvent;
TMulticastDelegate<void()> USelection::SelectNoneEvent;

struct FSelectionTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<USelection>& Class)
	{
		Class.Property(TEXT("SelectedObjects"), &USelection::SelectedObjects);
	}
};

IMPLEMENT_CLASS(USelection,
	FSelectionTable::Fill(Class);
)

USelection* USelection::CreateSelection(UObject* Outer, UClass* AllowedClass, FName Name)
{
	USelection* Selection = NewObject<USelection>(Outer ? Outer : GetTransientPackage(), Name, RF_Transactional | RF_Transient);
	if (Selection) { Selection->AllowedClass = AllowedClass; }
	return Selection;
}

bool USelection::Accepts(const UObject* InObject) const
{
	return IsValid(InObject) && (!AllowedClass || InObject->IsA(AllowedClass));
}

void USelection::Changed(UObject* InObject)
{
	if (BatchDepth > 0) { bChangedInBatch = true; return; }
	SelectObjectEvent.Broadcast(InObject);
}

void USelection::Select(UObject* InObject)
{
	if (!Accepts(InObject) || SelectedObjects.Contains(InObject)) { return; }
	Modify(false);
	SelectedObjects.Add(InObject);
	Changed(InObject);
}

void USelection::Select(UObject* InObject, bool bSelect)
{
	if (bSelect) { Select(InObject); }
	else { Deselect(InObject); }
}

void USelection::Deselect(UObject* InObject)
{
	// There is no Accepts test here, so an object that became garbage after it was selected can
	// still be taken out.
	if (!InObject || !SelectedObjects.Contains(InObject)) { return; }
	Modify(false);
	SelectedObjects.Remove(InObject);
	Changed(InObject);
}

void USelection::ToggleSelect(UObject* InObject)
{
	Select(InObject, !IsSelected(InObject));
}

void USelection::DeselectAll(UClass* InClass)
{
	const int32 Before = SelectedObjects.Num();
	// A null entry matches whatever class is asked for, so clearing by class sweeps out empty
	// slots as well.
	auto Matches = [InClass](const UObject* Object) { return !InClass || !Object || Object->IsA(InClass); };
	bool bAny = false;
	for (const UObject* Object : SelectedObjects) { bAny |= Matches(Object); }
	if (!bAny) { return; }
	Modify(false);
	SelectedObjects.RemoveAll(Matches);
	if (SelectedObjects.Num() == Before) { return; }
	if (BatchDepth > 0) { bChangedInBatch = true; return; }
	SelectNoneEvent.Broadcast();
}

int32 USelection::Num() const
{
	int32 Count = 0;
	for (const UObject* Object : SelectedObjects) { Count += IsValid(Object) ? 1 : 0; }
	return Count;
}

UObject* USelection::GetSelectedObject(const int32 InIndex) const
{
	int32 Seen = 0;
	for (UObject* Object : SelectedObjects)
	{
		if (!IsValid(Object)) { continue; }
		// Indices count live entries: with a garbage object first and two live ones after it,
		// index 1 gives the third entry. A negative or too large index gives null.
		if (Seen++ == InIndex) { return Object; }
	}
	return nullptr;
}

TArray<UObject*> USelection::GetSelectedObjects() const
{
	TArray<UObject*> Live;
	for (UObject* Object : SelectedObjects)
	{
		if (IsValid(Object)) { Live.Add(Object); }
	}
	return Live;
}

bool USelection::IsSelected(const UObject* InObject) const
{
	return InObject && IsValid(InObject) && SelectedObjects.Contains(const_cast<UObject*>(InObject));
}

bool USelection::IsClassSelected(UClass* Class) const
{
	for (const UObject* Object : SelectedObjects)
	{
		if (IsValid(Object) && Object->IsA(Class)) { return true; }
	}
	return false;
}

void USelection::BeginBatchSelectOperation()
{
	if (BatchDepth++ == 0) { bChangedInBatch = false; }
}

void USelection::EndBatchSelectOperation(bool bNotify)
{
	// An end without a begin is ignored; of nested batches, the outermost end alone goes on to
	// notify.
	if (BatchDepth == 0 || --BatchDepth > 0) { return; }
	if (bNotify && bChangedInBatch) { SelectionChangedEvent.Broadcast(this); }
	bChangedInBatch = false;
}

void USelection::PostEditUndo()
{
	Super::PostEditUndo();
	// The restored list can hold nulls where a reference could no longer be resolved.
	SelectedObjects.RemoveAll([](const UObject* Object) { return Object == nullptr; });
	SelectionChangedEvent.Broadcast(this);
}
