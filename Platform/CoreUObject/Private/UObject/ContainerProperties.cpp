// TSet and TMap properties: their text forms and comparisons.
#include "UObject/UnrealType.h"

#include "UObject/PropertyText.h"

using namespace UE::CoreUObject;
using namespace UE::CoreUObject::Private;

// sets

FSetProperty::FSetProperty(FName InName, EPropertyFlags InFlags, FProperty* InElementProp, TUniquePtr<FScriptSetOps> InOps)
	: FProperty(InName, InFlags), ElementProp(InElementProp), Ops(MoveTemp(InOps))
{
}

// The property owns its element property, which was handed over as a raw pointer and is deleted
// here; Ops is a TUniquePtr and frees itself.
FSetProperty::~FSetProperty()
{
	delete ElementProp;
}

FString FSetProperty::GetCPPType() const
{
	return FString::Printf(TEXT("TSet<%s>"), *ElementProp->GetCPPType());
}

// Writes the elements in ForEach's order, so elements whose texts are 1, 2 and 3 give (1,2,3) and
// an empty set gives ().
void FSetProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject*) const
{
	ValueStr += TEXT("(");
	bool bFirst = true;
	Ops->ForEach(const_cast<void*>(PropertyValue), [&](void* Element) {
		if (!bFirst) { ValueStr += TEXT(","); }
		bFirst = false;
		ElementProp->ExportTextItem_Direct(ValueStr, Element, nullptr, Parent, PortFlags | PPF_Delimited);
	});
	ValueStr += TEXT(")");
}

const TCHAR* FSetProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice*) const
{
	// The old contents go before any text is read, so a failed import does not bring them back.
	Ops->Empty(PropertyValue);
	return Text::ReadList(Buffer, [&](const TCHAR* Item) {
		const TCHAR* After = nullptr;
		// The callback fills the element and returns false when its text cannot be read; After is
		// then null, which is what ReadList gets back.
		Ops->Add(PropertyValue, [&](void* Element) {
			After = ElementProp->ImportText_Direct(Item, Element, OwnerObject, PortFlags | PPF_Delimited);
			return After != nullptr;
		});
		return After;
	});
}

// Order does not matter. With equal counts and no duplicates, looking up A's elements in B is
// enough: {1,2} equals {2,1}, while {1,2} against {1,3} fails on 2.
bool FSetProperty::Identical(const void* A, const void* B, uint32) const
{
	if (Ops->Num(A) != Ops->Num(B)) { return false; }
	bool bSame = true;
	Ops->ForEach(const_cast<void*>(A), [&](void* Element) { bSame = bSame && Ops->Contains(B, Element); });
	return bSame;
}

// maps

FMapProperty::FMapProperty(FName InName, EPropertyFlags InFlags, FProperty* InKeyProp, FProperty* InValueProp, TUniquePtr<FScriptMapOps> InOps)
	: FProperty(InName, InFlags), KeyProp(InKeyProp), ValueProp(InValueProp), Ops(MoveTemp(InOps))
{
}

FMapProperty::~FMapProperty()
{
	delete KeyProp;
	delete ValueProp;
}

FString FMapProperty::GetCPPType() const
{
	return FString::Printf(TEXT("TMap<%s, %s>"), *KeyProp->GetCPPType(), *ValueProp->GetCPPType());
}

// Each pair gets its own brackets inside the outer ones: A to 1 and B to 2 give ((A,1),(B,2)).
void FMapProperty::ExportTextItem_Direct(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject*) const
{
	ValueStr += TEXT("(");
	bool bFirst = true;
	Ops->ForEach(const_cast<void*>(PropertyValue), [&](void* Key, void* Value) {
		if (!bFirst) { ValueStr += TEXT(","); }
		bFirst = false;
		ValueStr += TEXT("(");
		KeyProp->ExportTextItem_Direct(ValueStr, Key, nullptr, Parent, PortFlags | PPF_Delimited);
		ValueStr += TEXT(",");
		ValueProp->ExportTextItem_Direct(ValueStr, Value, nullptr, Parent, PortFlags | PPF_Delimited);
		ValueStr += TEXT(")");
	});
	ValueStr += TEXT(")");
}

const TCHAR* FMapProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyValue, UObject* OwnerObject, int32 PortFlags, FOutputDevice*) const
{
	Ops->Empty(PropertyValue);
	return Text::ReadList(Buffer, [&](const TCHAR* Item) {
		const TCHAR* After = nullptr;
		// Reads one (key,value) pair. Each early return leaves After null, so a missing bracket or
		// comma fails the item just as an unreadable key or value does.
		Ops->Add(PropertyValue, [&](void* Key, void* Value) {
			const TCHAR* Cursor = Item;
			Text::SkipWhitespace(Cursor);
			if (*Cursor != TEXT('(')) { return false; }
			++Cursor;
			Cursor = KeyProp->ImportText_Direct(Cursor, Key, OwnerObject, PortFlags | PPF_Delimited);
			if (!Cursor) { return false; }
			Text::SkipWhitespace(Cursor);
			if (*Cursor != TEXT(',')) { return false; }
			++Cursor;
			Cursor = ValueProp->ImportText_Direct(Cursor, Value, OwnerObject, PortFlags | PPF_Delimited);
			if (!Cursor) { return false; }
			Text::SkipWhitespace(Cursor);
			if (*Cursor != TEXT(')')) { return false; }
			// Set only once the closing bracket is found, and points just past it, where ReadList
			// carries on.
			After = Cursor + 1;
			return true;
		});
		return After;
	});
}

bool FMapProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	if (Ops->Num(A) != Ops->Num(B)) { return false; }
	bool bSame = true;
	Ops->ForEach(const_cast<void*>(A), [&](void* Key, void* Value) {
		// ForEach is not stopped from here, so after the first difference the remaining pairs are
		// skipped one by one.
		if (!bSame) { return; }
		const void* Other = Ops->Find(B, Key);
		// A key that B lacks gives a null Other and ends the comparison as different, before
		// ValueProp could read through it.
		bSame = Other && ValueProp->Identical(Value, Other, PortFlags);
	});
	return bSame;
}
