/*
 * Implements the reflection types: structs and classes with their properties and metadata, script
 * structs with text import and export, and enums. Registration builds a type and adds it to one
 * locked, process-wide registry, which the find and list functions search by path or short name.
 * Property lookups climb the super chain, so a super type must outlive those derived from it.
 * Classes are built and registered in two calls; script structs and enums are registered as soon
 * as they are made.
 */
#include "UObject/Class.h"

#include "CoreUObjectLog.h"
#include "HAL/CriticalSection.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/ScopeLock.h"
#include "UObject/Object.h"
#include "UObject/PropertyText.h"
#include "UObject/UObjectHash.h"
#include "UObject/UnrealType.h"

using namespace UE::CoreUObject;
using namespace UE::CoreUObject::Private;

namespace
{
	/** Every registered type, in registration order; types live until the process ends. */
	struct FTypeRegistry
	{
		FCriticalSection Lock;
		TArray<UClass*> Classes;
		TArray<UScriptStruct*> Structs;
		TArray<UEnum*> Enums;

		static FTypeRegistry& Get()
		{
			// Allocated and not deleted, so types can still be looked up while other statics are
			// being destroyed.
			static FTypeRegistry* Registry = new FTypeRegistry();
			return *Registry;
		}
	};

	/** "UTeskuSettings" gives "TeskuSettings": the engine's names drop the type's prefix letter. */
	FString WithoutPrefix(const TCHAR* CppName)
	{
		const FString Name = CppName;
		// The second letter must be upper case too, so "AActor" becomes "Actor" while "Actor"
		// itself keeps its A.
		if (Name.Len() > 1 && FChar::IsUpper(Name[0]) && FChar::IsUpper(Name[1])
			&& (Name[0] == TEXT('U') || Name[0] == TEXT('A') || Name[0] == TEXT('F') || Name[0] == TEXT('E') || Name[0] == TEXT('I')))
		{
			return Name.Mid(1);
		}
		return Name;
	}

	/** The first of the matches; a short name that several types share gets a warning naming them all. */
	template <typename TType>
	TType* FirstOfMatches(const TArray<TType*>& Matches, const FString& Name)
	{
		if (Matches.IsEmpty()) { return nullptr; }
		if (Matches.Num() > 1)
		{
			TArray<FString> Paths;
			for (const TType* Match : Matches) { Paths.Add(Match->GetPathName()); }
			UE_LOG(LogUObjectGlobals, Warning, TEXT("The short name %s is ambiguous (%s); using %s. Name the type by its path."), *Name,
				*FString::Join(Paths, TEXT(", ")), *Paths[0]);
		}
		return Matches[0];
	}

	// Tries a full path if the name starts with a slash, else the short name, and only then the
	// name without its prefix letter. The caller must hold the registry lock while the list is
	// scanned.
	template <typename TType>
	TType* FindByName(const TArray<TType*>& Types, const TCHAR* Name)
	{
		if (!Name || !*Name) { return nullptr; }
		const FString Wanted = Name;
		if (Wanted.StartsWith(TEXT("/")))
		{
			for (TType* Type : Types)
			{
				if (Type->GetPathName() == Wanted) { return Type; }
			}
			// A path that matches nothing does not fall back to the short name, so it cannot pick
			// a type from another package.
			return nullptr;
		}
		TArray<TType*> Matches;
		for (TType* Type : Types)
		{
			if (Type->GetName() == Wanted) { Matches.Add(Type); }
		}
		// The C++ name, with its prefix letter, names the type as well.
		const FString Stripped = WithoutPrefix(Name);
		// Stripping is tried only when nothing matched as written, so a type really registered
		// under that spelling comes first.
		if (Matches.IsEmpty() && Stripped != Wanted)
		{
			for (TType* Type : Types)
			{
				if (Type->GetName() == Stripped) { Matches.Add(Type); }
			}
		}
		return FirstOfMatches(Matches, Wanted);
	}
}

// UStruct

UStruct::UStruct(FName InName, FString InPackageName, UStruct* InSuperStruct)
	: Name(InName), PackageName(MoveTemp(InPackageName)), SuperStruct(InSuperStruct)
{
}

// The struct owns the properties given to AddProperty; callers must not delete them or add one to
// two structs.
UStruct::~UStruct()
{
	for (FProperty* Property : OwnProperties) { delete Property; }
}

FString UStruct::GetPathName() const
{
	return PackageName + TEXT(".") + Name.ToString();
}

// A struct counts as a child of itself, and a null base gives false.
bool UStruct::IsChildOf(const UStruct* SomeBase) const
{
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
	{
		if (Struct == SomeBase) { return true; }
	}
	return false;
}

namespace
{
	// Recursion reaches the root first, so inherited properties come before a type's own, each
	// level in the order it was added.
	void AppendPropertiesSuperFirst(const UStruct& Struct, TArray<FProperty*>& Out)
	{
		if (const UStruct* Super = Struct.GetSuperStruct()) { AppendPropertiesSuperFirst(*Super, Out); }
		Out.Append(Struct.GetOwnProperties());
	}
}

TArray<FProperty*> UStruct::GetProperties() const
{
	// Asked for on every object made and every reference walk: one allocation, not one per level.
	int32 Count = 0;
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct) { Count += Struct->OwnProperties.Num(); }
	TArray<FProperty*> Properties;
	Properties.Reserve(Count);
	AppendPropertiesSuperFirst(*this, Properties);
	return Properties;
}

// Searches from the most derived type upwards, the reverse of GetProperties, so a derived property
// hides an inherited one of the same name.
FProperty* UStruct::FindPropertyByName(FName InName) const
{
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
	{
		for (FProperty* Property : Struct->OwnProperties)
		{
			if (Property->GetFName() == InName) { return Property; }
		}
	}
	return nullptr;
}

void UStruct::AddProperty(FProperty* Property)
{
	check(Property);
	// The owner is set before the property becomes reachable through the list.
	Property->SetOwner(this);
	OwnProperties.Add(Property);
}

// Returns null for a missing key. The pointer leads into the map, so do not keep it across a
// SetMetaData call.
const FString* UStruct::FindMetaData(const TCHAR* Key) const
{
	return MetaData.Find(Key);
}

const FString& UStruct::GetMetaData(const TCHAR* Key) const
{
	// A static gives the returned reference something lasting to point at when the key is missing.
	// Use FindMetaData to tell a missing key from an empty value.
	static const FString Empty;
	const FString* Value = FindMetaData(Key);
	return Value ? *Value : Empty;
}

void UStruct::SetMetaData(const TCHAR* Key, const FString& Value)
{
	MetaData.Add(Key, Value);
}

FText UStruct::GetDisplayNameText() const
{
	if (const FString* DisplayName = FindMetaData(TEXT("DisplayName"))) { return FText::FromString(*DisplayName); }
	// Without a DisplayName entry the text is made from the type's own name.
	return FText::FromString(NameToDisplayString(GetName(), false));
}

FText UStruct::GetToolTipText() const
{
	return FText::FromString(GetMetaData(TEXT("ToolTip")));
}

// UClass

UClass::UClass(FName InName, FString InPackageName, UClass* InSuperClass, EClassFlags InClassFlags, FName InConfigName, FConstructor InConstructor)
	: UStruct(InName, MoveTemp(InPackageName), InSuperClass), ClassFlags(InClassFlags), ClassConfigName(InConfigName), Constructor(InConstructor)
{
	// Only the flags in CLASS_Inherit pass down, and they are copied once here: flags set on the
	// super class later do not reach this class.
	if (InSuperClass) { ClassFlags |= (InSuperClass->ClassFlags & CLASS_Inherit); }
}

UClass::~UClass() = default;

FString UClass::GetConfigName() const
{
	const FString Name = ClassConfigName.ToString();
	// A default-config class whose config name is not a known branch gets the default file's name;
	// other classes get the config name unchanged.
	if (HasAnyClassFlags(CLASS_DefaultConfig) && !FConfigCacheIni::IsKnownBranch(*Name))
	{
		return FConfigCacheIni::GetDefaultConfigFilename(*Name);
	}
	return Name;
}

bool UClass::CanCreateInstances() const
{
	// A class registered without a constructor function cannot be instantiated, even if it is not
	// abstract.
	return Constructor != nullptr && !HasAnyClassFlags(CLASS_Abstract);
}

// UScriptStruct

UScriptStruct::UScriptStruct(FName InName, FString InPackageName, TUniquePtr<ICppStructOps> InOps)
	: UStruct(InName, MoveTemp(InPackageName), nullptr), Ops(MoveTemp(InOps))
{
}

UScriptStruct::~UScriptStruct() = default;

bool UScriptStruct::CompareScriptStruct(const void* A, const void* B, uint32 PortFlags) const
{
	// A struct with its own text form is compared by that text, with case counting. PortFlags
	// reaches only the property-by-property comparison below.
	if (Ops->HasTextItems())
	{
		FString First, Second;
		Ops->ExportTextItem(First, A, PPF_None);
		Ops->ExportTextItem(Second, B, PPF_None);
		return First.Equals(Second, ESearchCase::CaseSensitive);
	}
	for (const FProperty* Property : GetProperties())
	{
		if (!Property->Identical(Property->ContainerPtrToValuePtr<void>(A), Property->ContainerPtrToValuePtr<void>(B), PortFlags)) { return false; }
	}
	return true;
}

// Appends to ValueStr without clearing it. Without a text form of its own, a struct with X 1 and Y
// 2 gives "(X=1,Y=2)", and one with no properties gives "()".
void UScriptStruct::ExportText(FString& ValueStr, const void* Value, uint32 PortFlags) const
{
	if (Ops->HasTextItems())
	{
		Ops->ExportTextItem(ValueStr, Value, PortFlags);
		return;
	}
	ValueStr += TEXT("(");
	bool bFirst = true;
	for (const FProperty* Property : GetProperties())
	{
		if (!bFirst) { ValueStr += TEXT(","); }
		bFirst = false;
		ValueStr += Property->GetName();
		ValueStr += TEXT("=");
		// PPF_Delimited is added here and in ImportText alike, so that field values are written
		// and read under the same flag.
		Property->ExportTextItem_Direct(ValueStr, Property->ContainerPtrToValuePtr<void>(Value), nullptr, nullptr, (int32)(PortFlags | PPF_Delimited));
	}
	ValueStr += TEXT(")");
}

// Returns the position after the text it used, or null on failure. Fields the text does not name
// keep their values, and those read before a failure stay changed, so import into a copy if the
// old value must survive.
const TCHAR* UScriptStruct::ImportText(const TCHAR* Buffer, void* Value, uint32 PortFlags) const
{
	Text::SkipWhitespace(Buffer);
	if (Ops->HasTextItems())
	{
		return Ops->ImportTextItem(Buffer, Value, PortFlags) ? Buffer : nullptr;
	}
	if (*Buffer != TEXT('(')) { return nullptr; }
	++Buffer;
	while (true)
	{
		Text::SkipWhitespace(Buffer);
		// Tested at the start of each turn, which also accepts "()" and a trailing comma as in
		// "(X=1,)".
		if (*Buffer == TEXT(')')) { return Buffer + 1; }
		if (!*Buffer) { return nullptr; }
		const TCHAR* NameStart = Buffer;
		// Stops at a comma or bracket as well as at the equals sign, so an entry without a name
		// does not swallow the one after it.
		while (*Buffer && *Buffer != TEXT('=') && *Buffer != TEXT(',') && *Buffer != TEXT(')')) { ++Buffer; }
		if (*Buffer != TEXT('='))
		{
			// A bare entry without a name says nothing about any field.
			if (*Buffer == TEXT(',')) { ++Buffer; continue; }
			// Here Buffer is at the closing bracket or the end of the text; the next turn handles
			// both, so nothing is advanced.
			continue;
		}
		// The name is trimmed, so "( X =1)" still finds the field X.
		const FString FieldName = FString((int32)(Buffer - NameStart), NameStart).TrimStartAndEnd();
		++Buffer;
		FProperty* Property = FieldName.IsEmpty() ? nullptr : FindPropertyByName(FName(*FieldName));
		const TCHAR* After = Property
			? Property->ImportText_Direct(Buffer, Property->ContainerPtrToValuePtr<void>(Value), nullptr, (int32)(PortFlags | PPF_Delimited))
			: nullptr;
		// After is null for an unknown field and for a value that failed to import, and Buffer
		// still stands at the value in both cases. In "(X=1,Old=5,Y=2)" with no field Old, the 5
		// is skipped and Y is still read.
		if (After)
		{
			Buffer = After;
		}
		else if (!Text::SkipValue(Buffer))
		{
			return nullptr;
		}
		Text::SkipWhitespace(Buffer);
		// After a value only a comma or the closing bracket may follow; other text fails the
		// import.
		if (*Buffer == TEXT(',')) { ++Buffer; }
		else if (*Buffer != TEXT(')')) { return nullptr; }
	}
}

// UEnum

UEnum::UEnum(FName InName, FString InPackageName, const FEnumEntry* Entries, int32 NumEntries)
	: Name(InName), PackageName(MoveTemp(InPackageName))
{
	// Names, Values and DisplayNames run in parallel: one index means the same entry in all three.
	// A missing display name is stored as empty text, which the display functions replace with the
	// entry's name.
	for (int32 Index = 0; Index < NumEntries; ++Index)
	{
		Names.Add(Entries[Index].Name);
		Values.Add(Entries[Index].Value);
		DisplayNames.Add(Entries[Index].DisplayName ? FString(Entries[Index].DisplayName) : FString());
	}
}

FString UEnum::GetPathName() const
{
	return PackageName + TEXT(".") + Name.ToString();
}

// Gives the qualified form, such as "EMode::Fast" for the entry Fast of EMode, and the empty name
// for an index out of range.
FName UEnum::GetNameByIndex(int32 Index) const
{
	return Names.IsValidIndex(Index) ? FName(*(Name.ToString() + TEXT("::") + Names[Index])) : FName();
}

int64 UEnum::GetValueByIndex(int32 Index) const
{
	// An index out of range gives -1, so an entry whose value really is -1 looks the same to the
	// caller.
	return Values.IsValidIndex(Index) ? Values[Index] : (int64)INDEX_NONE;
}

int32 UEnum::GetIndexByValue(int64 Value) const
{
	// When entries share a value the first one is found, so every lookup by value names that one.
	return Values.IndexOfByKey(Value);
}

FString UEnum::GetNameStringByIndex(int32 Index) const
{
	return Names.IsValidIndex(Index) ? Names[Index] : FString();
}

FString UEnum::GetNameStringByValue(int64 Value) const
{
	// An unknown value becomes INDEX_NONE, which the index lookup turns into an empty string; the
	// other by-value lookups chain in the same way.
	return GetNameStringByIndex(GetIndexByValue(Value));
}

FName UEnum::GetNameByValue(int64 Value) const
{
	return GetNameByIndex(GetIndexByValue(Value));
}

// Takes both "EMode::Fast" and "Fast", with spaces around them. A prefix of another enum is not
// removed, so such a name is not found.
int32 UEnum::GetIndexByNameString(const FString& InName) const
{
	FString Short = InName.TrimStartAndEnd();
	const FString Prefix = Name.ToString() + TEXT("::");
	Short.RemoveFromStart(Prefix);
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		if (Names[Index] == Short) { return Index; }
	}
	return INDEX_NONE;
}

int64 UEnum::GetValueByNameString(const FString& InName) const
{
	return GetValueByIndex(GetIndexByNameString(InName));
}

FText UEnum::GetDisplayNameTextByIndex(int32 Index) const
{
	if (!Names.IsValidIndex(Index)) { return FText::GetEmpty(); }
	return FText::FromString(DisplayNames[Index].IsEmpty() ? Names[Index] : DisplayNames[Index]);
}

FText UEnum::GetDisplayNameTextByValue(int64 Value) const
{
	return GetDisplayNameTextByIndex(GetIndexByValue(Value));
}

// Registration

namespace UE::CoreUObject::Private
{
	// Only builds the class; FindClass and the listing functions do not see it until
	// FinishClassRegistration adds it.
	UClass* NewRegisteredClass(const TCHAR* CppName, const TCHAR* PackageName, UClass* SuperClass, EClassFlags Flags, const TCHAR* ConfigName,
		UClass::FConstructor Constructor)
	{
		return new UClass(FName(*WithoutPrefix(CppName)), PackageName, SuperClass, Flags, FName(ConfigName), Constructor);
	}

	void FinishClassRegistration(UClass* Class)
	{
		FTypeRegistry& Registry = FTypeRegistry::Get();
		FScopeLock Lock(&Registry.Lock);
		Registry.Classes.Add(Class);
	}

	UScriptStruct* NewRegisteredStruct(const TCHAR* CppName, const TCHAR* PackageName, TUniquePtr<UScriptStruct::ICppStructOps> Ops)
	{
		UScriptStruct* Struct = new UScriptStruct(FName(*WithoutPrefix(CppName)), PackageName, MoveTemp(Ops));
		FTypeRegistry& Registry = FTypeRegistry::Get();
		FScopeLock Lock(&Registry.Lock);
		// Unlike a class, the struct can be found from here on, before the caller has received the
		// pointer.
		Registry.Structs.Add(Struct);
		return Struct;
	}

	UEnum* RegisterEnum(const TCHAR* CppName, const TCHAR* PackageName, const FEnumEntry* Entries, int32 NumEntries)
	{
		// Enums keep their prefix: the engine names them "ETeskuCollisionMode".
		UEnum* Enum = new UEnum(FName(CppName), PackageName, Entries, NumEntries);
		FTypeRegistry& Registry = FTypeRegistry::Get();
		FScopeLock Lock(&Registry.Lock);
		Registry.Enums.Add(Enum);
		return Enum;
	}

	UClass* FindClass(const TCHAR* Name)
	{
		FTypeRegistry& Registry = FTypeRegistry::Get();
		// The lock covers the scan only. The pointer stays usable afterwards because registered
		// types are not removed.
		FScopeLock Lock(&Registry.Lock);
		return FindByName(Registry.Classes, Name);
	}

	UScriptStruct* FindStruct(const TCHAR* Name)
	{
		FTypeRegistry& Registry = FTypeRegistry::Get();
		FScopeLock Lock(&Registry.Lock);
		return FindByName(Registry.Structs, Name);
	}

	UEnum* FindEnum(const TCHAR* Name)
	{
		FTypeRegistry& Registry = FTypeRegistry::Get();
		FScopeLock Lock(&Registry.Lock);
		// Matches the name as registered or the full path. No prefix letter is stripped, and the
		// first enum registered under a shared name wins without a warning.
		for (UEnum* Enum : Registry.Enums)
		{
			if (Enum->GetName() == Name || Enum->GetPathName() == Name) { return Enum; }
		}
		return nullptr;
	}
}

// Appends to Results in registration order without clearing it. Without bRecursive only direct
// children are added.
void GetDerivedClasses(const UClass* ClassToLookFor, TArray<UClass*>& Results, bool bRecursive)
{
	FTypeRegistry& Registry = FTypeRegistry::Get();
	FScopeLock Lock(&Registry.Lock);
	for (UClass* Class : Registry.Classes)
	{
		// IsChildOf is true for the class itself, so it has to be left out here.
		if (Class == ClassToLookFor) { continue; }
		if (bRecursive ? Class->IsChildOf(ClassToLookFor) : Class->GetSuperClass() == ClassToLookFor) { Results.Add(Class); }
	}
}

void GetAllClasses(TArray<UClass*>& Results)
{
	FTypeRegistry& Registry = FTypeRegistry::Get();
	FScopeLock Lock(&Registry.Lock);
	// Copies the pointers under the lock, so the caller can walk the list while other classes are
	// being registered.
	Results.Append(Registry.Classes);
}
