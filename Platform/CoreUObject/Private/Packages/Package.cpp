// UPackage, UMetaData and UObjectRedirector; making packages, loading objects by path, and
// duplicating objects.
#include "UObject/Package.h"

#include "CoreUObjectLog.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "UObject/MetaData.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/ObjectReferences.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

IMPLEMENT_CLASS(UPackage)
IMPLEMENT_CLASS(UMetaData)
IMPLEMENT_CLASS(UObjectRedirector,
	Class.Property(TEXT("DestinationObject"), &ThisClass::DestinationObject);
)

TMulticastDelegate<void(UPackage*)> UPackage::PackageDirtyStateChangedEvent;
TMulticastDelegate<void(UPackage*, bool)> UPackage::PackageMarkedDirtyEvent;
TMulticastDelegate<void(const FString&, UPackage*, FObjectPostSaveContext)> UPackage::PackageSavedWithContextEvent;

// UPackage

void UPackage::SetDirtyFlag(bool bIsDirty)
{
	// Counts each call that dirties the package, even when the flag is already set, while the
	// event below fires only when the flag flips. Two calls with true on a clean package give two
	// marks and one broadcast.
	if (bIsDirty) { ++DirtyMarks; }
	if (bDirty == bIsDirty) { return; }
	bDirty = bIsDirty;
	PackageDirtyStateChangedEvent.Broadcast(this);
}

UMetaData* UPackage::GetMetaData()
{
	if (!MetaData)
	{
		static const FName MetaDataName(TEXT("PackageMetaData"));
		// An object of this name may already be in the package without being cached here, so it is
		// looked for before a new one is made.
		MetaData = Cast<UMetaData>(StaticFindObject(UMetaData::StaticClass(), this, TEXT("PackageMetaData")));
		if (!MetaData) { MetaData = NewObject<UMetaData>(this, MetaDataName, RF_NoFlags); }
	}
	return MetaData;
}

UObject* UPackage::FindAssetInPackage(EObjectFlags RequiredTopLevelFlags) const
{
	TArray<UObject*> Inners;
	GetObjectsWithOuter(this, Inners, false);
	// Fallback for a package where nothing that passes the filters is an asset. An asset found
	// later still wins: with a plain object first and an asset second, the asset is returned; with
	// the plain object alone, that one; with neither, null.
	UObject* First = nullptr;
	for (UObject* Object : Inners)
	{
		if (Object->IsA<UMetaData>() || Object->HasAnyFlags(RF_MirroredGarbage)) { continue; }
		if (RequiredTopLevelFlags != RF_NoFlags && !Object->HasAllFlags(RequiredTopLevelFlags)) { continue; }
		if (Object->IsAsset()) { return Object; }
		if (!First) { First = Object; }
	}
	return First;
}

// UMetaData

const FString& UMetaData::GetValue(const UObject* Object, FName Key) const
{
	// The result is a reference, so the empty string has to outlive the call. A null object, an
	// object without values and a missing key all end here; HasValue tells a missing key from a
	// stored empty string.
	static const FString Empty;
	const TMap<FName, FString>* Values = GetMapForObject(Object);
	const FString* Value = Values ? Values->Find(Key) : nullptr;
	return Value ? *Value : Empty;
}

bool UMetaData::HasValue(const UObject* Object, FName Key) const
{
	const TMap<FName, FString>* Values = GetMapForObject(Object);
	return Values && Values->Contains(Key);
}

bool UMetaData::HasObjectValues(const UObject* Object) const
{
	const TMap<FName, FString>* Values = GetMapForObject(Object);
	return Values && Values->Num() > 0;
}

void UMetaData::SetValue(const UObject* Object, FName Key, const FString& Value)
{
	if (!Object) { return; }
	// The key is a weak pointer, so having metadata does not keep an object alive.
	ObjectMetaDataMap.FindOrAdd(FWeakObjectPtr(Object)).Add(Key, Value);
}

void UMetaData::RemoveValue(const UObject* Object, FName Key)
{
	if (TMap<FName, FString>* Values = ObjectMetaDataMap.Find(FWeakObjectPtr(Object))) { Values->Remove(Key); }
}

const TMap<FName, FString>* UMetaData::GetMapForObject(const UObject* Object) const
{
	return Object ? ObjectMetaDataMap.Find(FWeakObjectPtr(Object)) : nullptr;
}

void UMetaData::SetObjectValues(const UObject* Object, const TMap<FName, FString>& Values)
{
	if (!Object) { return; }
	// Replaces the object's whole map, where SetValue changes one key and leaves the others.
	ObjectMetaDataMap.Add(FWeakObjectPtr(Object), Values);
}

void UMetaData::RemoveObjectValues(const UObject* Object)
{
	ObjectMetaDataMap.Remove(FWeakObjectPtr(Object));
}

void UMetaData::CopyMetadata(UObject* SourceObject, UObject* DestObject)
{
	UPackage* SourcePackage = SourceObject ? SourceObject->GetPackage() : nullptr;
	UPackage* DestPackage = DestObject ? DestObject->GetPackage() : nullptr;
	// The source package is only asked for metadata it already has; the destination's is made on
	// demand, and only once there are values to copy.
	const UMetaData* Source = SourcePackage ? SourcePackage->FindMetaData() : nullptr;
	const TMap<FName, FString>* Values = Source ? Source->GetMapForObject(SourceObject) : nullptr;
	if (!Values || !DestPackage) { return; }
	// Both objects may be in the same package and so share one ObjectMetaDataMap. Adding the
	// destination's entry can move the map's storage, which would leave Values dangling.
	const TMap<FName, FString> Copy = *Values;
	DestPackage->GetMetaData()->SetObjectValues(DestObject, Copy);
}

// Making and loading packages and objects

UPackage* CreatePackage(const TCHAR* PackageName)
{
	FString Name = PackageName ? FString(PackageName) : FString();
	if (Name.IsEmpty())
	{
		static int32 Untitled = 0;
		// The counter goes on from call to call and steps over names in use: if Untitled_0 is in
		// memory when the counter is 0, the package becomes Untitled_1.
		do { Name = FString::Printf(TEXT("/Temp/Untitled_%d"), Untitled++); } while (FindPackage(nullptr, *Name));
	}
	// A package already in memory is returned before the name is checked, so the rules for names
	// apply only to new packages.
	if (UPackage* Existing = FindPackage(nullptr, *Name)) { return Existing; }
	FText Reason;
	if (!FPackageName::IsValidLongPackageName(Name, true, &Reason))
	{
		UE_LOG(LogUObjectGlobals, Error, TEXT("Cannot make the package %s: %s"), *Name, *Reason.ToString());
		return nullptr;
	}
	UPackage* Package = NewObject<UPackage>(nullptr, FName(*Name), RF_Public);
	// Marks a package that did not come from a load; FPackageBuild::Step clears the flag when it
	// has filled one.
	if (Package) { Package->SetPackageFlags(PKG_NewlyCreated); }
	return Package;
}

UPackage* GetTransientPackage()
{
	static UPackage* Transient = []() {
		UPackage* Package = NewObject<UPackage>(nullptr, FName(TEXT("/Engine/Transient")), RF_Transient | RF_Public);
		Package->SetPackageFlags(PKG_CompiledIn | PKG_InMemoryOnly);
		// The static pointer is invisible to the garbage collector, so the root set has to keep
		// the package alive.
		Package->AddToRoot();
		return Package;
	}();
	return Transient;
}

UObject* StaticLoadObject(const UClass* Class, UObject* InOuter, const TCHAR* InName, const TCHAR*, uint32 LoadFlags)
{
	if (!InName || !*InName) { return nullptr; }
	FString Name = FString(InName).TrimStartAndEnd();
	// The engine's export text form: Class'/Game/A/B.B'.
	int32 Quote = INDEX_NONE;
	// For Class'/Game/A/B.B' the first quote is at 5 and the length is 18, so Mid(6, 11) leaves
	// /Game/A/B.B. A name whose only quote is its last character is left as it is.
	if (Name.EndsWith(TEXT("'")) && Name.FindChar(TEXT('\''), Quote) && Quote < Name.Len() - 1) { Name = Name.Mid(Quote + 1, Name.Len() - Quote - 2); }

	UObject* Object = nullptr;
	if (InOuter)
	{
		// Searches without a class so that a redirector under this name is found too; the class is
		// checked at the end, after redirectors are followed.
		Object = StaticFindObject(nullptr, InOuter, *Name);
		UPackage* Package = InOuter->GetPackage();
		if (!Object && Package && !(LoadFlags & LOAD_FindIfFail))
		{
			// The load is told not to warn because a failure is reported once below, according to
			// the caller's own flags.
			LoadPackage(nullptr, *Package->GetName(), LoadFlags | LOAD_NoWarn);
			Object = StaticFindObject(nullptr, InOuter, *Name);
		}
	}
	else
	{
		const FString PackageName = FPackageName::ObjectPathToPackageName(Name);
		Object = StaticFindObject(nullptr, nullptr, *Name);
		if (!Object && Name.StartsWith(TEXT("/")) && !(LoadFlags & LOAD_FindIfFail))
		{
			UPackage* Package = LoadPackage(nullptr, *PackageName, LoadFlags | LOAD_NoWarn);
			// A path without an object part, such as /Game/A/B, asks for the package itself. For
			// /Game/A/B.B the object is looked up again now that the load has had its chance to
			// make it.
			Object = Package && PackageName == Name ? Package : StaticFindObject(nullptr, nullptr, *Name);
		}
	}
	// A caller that asks for the redirector class wants the redirector itself, not what it points
	// to.
	if (!(LoadFlags & LOAD_NoRedirects) && !(Class && Class->IsChildOf(UObjectRedirector::StaticClass())))
	{
		// A redirector may point to another one, each taking one hop. The limit ends the loop when
		// redirectors form a ring.
		for (int32 Hops = 0; Hops < 8; ++Hops)
		{
			const UObjectRedirector* Redirector = Cast<UObjectRedirector>(Object);
			if (!Redirector) { break; }
			Object = Redirector->DestinationObject;
		}
	}
	// An object of the wrong class counts as not found, so it gives null and the same warning as a
	// missing one.
	if (Object && (Object->HasAnyFlags(RF_MirroredGarbage) || (Class && !Object->IsA(Class)))) { Object = nullptr; }
	if (!Object && !(LoadFlags & (LOAD_NoWarn | LOAD_Quiet)))
	{
		UE_LOG(LogUObjectGlobals, Warning, TEXT("Failed to load '%s'%s"), *Name, Class ? *FString::Printf(TEXT(" as %s"), *Class->GetName()) : TEXT(""));
	}
	return Object;
}

namespace
{
	UObject* DuplicateInto(const UObject* Source, UObject* Outer, FName Name, EObjectFlags FlagMask, TMap<UObject*, UObject*>& Copies)
	{
		// Only these four flags can carry over, and only where FlagMask allows them. Flags that
		// describe the source's own state, such as RF_WasLoaded, stay behind.
		const EObjectFlags Flags = Source->GetFlags() & FlagMask & (RF_Public | RF_Standalone | RF_Transactional | RF_Transient);
		// A default subobject the outer's constructor already made is the copy's own: it is filled, not made twice.
		UObject* Copy = StaticFindObject(nullptr, Outer, *Name.ToString());
		if (Copy && (Copy->GetClass() != Source->GetClass() || !Copy->HasAnyFlags(RF_DefaultSubObject))) { Copy = nullptr; }
		if (!Copy) { Copy = StaticConstructObject(Source->GetClass(), Outer, Name, Flags); }
		if (!Copy) { return nullptr; }
		// Transient members start over, as they would after a save and load.
		for (const FProperty* Property : Source->GetClass()->GetProperties())
		{
			if (Property->HasAnyPropertyFlags(CPF_Transient)) { continue; }
			// Object references are copied as they are, so at this point the copy may still refer
			// to objects inside the source. StaticDuplicateObject redirects them through Copies.
			Property->CopyCompleteValue(Property->ContainerPtrToValuePtr<void>(Copy), Property->ContainerPtrToValuePtr<void>(const_cast<UObject*>(Source)));
		}
		Copies.Add(const_cast<UObject*>(Source), Copy);
		UMetaData::CopyMetadata(const_cast<UObject*>(Source), Copy);
		TArray<UObject*> Inners;
		GetObjectsWithOuter(Source, Inners, false, RF_MirroredGarbage);
		for (const UObject* Inner : Inners)
		{
			// Metadata entries travel object by object through CopyMetadata, which keys them by
			// the copy, so the metadata object itself is not duplicated.
			if (Inner->IsA<UMetaData>()) { continue; }
			// The search above lists direct inners only and the recursion reaches the deeper ones,
			// so each copy exists before anything is made inside it. An inner that cannot be made
			// is left out without failing the whole.
			DuplicateInto(Inner, Copy, Inner->GetFName(), FlagMask, Copies);
		}
		return Copy;
	}
}

UObject* StaticDuplicateObject(const UObject* SourceObject, UObject* DestOuter, FName DestName, EObjectFlags FlagMask)
{
	if (!SourceObject) { return nullptr; }
	UObject* Outer = DestOuter ? DestOuter : GetTransientPackage();
	// Only a missing name is made unique; a given name is used as it stands.
	const FName Name = DestName.IsNone() ? MakeUniqueObjectName(Outer, SourceObject->GetClass(), SourceObject->GetFName()) : DestName;
	TMap<UObject*, UObject*> Copies;
	UObject* Copy = DuplicateInto(SourceObject, Outer, Name, FlagMask, Copies);
	if (!Copy) { return nullptr; }
	// References between the copied objects point at the copies.
	TArray<UObject*> Made;
	// Done after the whole tree is copied, because a property can refer to an inner that is copied
	// later than its holder, and only now does the map hold them all.
	Copies.GenerateValueArray(Made);
	UE::CoreUObject::ReplaceObjectReferences(Copies, false, &Made);
	(void)Copy->MarkPackageDirty();
	return Copy;
}
